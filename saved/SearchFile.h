// SPDX-License-Identifier: GPL-3.0-or-later
// The saved-search file: criteria and result rows as key=value lines, UTF-8
// without byte-order mark, CR LF after every line. Paths travel as the bytes
// the system gave, so a name that is not valid UTF-8 survives a round trip.
#pragma once

#include "saved/Criteria.h"
#include "saved/KeyValueFile.h"
#include "saved/KeyValueWriter.h"
#include "saved/NumberedFileReader.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace saved {

/// The criteria lines of a saved search, named by their keys: the criteria
/// record with the name-only sorting and the file's own folder.
struct TSavedCriteria {
    QString Edit1;           ///< start folder as typed
    bool Unterordner = true; ///< search sub-folders
    bool Showfolder = false; ///< list folders too
    int Zeit = 0;            ///< date mode 0..4
    QDate Zeit1;
    QDate Zeit2;
    bool Namesort = false;
    QString SaveDir;       ///< folder of the file itself, ending with "/"
    QString SearchPattern; ///< written trimmed of blanks and control characters
    bool CaseSens = false;
    bool RegEx = false;
    bool WholeWord = false;
    std::array<QStringList, 4> Memo; ///< include, exclude, folder include, folder exclude

    TCriteria Criteria() const;
};

/// The three texts of a result row.
struct TRowTexts {
    std::string_view Caption;
    std::string_view Size;
    std::string_view Date;
};

/// Splits a row line "path|size|date". The size and the date are the last two
/// fields and the path everything before them, since a path here may hold
/// "|". A line of fewer than three fields fills the fields it has from the left.
TRowTexts SplitRowLine(std::string_view line);

/// Appends the row line "path|size|date" of a row's three texts to out.
void AppendRowLine(std::string& out, std::string_view caption, std::string_view size,
                   std::string_view date);

/// The "SaveDir" value of a file saved under fileName: the absolute path of
/// its folder, ending with "/".
QString SaveDirOf(const QString& fileName);

/// Builds a saved-search file in memory and writes it in one go through a
/// temporary file renamed over the target, so a failed save never leaves a
/// half-written file where a good one was.
class TSearchFileWriter : public TKeyValueWriter {
public:
    /// Starts the file with the criteria lines, the four mask lists and the
    /// line "ListItemCount=" rowCount.
    TSearchFileWriter(const TCriteria& criteria, bool nameSort, const QString& saveDir,
                      std::int64_t rowCount);
    TSearchFileWriter(const TSavedCriteria& criteria, std::int64_t rowCount)
        : TSearchFileWriter(criteria.Criteria(), criteria.Namesort, criteria.SaveDir, rowCount) {}

    /// Appends "ListItem" + index + "=" + the row line. A caption holding a
    /// line break cannot be stored in one line: the row is left out (its
    /// index stays unused, which the reader skips) and false is returned.
    bool AddRow(std::int64_t index, std::string_view caption, std::string_view size,
                std::string_view date);
    /// Makes room for this many more bytes of rows at once.
    void Reserve(std::size_t bytes) { Buffer.reserve(Buffer.size() + bytes); }
    /// Starts the temporary file beside path at once: the lines go to it in
    /// chunks as rows are added, rather than all being held in memory, and
    /// Commit finishes it. On failure returns false with Commit's message.
    bool Open(const std::string& path, std::string* error);

    /// Rows left out because their path holds a line break.
    std::int64_t SkippedRows() const { return Skipped; }

    /// Writes the file. On failure returns false with the message
    /// CannotSaveMessage gives; the old file is untouched.
    bool Commit(const std::string& path, std::string* error);

private:
    std::int64_t Skipped = 0;
    TAtomicFile File;
};

/// The note on rows a save left out: "1 Eintrag mit Zeilenumbruch im Pfad
/// nicht gespeichert", "2 Einträge ..." and so on.
QString SkippedRowsText(std::int64_t count);

/// The number of row keys to look at: "ListItemCount", bounded by the highest
/// row index the file holds, so a huge count opens at once.
std::int64_t RowKeyCount(const TKeyValueFile& file);
/// The row keys present among the first RowKeyCount, ascending: the open
/// command's loop, without a step for every missing index.
std::vector<std::int64_t> RowIndices(const TKeyValueFile& file);
/// The row line of row key i; empty when there is none.
std::string_view RowLine(const TKeyValueFile& file, std::int64_t i);
/// Every row key below RowKeyCount that has a line, by rising index, with its
/// row line (possibly empty): the keys a loop over RowLine would find.
std::span<const TKeyValueFile::TNumbered> RowLines(const TKeyValueFile& file);

/// A saved search read to be opened: the criteria at once, the rows one at a
/// time, so that a file of a million rows is never held in memory whole.
/// What it gives is what TKeyValueFile::Load with ReadCriteria, RowKeyCount
/// and RowLines give for the same file.
class TSearchFileReader {
public:
    explicit TSearchFileReader(std::size_t chunk = TNumberedFileReader::DefaultChunk);

    /// Reads the file once through; the rows are read again by NextRow. On
    /// failure returns false and sets error to the system's reason.
    bool Open(const std::string& path, std::string* error = nullptr);

    /// Whether the file holds a NUL byte, which no saved search does.
    bool HasNul() const { return File.HasNul(); }
    /// Whether the file does not end with a line end, or lost rows while they
    /// were read.
    bool Cut() const { return File.Cut(); }
    /// Whether a line really was cut off: the file lost rows while they were
    /// read, or its last line has no line end and is no whole line (a key
    /// without its "=", a row without its size or date, a row after which
    /// rows are still due). A last line that is whole needs no line end.
    bool Truncated() const;
    /// The keys other than the rows, for ReadCriteria and "ListItemCount".
    const TKeyValueFile& Keys() const { return File.Keys(); }
    std::int64_t RowKeyCount() const { return Count; }
    /// The most rows NextRow can give: what a list may make room for.
    std::size_t MostRows() const {
        return std::min(File.NumberedCount(),
                        static_cast<std::size_t>(std::max<std::int64_t>(Count, 0)));
    }
    /// The next row of RowLines; the value lasts until the next call.
    bool NextRow(TKeyValueFile::TNumbered& row) { return File.Next(Count, row); }

    /// Rows that have a line, in the file's order, with the paths they name,
    /// for the states of a batch to be tested at once.
    struct TRowBatch {
        std::vector<std::int64_t> Indexes;
        std::vector<std::string> Lines;
        std::vector<std::string> Paths;
    };
    /// Fills batch anew with the next rows that have a line, up to most of
    /// them; false when the file held no more rows.
    bool NextRows(std::size_t most, TRowBatch& batch);
    bool Streamed() const { return File.Streamed(); }

private:
    TNumberedFileReader File;
    std::int64_t Count = 0;
};

} // namespace saved
