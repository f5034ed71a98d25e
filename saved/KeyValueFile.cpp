// SPDX-License-Identifier: GPL-3.0-or-later
// The key index of key=value files.
#include "saved/KeyValueFile.h"

#include "platform/FileReader.h"
#include "platform/FileSystem.h"
#include "saved/TextScan.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <utility>

namespace saved {
namespace {

// Bytes asked of the system at once while a file is read.
constexpr std::size_t ReadChunk = std::size_t{8} << 20;

// Only A to Z change ('A', 65, becomes 'a', 97), whatever the locale. Bytes of multi-byte UTF-8
// characters lie outside that range, so an umlaut in a key matches only in the same case.
char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

const std::vector<TKeyValueFile::TNumbered>& NoNumbered() {
    static const std::vector<TKeyValueFile::TNumbered> none;
    return none;
}

std::string Utf16ToUtf8(const std::string& bytes, std::size_t start, bool bigEndian) {
    std::u16string units;
    units.reserve((bytes.size() - start) / 2);
    // Takes whole pairs only, so an odd last byte is dropped.
    for (std::size_t i = start; i + 1 < bytes.size(); i += 2) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
        // The pair 41 00 gives 0x0041 in little-endian order, as 00 41 does in big-endian order.
        units.push_back(static_cast<char16_t>(bigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0));
    }
    const QByteArray utf8 =
        QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size())).toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

} // namespace

std::string DecodeText(std::string bytes) {
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return bytes.substr(3);
    if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFF\xFE") == 0)
        return Utf16ToUtf8(bytes, 2, false);
    if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFE\xFF") == 0)
        return Utf16ToUtf8(bytes, 2, true);
    return bytes;
}

std::size_t TKeyValueFile::TFoldHash::operator()(std::string_view s) const noexcept {
    // FNV-1a over the case-folded bytes.
    std::size_t h = 1469598103934665603ull;
    for (char c : s) {
        // Folds exactly as TFoldEqual does: keys that compare equal must hash alike, or a lookup
        // would miss them.
        h ^= static_cast<unsigned char>(FoldAscii(c));
        h *= 1099511628211ull;
    }
    return h;
}

bool TKeyValueFile::TFoldEqual::operator()(std::string_view a, std::string_view b) const noexcept {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    return true;
}

// The maps and Text hold views into Data, so all of them are dropped together. A view obtained
// from Value or Content before a load must not be used after it.
void TKeyValueFile::Clear() {
    Data.reset();
    Text = {};
    Index.clear();
    MaxIndexOf.clear();
    NumberedOf.clear();
    Lines = 0;
}

bool TKeyValueFile::Load(const std::string& path, std::string* error) {
    Clear();
    const int fd = platform::OpenRegularFile(path, error);
    if (fd < 0)
        return false;
    const bool ok = LoadFrom(fd, error);
    // LoadFrom has already turned errno into text, so closing cannot spoil the reason.
    platform::CloseFile(fd);
    return ok;
}

bool TKeyValueFile::LoadFrom(int fd, std::string* error) {
    Clear();
    std::int64_t fileSize = 0;
    if (!platform::RewindAndSize(fd, fileSize)) {
        if (error)
            *error = platform::ErrorText(errno);
        return false;
    }
    // Read straight into a buffer of the file's size: every extra copy of a
    // large file costs. A file that grows meanwhile is read to its end.
    std::size_t capacity = static_cast<std::size_t>(fileSize) + 1;
    // The one byte beyond the file's size lets the final read, which returns 0, happen without
    // growing: 100 bytes get a capacity of 101, and one byte is still free once all are in.
    platform::TLargeBuffer bytes = platform::AllocateLarge(capacity, true);
    std::size_t size = 0;
    for (;;) {
        if (size == capacity) {
            platform::TLargeBuffer larger = platform::AllocateLarge(2 * capacity, true);
            std::memcpy(larger.get(), bytes.get(), size);
            bytes = std::move(larger);
            capacity *= 2;
        }
        const std::ptrdiff_t n = platform::ReadSome(
            fd, bytes.get() + size, std::min<std::size_t>(capacity - size, ReadChunk));
        if (n < 0) {
            if (error)
                *error = platform::ErrorText(errno);
            return false;
        }
        if (n == 0)
            break;
        size += static_cast<std::size_t>(n);
    }
    const std::string_view raw(bytes.get(), size);
    if (IsUtf16(raw)) {
        LoadFromBytes(std::string(raw));
        return true;
    }
    // raw still points at the same bytes once Data owns the buffer; Data must hold them as long as
    // Text and the index view them.
    Data = std::move(bytes);
    Text = raw.starts_with("\xEF\xBB\xBF") ? raw.substr(3) : raw;
    BuildIndex();
    return true;
}

void TKeyValueFile::LoadFromBytes(std::string bytes) {
    LoadFromText(DecodeText(std::move(bytes)));
}

void TKeyValueFile::LoadFromText(std::string_view text) {
    // text must not view this object's own Content, since Clear releases that memory before the
    // copy.
    Clear();
    Data = platform::AllocateLarge(text.size(), false);
    if (!text.empty())
        std::memcpy(Data.get(), text.data(), text.size());
    Text = std::string_view(Data.get(), text.size());
    BuildIndex();
}

// Scans back over the trailing digits: "Memo1_12" gives the stem "Memo1_" and 12, "Zeit1" gives
// "Zeit" and 1, and "123" fails for want of a stem. stem and index are set only on success.
bool SplitNumbered(std::string_view key, std::string_view& stem, std::int64_t& index) {
    std::size_t stemEnd = key.size();
    while (stemEnd > 0 && key[stemEnd - 1] >= '0' && key[stemEnd - 1] <= '9')
        --stemEnd;
    if (stemEnd == key.size() || stemEnd == 0)
        return false;
    // "a0" passes, "a07" does not: otherwise both "a7" and "a07" would claim index 7 and stop
    // being distinct keys.
    if (key[stemEnd] == '0' && stemEnd + 1 < key.size())
        return false;
    const auto [ptr, ec] = std::from_chars(key.data() + stemEnd, key.data() + key.size(), index);
    // Digits too large for 64 bits fail here; BuildIndex then files the key whole, like one
    // without a number.
    if (ec != std::errc() || ptr != key.data() + key.size())
        return false;
    stem = key.substr(0, stemEnd);
    return true;
}

void TKeyValueFile::BuildIndex() {
    const std::string_view text = Text;
    // TNumbered keys come in runs of one stem: the list of the last stem is
    // kept at hand.
    std::string_view lastStem;
    std::vector<TNumbered>* lastList = nullptr;
    std::int64_t* lastMax = nullptr;
    const TFoldEqual same;
    const char* p = text.data();
    const char* const textEnd = text.data() + text.size();
    TLineEnds ends(p, textEnd);
    while (p < textEnd) {
        const char* const lineEnd = ends.Find(p);
        const std::string_view line(p, static_cast<std::size_t>(lineEnd - p));
        ++Lines;
        p = TLineEnds::After(lineEnd, textEnd);

        // The first "=" splits the line, so "a=b=c" has the key "a" and the value "b=c". A line
        // without one counts in Lines and nowhere else.
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string_view key = line.substr(0, eq);
        const std::string_view value = line.substr(eq + 1);

        std::string_view stem;
        std::int64_t i = 0;
        if (SplitNumbered(key, stem, i)) {
            if (!lastList || !same(stem, lastStem)) {
                lastStem = stem;
                // Pointers into both maps stay valid while other stems are added, because
                // unordered_map does not move its elements on a rehash.
                lastList = &NumberedOf[stem];
                lastMax = &MaxIndexOf.try_emplace(stem, i).first->second;
            }
            if (i > *lastMax)
                *lastMax = i;
            lastList->push_back({i, value});
            continue;
        }
        Index.try_emplace(key, value);

        // Keys with leading zeros still bound the loops over a count.
        std::size_t stemEnd = key.size();
        while (stemEnd > 0 && key[stemEnd - 1] >= '0' && key[stemEnd - 1] <= '9')
            --stemEnd;
        if (stemEnd == key.size() || stemEnd == 0)
            continue;
        const auto [ptr, ec] = std::from_chars(key.data() + stemEnd, key.data() + key.size(), i);
        if (ec != std::errc() || ptr != key.data() + key.size())
            continue;
        // "x_007" raises the maximum of "x_" to 7, though its value is found only under that full
        // spelling and not in NumberedValues.
        auto [it, inserted] = MaxIndexOf.try_emplace(key.substr(0, stemEnd), i);
        if (!inserted && i > it->second)
            it->second = i;
    }
    // By rising index; of several lines with one index the first counts.
    for (auto& [stem, list] : NumberedOf) {
        const auto byIndex = [](const TNumbered& a, const TNumbered& b) {
            return a.Index < b.Index;
        };
        // The sort must be stable: the rows 2=a, 1=b, 2=c become 1=b, 2=a, 2=c, and unique then
        // keeps 2=a, the earlier line. Rows already in order skip the sort.
        if (!std::is_sorted(list.begin(), list.end(), byIndex))
            std::stable_sort(list.begin(), list.end(), byIndex);
        const auto sameIndex = [](const TNumbered& a, const TNumbered& b) {
            return a.Index == b.Index;
        };
        list.erase(std::unique(list.begin(), list.end(), sameIndex), list.end());
        list.shrink_to_fit();
    }
}

// Null sends the caller to Index. An empty list means that the key is numbered but its stem is
// unknown; Index need not be searched then, as BuildIndex puts no numbered key there.
const std::vector<TKeyValueFile::TNumbered>*
TKeyValueFile::NumberedList(std::string_view key, std::int64_t& index) const {
    std::string_view stem;
    if (!SplitNumbered(key, stem, index))
        return nullptr;
    const auto it = NumberedOf.find(stem);
    return it == NumberedOf.end() ? &NoNumbered() : &it->second;
}

// A prefix that ends in a digit finds nothing, since stems give up all their trailing digits:
// "Memo12" is filed under "Memo", not "Memo1".
const std::vector<TKeyValueFile::TNumbered>&
TKeyValueFile::NumberedValues(std::string_view prefix) const {
    const auto it = NumberedOf.find(prefix);
    return it == NumberedOf.end() ? NoNumbered() : it->second;
}

// A missing key and a key with an empty value both give an empty view; Has tells them apart.
std::string_view TKeyValueFile::Value(std::string_view key) const {
    std::int64_t index = 0;
    if (const std::vector<TNumbered>* list = NumberedList(key, index)) {
        // Relies on the order made by BuildIndex. The search stops at the first index not below
        // the wanted one: with 1 and 4 in the list, looking for 3 lands on 4, hence the test for
        // equality.
        const auto it =
            std::lower_bound(list->begin(), list->end(), index,
                             [](const TNumbered& n, std::int64_t i) { return n.Index < i; });
        return it != list->end() && it->Index == index ? it->Value : std::string_view();
    }
    const auto it = Index.find(key);
    return it == Index.end() ? std::string_view() : it->second;
}

bool TKeyValueFile::Has(std::string_view key) const {
    std::int64_t index = 0;
    if (const std::vector<TNumbered>* list = NumberedList(key, index))
        return std::binary_search(
            list->begin(), list->end(), TNumbered{index, {}},
            [](const TNumbered& a, const TNumbered& b) { return a.Index < b.Index; });
    return Index.find(key) != Index.end();
}

std::int64_t TKeyValueFile::MaxIndex(std::string_view prefix) const {
    const auto it = MaxIndexOf.find(prefix);
    return it == MaxIndexOf.end() ? -1 : it->second;
}

std::vector<std::int64_t> TKeyValueFile::Indices(std::string_view prefix,
                                                 std::int64_t limit) const {
    std::vector<std::int64_t> indices;
    for (const TNumbered& n : NumberedValues(prefix)) {
        // The list rises, so the first index at or above the limit ends the loop: 0, 2, 9 with a
        // limit of 5 give 0, 2.
        if (n.Index >= limit)
            break;
        indices.push_back(n.Index);
    }
    return indices;
}

std::string CannotOpenMessage(const std::string& path, const std::string& reason) {
    return "Datei \"" + path + "\" kann nicht geöffnet werden: " + reason;
}

} // namespace saved
