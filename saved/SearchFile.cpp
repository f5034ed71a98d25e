// SPDX-License-Identifier: GPL-3.0-or-later
#include "saved/SearchFile.h"

#include "results/RowText.h"
#include "saved/ValueText.h"

#include <QFileInfo>
#include <algorithm>
#include <charconv>

namespace saved {
namespace {

// An open file gets the lines in chunks of about this size: small enough to
// stay in the caches, large enough for few writes.
constexpr std::size_t WriteChunk = std::size_t{1} << 20;

} // namespace

// Both separators are looked for from the right, so "a|b|12|x" gives the caption "a|b", the size
// "12" and the date "x". The three texts are views into line and last only as long as the text
// behind it.
TRowTexts SplitRowLine(std::string_view line) {
    TRowTexts row;
    const std::size_t last = line.rfind('|');
    if (last == std::string_view::npos) {
        row.Caption = line;
        return row;
    }
    // With last at 0, last - 1 would wrap round and the search would find the same "|" again. The
    // guard makes "|x" an empty caption with the size "x".
    const std::size_t second = last == 0 ? std::string_view::npos : line.rfind('|', last - 1);
    if (second == std::string_view::npos) {
        row.Caption = line.substr(0, last);
        row.Size = line.substr(last + 1);
        return row;
    }
    row.Caption = line.substr(0, second);
    row.Size = line.substr(second + 1, last - second - 1);
    row.Date = line.substr(last + 1);
    return row;
}

// Both separators are written even when size or date is empty, so SplitRowLine finds its two last
// fields whatever "|" the caption holds.
void AppendRowLine(std::string& out, std::string_view caption, std::string_view size,
                   std::string_view date) {
    out.append(caption);
    out.push_back('|');
    out.append(size);
    out.push_back('|');
    out.append(date);
}

QString SaveDirOf(const QString& fileName) {
    QString dir = QFileInfo(fileName).absolutePath();
    // The root folder already ends with "/" and must not get a second one.
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

// Namesort and SaveDir are not carried over; TSearchFileWriter takes them as arguments of their
// own.
TCriteria TSavedCriteria::Criteria() const {
    TCriteria c;
    c.Folder = Edit1;
    c.SubFolders = Unterordner;
    c.ShowFolders = Showfolder;
    c.DateMode = Zeit;
    c.Date1 = Zeit1;
    c.Date2 = Zeit2;
    c.Text = SearchPattern;
    c.CaseSensitive = CaseSens;
    c.Regex = RegEx;
    c.WholeWord = WholeWord;
    c.Masks = Memo;
    return c;
}

// The count is written before any row is added, so a row that AddRow leaves out later does not
// lower it.
TSearchFileWriter::TSearchFileWriter(const TCriteria& c, bool nameSort, const QString& saveDir,
                                     std::int64_t rowCount) {
    WriteCriteria(*this, c, TCriteriaKeys::Folder);
    WriteCriteria(*this, c, TCriteriaKeys::Dates);
    Bool("Namesort", nameSort);
    Line("SaveDir", saveDir);
    WriteCriteria(*this, c, TCriteriaKeys::Text);
    WriteCriteria(*this, c, TCriteriaKeys::Masks);
    Int("ListItemCount", rowCount);
}

bool TSearchFileWriter::AddRow(std::int64_t index, std::string_view caption, std::string_view size,
                               std::string_view date) {
    // Only the caption is tested. Size and date must come without line breaks and without "|",
    // which would shift the fields when the line is split.
    if (caption.find_first_of("\r\n") != std::string_view::npos) {
        ++Skipped;
        return false;
    }
    // The longest 64-bit number takes 20 characters with its sign, so the conversion always fits
    // and its error code needs no look.
    char number[24];
    const auto digits = std::to_chars(number, number + sizeof number, index);
    Buffer.append("ListItem");
    Buffer.append(number, digits.ptr);
    Buffer.push_back('=');
    AppendRowLine(Buffer, caption, size, date);
    Buffer.append("\r\n");
    // The test comes after a whole row, so a chunk ends at a line end. Without an open file the
    // rows gather in Buffer until Commit.
    if (File.IsOpen() && Buffer.size() >= WriteChunk) {
        // A failed write is reported by Commit.
        File.Write(Buffer);
        Buffer.clear();
    }
    return true;
}

bool TSearchFileWriter::Open(const std::string& path, std::string* error) {
    std::string reason;
    if (File.Open(path, &reason)) {
        // The extra bytes take the row that carries the buffer past WriteChunk, so a row of common
        // length causes no reallocation.
        Buffer.reserve(WriteChunk + 4096);
        return true;
    }
    if (error)
        *error = CannotSaveMessage(path, reason);
    return false;
}

// After Open, the rest of Buffer goes to the file begun there and path serves only the error
// message. Without Open, the base class writes everything to path now.
bool TSearchFileWriter::Commit(const std::string& path, std::string* error) {
    std::string reason;
    bool ok = false;
    if (File.IsOpen()) {
        File.Write(Buffer);
        Buffer.clear();
        ok = File.Commit(&reason);
    } else {
        ok = TKeyValueWriter::Commit(path, &reason);
    }
    if (ok)
        return true;
    if (error)
        *error = CannotSaveMessage(path, reason);
    return false;
}

QString SkippedRowsText(std::int64_t count) {
    return QString::number(count) +
           (count == 1 ? QStringLiteral(" Eintrag mit Zeilenumbruch im Pfad nicht gespeichert")
                       : QStringLiteral(" Einträge mit Zeilenumbruch im Pfad nicht gespeichert"));
}

namespace {

// AddRow and RowLine spell this stem out themselves, so the three must change together.
const char* const RowStem = "ListItem";

// Takes the smaller of the claimed count and last + 1: a claim of 1000000 with the highest index 4
// gives 5, a claim of 3 with the highest index 9 gives 3. A missing, unreadable or non-positive
// count gives 0 even when rows exist. As last + 1 is formed only when last is below the claim, it
// cannot overflow.
std::int64_t BoundedRowCount(const TKeyValueFile& keys, std::int64_t last) {
    const std::optional<std::int64_t> n = ParseInt(keys.Value("ListItemCount"));
    if (!n || *n <= 0)
        return 0;
    return last < *n ? last + 1 : *n;
}

} // namespace

std::int64_t RowKeyCount(const TKeyValueFile& file) {
    return BoundedRowCount(file, file.MaxIndex(RowStem));
}

std::vector<std::int64_t> RowIndices(const TKeyValueFile& file) {
    return file.Indices(RowStem, RowKeyCount(file));
}

std::string_view RowLine(const TKeyValueFile& file, std::int64_t i) {
    return file.Value("ListItem" + std::to_string(i));
}

std::span<const TKeyValueFile::TNumbered> RowLines(const TKeyValueFile& file) {
    const std::vector<TKeyValueFile::TNumbered>& all = file.NumberedValues(RowStem);
    const std::int64_t n = RowKeyCount(file);
    // Finds the first row at or past n; this needs the rows sorted by index. Indexes 0, 2 and 5
    // with n = 3 give a span of two rows.
    const auto end = std::lower_bound(
        all.begin(), all.end(), n,
        [](const TKeyValueFile::TNumbered& row, std::int64_t i) { return row.Index < i; });
    return {all.data(), static_cast<std::size_t>(end - all.begin())};
}

namespace {

/// Whether the last line of a file, read without a line end after it, is a
/// whole line: what a save writes, only without the line end.
bool IsWholeLastLine(std::string_view line, std::int64_t claimedRows) {
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return false;
    std::string_view stem;
    std::int64_t index = 0;
    if (!SplitNumbered(line.substr(0, eq), stem, index) ||
        !TKeyValueFile::TFoldEqual()(stem, RowStem) || index >= claimedRows)
        return true;
    // With 10 rows claimed, a last line for row 7 means that rows 8 and 9 are still due.
    if (index < claimedRows - 1)
        return false;
    const TRowTexts row = SplitRowLine(line.substr(eq + 1));
    // A path holding "|" can make a cut line look complete: "a|b|12" splits into the size "b" and
    // the date "12", and the digit test turns it down.
    return !row.Size.empty() &&
           row.Size.find_first_not_of("0123456789") == std::string_view::npos &&
           results::TDateFormat::Regional().Parse(row.Date).has_value();
}

} // namespace

TSearchFileReader::TSearchFileReader(std::size_t chunk) : File(RowStem, chunk) {}

bool TSearchFileReader::Open(const std::string& path, std::string* error) {
    // Reset first, so that after a failed Open MostRows is 0 rather than a figure from an earlier
    // file.
    Count = 0;
    if (!File.Open(path, error))
        return false;
    Count = BoundedRowCount(File.Keys(), File.MaxIndex());
    return true;
}

// Shrank is known only from the second pass, so the answer can change while rows are read and is
// final only after the last one.
bool TSearchFileReader::Truncated() const {
    if (File.Shrank())
        return true;
    if (!File.Cut())
        return false;
    // The claim is taken unbounded, not from Count. With 10 claimed and row 7 last, Count is 8,
    // and row 7 would pass for the final row.
    const std::int64_t claimed = ParseInt(File.Keys().Value("ListItemCount")).value_or(0);
    return !IsWholeLastLine(File.Unended(), claimed);
}

// False can come with rows in the batch: the last, partly filled one must still be handled by the
// caller.
bool TSearchFileReader::NextRows(std::size_t most, TRowBatch& batch) {
    batch.Indexes.clear();
    batch.Lines.clear();
    batch.Paths.clear();
    TKeyValueFile::TNumbered row;
    while (batch.Lines.size() < most) {
        if (!NextRow(row))
            return false;
        // An index without a line makes no row.
        if (row.Value.empty())
            continue;
        // The three lists grow together, so one position means the same row in each. Line and path
        // are copied because row.Value lasts only until the next NextRow.
        batch.Indexes.push_back(row.Index);
        batch.Lines.emplace_back(row.Value);
        batch.Paths.emplace_back(SplitRowLine(row.Value).Caption);
    }
    return true;
}

} // namespace saved
