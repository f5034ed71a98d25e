// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a key=value file that is mostly one numbered list (the rows of a
// saved search) in two passes through one small buffer, with the answers of
// the whole-file index.
#pragma once

#include "saved/KeyValueFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace saved {

/// Reads a key=value file that is mostly the numbered keys of one stem (the
/// rows of a saved search) through one small buffer, in two passes. The first
/// indexes every other key and checks that the numbered keys come by rising
/// index; the second reads the numbered values again, one at a time. Neither
/// holds the file in memory, however large it is. Files the passes cannot
/// take as they stand (UTF-16, numbered keys out of order, a NUL byte) are
/// read whole instead, with the same results.
class TNumberedFileReader {
public:
    static constexpr std::size_t DefaultChunk = std::size_t{4} << 20;

    /// chunk: the bytes read at once; a longer line widens the buffer.
    explicit TNumberedFileReader(std::string_view stem, std::size_t chunk = DefaultChunk);
    ~TNumberedFileReader();
    TNumberedFileReader(const TNumberedFileReader&) = delete;
    TNumberedFileReader& operator=(const TNumberedFileReader&) = delete;

    /// The first pass. On failure returns false and sets error to the
    /// system's reason, as TKeyValueFile::Load does.
    bool Open(const std::string& path, std::string* error = nullptr);

    /// Whether the text holds a NUL byte.
    bool HasNul() const { return Nul; }
    /// Whether the text is not empty and does not end with a line end; also
    /// when the second pass found the file shorter than the first did.
    bool Cut() const { return CutEnd || ShrankEnd; }
    /// Whether the second pass found the file shorter than the first did.
    bool Shrank() const { return ShrankEnd; }
    /// The last line when the text does not end with a line end; else empty.
    const std::string& Unended() const { return Tail; }
    /// Every key but the numbered keys of the stem (those too when the file
    /// was read whole), by the rules of TKeyValueFile.
    const TKeyValueFile& Keys() const { return Whole ? WholeFile : Rest; }
    /// TKeyValueFile::MaxIndex of the stem over the whole file.
    std::int64_t MaxIndex() const { return Max; }
    /// How many numbered keys of the stem there are, each index once: the
    /// most Next can give.
    std::size_t NumberedCount() const { return Distinct; }
    /// The next numbered key below limit, by rising index, with the value
    /// TKeyValueFile::NumberedValues gives for it. The value stays valid
    /// until the next call. False once there is none.
    bool Next(std::int64_t limit, TKeyValueFile::TNumbered& entry);
    /// Whether the file is read in two passes rather than whole.
    bool Streamed() const { return !Whole; }

private:
    class TChunkedLines;

    bool ReadWhole(std::string* error);
    /// Whether the line is a numbered key of the stem, with its index and
    /// value.
    bool IsNumbered(std::string_view line, TKeyValueFile::TNumbered& entry) const;

    std::string Stem;
    std::size_t Chunk;
    int Fd = -1;
    bool Nul = false;
    bool CutEnd = false;
    bool ShrankEnd = false;
    std::string Tail;
    bool Whole = false;
    TKeyValueFile WholeFile;
    TKeyValueFile Rest;
    std::int64_t Max = -1;
    std::size_t Distinct = 0;
    /// The bytes from the first numbered line to the end of the last.
    std::int64_t RowsBegin = -1;
    std::int64_t RowsEnd = -1;
    std::unique_ptr<TChunkedLines> Lines;
    bool SecondPass = false;
    bool Finished = false;
    std::int64_t LastGiven = -1;
    std::size_t WholeNext = 0;
};

} // namespace saved
