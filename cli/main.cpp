// SPDX-License-Identifier: GPL-3.0-or-later
// dateisuche-cli: runs a search of the window from a terminal or a script,
// re-runs a saved search, and checks a saved search against the disk.
#include "cli/Options.h"
#include "cli/Output.h"
#include "cli/Progress.h"
#include "cli/Signals.h"
#include "cli/Walk.h"
#include "platform/AtomicFile.h"
#include "platform/BatchedRead.h"
#include "platform/FileState.h"
#include "platform/FileSystem.h"
#include "platform/Processors.h"
#include "results/RowText.h"
#include "saved/KeyValueFile.h"
#include "saved/KeyValueWriter.h"
#include "saved/SearchFile.h"
#include "search/ContentMatcher.h"
#include "search/Criteria.h"
#include "search/Lookahead.h"

#include <QFile>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int ExitRan = 0;
// The search ran, but a folder or a file could not be read.
constexpr int ExitUnread = 1;
constexpr int ExitUsage = 2;

QString Shown(std::string_view bytes) {
    return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

QString Reason(int error) {
    return QString::fromLocal8Bit(platform::ErrorText(error).c_str());
}

/// Writes one line to standard error; control characters of a name cannot
/// break it into two.
void Message(QString text) {
    for (QChar& c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('?');
    }
    const QByteArray line = "dateisuche-cli: " + text.toUtf8() + "\n";
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
    std::fflush(stderr);
}

int Fail(const QString& text) {
    Message(text);
    return ExitUsage;
}

QString CannotRead(const std::string& path, const std::string& reason) {
    return QStringLiteral("Datei \"") + Shown(path) +
           QStringLiteral("\" kann nicht gelesen werden: ") +
           QString::fromLocal8Bit(reason.c_str());
}

QString CannotSave(const std::string& path, const std::string& reason) {
    return QStringLiteral("Suche kann nicht in \"") + Shown(path) +
           QStringLiteral("\" gespeichert werden: ") + QString::fromLocal8Bit(reason.c_str());
}

QString CannotWrite(int error) {
    return QStringLiteral("Die Ausgabe konnte nicht geschrieben werden: ") + Reason(error);
}

/// Whether the save can be written, asked before the walk, so that a save
/// bound to fail ends the program before any row is written: the save's own
/// temporary file is made and dropped, where the save will make it, at the end
/// of any symbolic links.
bool CanSaveTo(const std::string& path, std::string& reason) {
    platform::TAtomicFile probe;
    return probe.Open(path, &reason);
}

/// The rows of a walk kept for the save, whose row count comes before them.
class TRowStore {
public:
    void Add(std::string_view caption, std::string_view size, std::string_view date) {
        Rows.push_back({Bytes.size(), caption.size(), size.size(), date.size()});
        Bytes.append(caption).append(size).append(date);
    }
    std::int64_t Count() const { return static_cast<std::int64_t>(Rows.size()); }
    /// Keeps the first count rows.
    void Keep(std::int64_t count) {
        if (count >= Count())
            return;
        const Row& first = Rows[static_cast<std::size_t>(count)];
        Bytes.resize(first.Begin);
        Rows.resize(static_cast<std::size_t>(count));
    }
    template <class F> void ForEach(F&& f) const {
        for (const Row& r : Rows) {
            const std::string_view all(Bytes.data() + r.Begin, r.Caption + r.Size + r.Date);
            f(all.substr(0, r.Caption), all.substr(r.Caption, r.Size),
              all.substr(r.Caption + r.Size));
        }
    }

private:
    struct Row {
        std::size_t Begin, Caption, Size, Date;
    };
    std::string Bytes;
    std::vector<Row> Rows;
};

/// What ends a row on standard output: with --null a NUL byte, which no path
/// holds, so that a name with a line break stays one row.
char RowEnd(const cli::TCliOptions& options) {
    return options.Null ? '\0' : '\n';
}

/// Whether the walk should stop: a signal came, or the output failed.
bool Stopping(const cli::TOutput& out) {
    return cli::CaughtSignal() != 0 || out.Error() != 0;
}

/// How a run ends once its rows are out: by the signal that stopped it, after
/// a message on a failed output (a closed pipe that ended it by SIGPIPE needs
/// none), or with the status given.
int Finish(const cli::TOutput& out, int status) {
    const int signal = cli::CaughtSignal();
    if (out.Error() && !(signal == SIGPIPE && out.Error() == EPIPE)) {
        Message(CannotWrite(out.Error()));
        status = ExitUsage;
    }
    return signal ? cli::EndBySignal(signal) : status;
}

/// Writes the save with the rows kept; false after a message when it fails.
bool Save(const cli::TCliCriteria& criteria, const std::string& path, const TRowStore& rows) {
    saved::TCriteria saved = cli::SavedCriteria(criteria);
    // The rows are absolute, and so is the folder the walk started from, so
    // the search runs again from any working folder.
    saved.Folder = Shown(platform::PlainFolderPath(criteria.StartFolder));
    saved::TSearchFileWriter writer(
        saved, false, saved::SaveDirOf(QFile::decodeName(QByteArray::fromStdString(path))),
        rows.Count());
    std::int64_t index = 0;
    rows.ForEach([&](std::string_view caption, std::string_view size, std::string_view date) {
        writer.AddRow(index++, caption, size, date);
    });
    std::string reason;
    // The base class gives the system's reason alone, for a German message.
    if (!static_cast<const saved::TKeyValueWriter&>(writer).Commit(path, &reason)) {
        Message(CannotSave(path, reason));
        return false;
    }
    if (writer.SkippedRows() > 0)
        Message(saved::SkippedRowsText(writer.SkippedRows()));
    return true;
}

int RunSearch(const cli::TCliOptions& options) {
    saved::TReadCriteria fromFile;
    if (options.CriteriaFile) {
        // Only the criteria are wanted: the rows are never read into memory.
        saved::TSearchFileReader file;
        std::string reason;
        if (!file.Open(*options.CriteriaFile, &reason))
            return Fail(CannotRead(*options.CriteriaFile, reason));
        fromFile = saved::ReadCriteria(file.Keys());
    }
    QString error;
    const std::optional<cli::TCliCriteria> criteria =
        cli::ResolveCriteria(options, options.CriteriaFile ? &fromFile : nullptr, error);
    if (!criteria)
        return Fail(error + QStringLiteral(" (Hilfe mit --help)"));
    // A day the walk would compare with must not quietly become today.
    if (options.CriteriaFile) {
        if (const QString day =
                cli::UnreadableSavedDay(options, fromFile, criteria->Criteria.DateMode);
            !day.isEmpty())
            return Fail(QStringLiteral("Ungültiges Datum in \"") + Shown(*options.CriteriaFile) +
                        QStringLiteral("\": ") + day);
    }

    const std::optional<platform::TEntryState> start =
        platform::GetEntryState(criteria->StartFolder);
    if (!start)
        return Fail(QStringLiteral("Startordner nicht gefunden: ") + Shown(criteria->StartFolder));
    if (!start->IsDirectory)
        return Fail(QStringLiteral("Startordner ist kein Ordner: ") + Shown(criteria->StartFolder));
    if (options.SaveFile) {
        std::string reason;
        if (!CanSaveTo(*options.SaveFile, reason))
            return Fail(CannotSave(*options.SaveFile, reason));
    }

    cli::TProgressLine progress(!options.Quiet, QStringLiteral("Treffer"));
    cli::TOutput out(progress);
    TRowStore rows;
    std::int64_t hits = 0;
    bool unread = false;
    std::string folder = criteria->StartFolder;
    std::string line;

    // --matches lists the lines of each hit, read once more after its verdict.
    std::optional<search::TContentMatcher> lines;
    if (options.Matches)
        lines.emplace(criteria->Criteria.Text, search::TextOptionsOf(criteria->Criteria),
                      search::PatternOf(criteria->Criteria));
    bool anyGroup = false; // with context, "--" goes between groups, across files too
    const auto writeLines = [&](const std::string& path) {
        const char afterPath = options.Null ? '\0' : ':';
        if (!options.Context) {
            lines->MatchLines(
                path,
                [&](const search::TMatchedLine& l) {
                    line.assign(path).push_back(afterPath);
                    line.append(std::to_string(l.Number)).push_back(':');
                    line.append(l.Text).push_back('\n');
                    return out.Row(line);
                },
                [&] { return !Stopping(out); });
            return;
        }
        bool fileStarted = false;
        lines->MatchContext(
            path, *options.Context,
            [&](const search::TContentMatcher::TContextLine& l) {
                line.clear();
                if (anyGroup && (l.AfterGap || !fileStarted))
                    line.append("--\n");
                anyGroup = fileStarted = true;
                line.append(path).push_back(options.Null ? '\0' : l.Match ? ':' : '-');
                line.append(std::to_string(l.Number)).push_back(l.Match ? ':' : '-');
                line.append(l.Text).push_back('\n');
                return out.Row(line);
            },
            [&] { return !Stopping(out); });
    };

    cli::TWalk walk(*criteria);
    walk.Threads = options.Threads.value_or(platform::UsableProcessors());
    // Unless told, a few reads per processor while the cache misses.
    walk.MostThreads =
        options.Threads ? walk.Threads : search::TLookahead::DiskThreadsPerProcessor * walk.Threads;
    walk.StopRequested = [&] { return Stopping(out); };
    walk.OnFolder = [&](const std::string& directory) {
        folder = directory;
        progress.Update(folder, hits);
    };
    walk.OnHit = [&](const cli::THit& hit) {
        if (lines) {
            if (!hit.Folder)
                writeLines(hit.Path);
            ++hits;
            progress.Update(folder, hits);
            return;
        }
        const std::string size = results::SizeText(hit.Size);
        const std::string date = results::DateText(hit.LastChange);
        line.clear();
        if (options.Paths)
            line.append(hit.Path);
        else
            saved::AppendRowLine(line, hit.Path, size, date);
        line.push_back(RowEnd(options));
        out.Row(line);
        if (options.SaveFile)
            rows.Add(hit.Path, size, date);
        ++hits;
        progress.Update(folder, hits);
    };
    // Something left out: said on standard error unless -s, and counted in
    // the exit status either way.
    const auto notRead = [&](const QString& text) {
        unread = true;
        if (options.NoMessages)
            return;
        progress.Clear();
        Message(text);
    };
    walk.OnReadError = [&](const std::string& path, int err) {
        notRead(QStringLiteral("Datei kann nicht gelesen werden: ") + Shown(path) +
                QStringLiteral(": ") + Reason(err));
    };
    walk.OnTooComplex = [&](const std::string& path) {
        notRead(QStringLiteral("Datei nicht geprüft, das Muster ist zu aufwendig: ") + Shown(path));
    };
    walk.OnFolderError = [&](const std::string& path, int err) {
        notRead(QStringLiteral("Ordner \"") + Shown(path) +
                QStringLiteral("\" kann nicht gelesen werden: ") + Reason(err));
    };
    if (!walk.Run())
        return Fail(QStringLiteral("Startordner nicht gefunden: ") + Shown(criteria->StartFolder));
    progress.Clear();
    out.Flush();

    int status = unread ? ExitUnread : ExitRan;
    if (options.SaveFile) {
        // The save holds the rows that reached the output whole.
        rows.Keep(out.RowsWritten());
        if (!Save(*criteria, *options.SaveFile, rows))
            status = ExitUsage;
    }
    return Finish(out, status);
}

int RunCheck(const cli::TCliOptions& options) {
    saved::TSearchFileReader file;
    std::string reason;
    if (!file.Open(*options.CheckFile, &reason))
        return Fail(CannotRead(*options.CheckFile, reason));

    cli::TProgressLine progress(!options.Quiet, QStringLiteral("geprüft"));
    cli::TOutput out(progress);
    std::string line;
    std::int64_t checked = 0;
    // Rows of one folder follow each other: each thread's checker keeps it
    // open. The rows are checked in batches, on every processor, and written
    // in their order.
    platform::TParallelStateChecker states(platform::UsableProcessors());
    constexpr std::size_t Batch = 4096;
    saved::TSearchFileReader::TRowBatch batch;
    std::vector<int> found;
    bool more = true;
    while (more && !Stopping(out)) {
        more = file.NextRows(Batch, batch);
        states.Check(batch.Paths, found);
        for (std::size_t i = 0; i < batch.Lines.size() && !Stopping(out); ++i) {
            line = std::to_string(found[i]);
            line.push_back('\t');
            line.append(batch.Lines[i]);
            line.push_back(RowEnd(options));
            out.Row(line);
            progress.Update(batch.Paths[i], ++checked);
        }
    }
    progress.Clear();
    out.Flush();
    return Finish(out, ExitRan);
}

/// Writes the help or the version; a failed write is a failure, as for rows.
int WriteText(const QByteArray& text) {
    if (const int error = cli::WriteAll(
            std::string_view(text.constData(), static_cast<std::size_t>(text.size()))))
        return Fail(CannotWrite(error));
    return ExitRan;
}

} // namespace

int main(int argc, char** argv) {
    // The system's reasons (strerror) in the user's language, as the window
    // gives them. Row texts take their formats from QLocale, which reads the
    // environment itself, so rows stay byte for byte the window's.
    std::setlocale(LC_ALL, "");
    const std::vector<std::string> args(argv + 1, argv + argc);
    QString error;
    const std::optional<cli::TCliOptions> options = cli::ParseArguments(args, error);
    if (!options)
        return Fail(error);
    if (options->Help)
        return WriteText(cli::HelpText().toUtf8());
    if (options->Version)
        return WriteText(QByteArrayLiteral("dateisuche-cli " DATEISUCHE_VERSION "\n") +
                         QByteArray::fromStdString(platform::IoPathText()) + '\n');
    cli::CatchEndingSignals();
    return options->CheckFile ? RunCheck(*options) : RunSearch(*options);
}
