// Reading the program's key=value text files (saved searches, settings): one
// pass over the text builds an index of the keys, so that looking a key up
// costs the same whatever the size of the file.
#pragma once

#include "platform/AtomicFile.h"
#include "platform/Memory.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace saved {

/// Turns a text file's bytes into UTF-8: a UTF-8, UTF-16 LE or UTF-16 BE
/// byte-order mark selects the decoding and is dropped; without one the bytes
/// are kept as they are, so names that are not valid UTF-8 survive.
std::string DecodeText(std::string bytes);

class TKeyValueFile {
public:
    /// Reads a whole file. On failure returns false and sets error to the
    /// system's reason; the index is then empty.
    bool Load(const std::string& path, std::string* error = nullptr);
    /// Reads a whole open file from its start, as Load does.
    bool LoadFrom(int fd, std::string* error = nullptr);
    /// Indexes text given as bytes (byte-order marks as for files).
    void LoadFromBytes(std::string bytes);
    /// Indexes text as it stands, without looking for a byte-order mark.
    void LoadFromText(std::string_view text);

    /// The value of the first line whose key equals key without regard to
    /// case; lines without "=" never match. Empty when there is none.
    std::string_view Value(std::string_view key) const;
    bool Has(std::string_view key) const;

    /// The highest i for which a key prefix + i (decimal digits) exists, or -1.
    std::int64_t MaxIndex(std::string_view prefix) const;

    /// The indices i below limit, ascending, for which a key prefix + i exists
    /// (i in decimal without leading zeros, as written). Loops over a count
    /// take these, so a huge count or index in a small file costs nothing.
    std::vector<std::int64_t> Indices(std::string_view prefix, std::int64_t limit) const;

    std::size_t LineCount() const { return Lines; }
    /// The text as read, after the byte-order mark's decoding.
    std::string_view Content() const { return Text; }

    /// A numbered key's index and the value it has by the rules of Value.
    struct Numbered {
        std::int64_t Index;
        std::string_view Value;
    };
    /// Every key prefix + i (i in plain decimal, as written) with its value,
    /// by rising i: what Value(prefix + i) gives for each i that has a line.
    const std::vector<Numbered>& NumberedValues(std::string_view prefix) const;

    /// Keys compare without regard to ASCII case.
    struct FoldHash {
        std::size_t operator()(std::string_view s) const noexcept;
    };
    struct FoldEqual {
        bool operator()(std::string_view a, std::string_view b) const noexcept;
    };

private:
    void Clear();
    void BuildIndex();
    /// The numbered list of a key that ends in plain decimal digits (no
    /// leading zero, a stem before them), with the index; null otherwise.
    const std::vector<Numbered>* NumberedList(std::string_view key, std::int64_t& index) const;

    /// The text as read; Text views it (without a UTF-8 byte-order mark).
    platform::LargeBuffer Data;
    std::string_view Text;
    std::size_t Lines = 0;
    /// Keys that are not stem + plain decimal index.
    std::unordered_map<std::string_view, std::string_view, FoldHash, FoldEqual> Index;
    /// stem -> its numbered keys by rising index, the first line of each index
    /// only; a saved search has a million of them, which a hash map of single
    /// keys would hold at several times the cost.
    std::unordered_map<std::string_view, std::vector<Numbered>, FoldHash, FoldEqual> NumberedOf;
    std::unordered_map<std::string_view, std::int64_t, FoldHash, FoldEqual> MaxIndexOf;
};

/// Splits a key into its stem and a plain decimal index (digits without a
/// leading zero, other than "0" itself, after a non-empty stem): the keys of
/// TKeyValueFile::NumberedValues. False when the key has no such index.
bool SplitNumbered(std::string_view key, std::string_view& stem, std::int64_t& index);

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
    bool Next(std::int64_t limit, TKeyValueFile::Numbered& entry);
    /// Whether the file is read in two passes rather than whole.
    bool Streamed() const { return !Whole; }

private:
    class TChunkedLines;

    bool ReadWhole(std::string* error);
    /// Whether the line is a numbered key of the stem, with its index and
    /// value.
    bool IsNumbered(std::string_view line, TKeyValueFile::Numbered& entry) const;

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

/// Builds a key=value file in memory: UTF-8, CR LF after every line. A value
/// never starts a new line, whatever it holds: its line ends (and NUL bytes,
/// which no reader takes) are written as blanks.
class TKeyValueWriter {
public:
    void Line(std::string_view key, std::string_view value);
    void Line(std::string_view key, const QString& value);
    void Bool(std::string_view key, bool value) { Line(key, std::string_view(value ? "-1" : "0")); }
    void Int(std::string_view key, std::int64_t value) { Line(key, std::to_string(value)); }
    /// A date in the regional short date format; an invalid date as "".
    void Date(std::string_view key, const QDate& value);
    /// prefix + "count" with the number of lines, then prefix + i for every
    /// line, empty ones included.
    void List(std::string_view prefix, const QStringList& lines);

    const std::string& Bytes() const { return Buffer; }
    /// Writes the bytes through a temporary file renamed over path.
    bool Commit(const std::string& path, std::string* error) const;

protected:
    std::string Buffer;
};

/// The lines of a list written by TKeyValueWriter::List: as many keys as
/// prefix + "count" says (bounded by the keys present); blank lines skipped,
/// the others kept untrimmed.
QStringList ReadList(const TKeyValueFile& file, std::string_view prefix);

/// True for a number other than zero or "True" in any case; false for
/// everything else, the empty value included.
bool ParseBool(std::string_view value);
/// A decimal integer with an optional sign and nothing else around it.
std::optional<std::int64_t> ParseInt(std::string_view value);
/// A date in the given format (the regional short date format by default).
std::optional<QDate> ParseDate(std::string_view value, const QString& format = {});

/// Text of a value for a control; values are UTF-8.
inline QString ToQString(std::string_view value) {
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

/// Whether a text is empty once blanks and control characters are removed
/// from both ends.
bool IsBlank(std::string_view value);

/// Removes blanks and control characters (bytes up to 0x20) from both ends.
std::string_view TrimBlanks(std::string_view value);

/// The messages of a file that cannot be read, or cannot be written, with the
/// system's reason.
std::string CannotOpenMessage(const std::string& path, const std::string& reason);
std::string CannotSaveMessage(const std::string& path, const std::string& reason);

/// Files are replaced whole through the platform's atomic file.
using platform::TAtomicFile;
using platform::WriteFileAtomically;

} // namespace saved
