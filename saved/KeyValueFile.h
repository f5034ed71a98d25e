// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the program's key=value text files (saved searches, settings): one
// pass over the text builds an index of the keys, so that looking a key up
// costs the same whatever the size of the file.
#pragma once

#include "platform/Memory.h"

#include <cstdint>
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
    struct TNumbered {
        std::int64_t Index;
        std::string_view Value;
    };
    /// Every key prefix + i (i in plain decimal, as written) with its value,
    /// by rising i: what Value(prefix + i) gives for each i that has a line.
    const std::vector<TNumbered>& NumberedValues(std::string_view prefix) const;

    /// Keys compare without regard to ASCII case.
    struct TFoldHash {
        std::size_t operator()(std::string_view s) const noexcept;
    };
    struct TFoldEqual {
        bool operator()(std::string_view a, std::string_view b) const noexcept;
    };

private:
    void Clear();
    void BuildIndex();
    /// The numbered list of a key that ends in plain decimal digits (no
    /// leading zero, a stem before them), with the index; null otherwise.
    const std::vector<TNumbered>* NumberedList(std::string_view key, std::int64_t& index) const;

    /// The text as read; Text views it (without a UTF-8 byte-order mark).
    platform::TLargeBuffer Data;
    std::string_view Text;
    std::size_t Lines = 0;
    /// Keys that are not stem + plain decimal index.
    std::unordered_map<std::string_view, std::string_view, TFoldHash, TFoldEqual> Index;
    /// stem -> its numbered keys by rising index, the first line of each index
    /// only; a saved search has a million of them, which a hash map of single
    /// keys would hold at several times the cost.
    std::unordered_map<std::string_view, std::vector<TNumbered>, TFoldHash, TFoldEqual> NumberedOf;
    std::unordered_map<std::string_view, std::int64_t, TFoldHash, TFoldEqual> MaxIndexOf;
};

/// Splits a key into its stem and a plain decimal index (digits without a
/// leading zero, other than "0" itself, after a non-empty stem): the keys of
/// TKeyValueFile::NumberedValues. False when the key has no such index.
bool SplitNumbered(std::string_view key, std::string_view& stem, std::int64_t& index);

/// The message of a file that cannot be read, with the system's reason.
std::string CannotOpenMessage(const std::string& path, const std::string& reason);

} // namespace saved
