// SPDX-License-Identifier: GPL-3.0-or-later
// Times the result list at scale through the real window offscreen: a
// million generated rows appended through AddResultRow (texts, icons, the
// batched model and the view), one sort per column and direction, select-all,
// a sort with every row selected, a jump to the middle with a repaint, and
// one layout of every row by the view.
//
//   rows_bench [--rows N] [--reps K] [--append-only] [--path-bytes B]
//
// --path-bytes lengthens the folder part of every path to make paths of about
// B bytes (the memory goal is stated for 80-byte paths).
//
// Prints one line per measurement with the median over the runs and the
// memory the rows take.
#include "app/Application.h"
#include "app/Unit1.h"
#include "bench/BenchHome.h"
#include "results/ResultModel.h"

#include <QAction>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <random>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

struct GeneratedRow {
    std::string Path;
    std::int64_t Size;
    platform::TFileTime Time;
};

std::vector<GeneratedRow> Generate(int count, int pathBytes) {
    static const char* const exts[] = {".txt",  ".pdf", ".cpp", ".h",    ".png",  ".jpg", ".docx",
                                       ".xlsx", ".zip", ".mp3", ".html", ".json", ".py",  ".log",
                                       ".odt",  ".svg", ".csv", ".md",   ".tar",  ""};
    std::mt19937_64 random(42);
    const std::int64_t from = QDateTime(QDate(2015, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    const std::int64_t span = 10LL * 365 * 86400;
    std::vector<GeneratedRow> rows;
    rows.reserve(static_cast<std::size_t>(count));
    char buffer[160];
    for (int i = 0; i < count; ++i) {
        const unsigned project = static_cast<unsigned>(random() % 200);
        const unsigned module = static_cast<unsigned>(random() % 50);
        std::snprintf(buffer, sizeof buffer,
                      "/home/benutzer/projekte/p%03u/src/Modul%02u/Datei_%07u%s", project, module,
                      static_cast<unsigned>(random() % 10'000'000),
                      exts[random() % std::size(exts)]);
        std::string path = buffer;
        if (pathBytes > static_cast<int>(path.size())) {
            // A longer folder name: "/home/benutzer/xxx…/projekte/…".
            const std::size_t extra = static_cast<std::size_t>(pathBytes) - path.size();
            std::string folder(extra, 'x');
            folder[0] = '/';
            path.insert(14, folder);
        }
        rows.push_back(
            {path,
             static_cast<std::int64_t>(random() % 10'000'000'000ULL),
             {from + static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(span)), 0}});
    }
    return rows;
}

long ResidentKb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long PeakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

/// Processor time of the whole process in milliseconds: on a shared machine
/// it says more than the wall clock.
double CpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

/// Processor milliseconds of the last TimeMs.
double lastCpuMs = 0;

template <typename F> double TimeMs(F&& f) {
    QElapsedTimer timer;
    const double cpu = CpuMs();
    timer.start();
    f();
    const double wall = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    lastCpuMs = CpuMs() - cpu;
    return wall;
}

} // namespace

int main(int argc, char** argv) {
    int rows = 1'000'000;
    int reps = 3;
    bool appendOnly = false;
    int pathBytes = 0; // pad the paths' folder part to this length
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rows" && i + 1 < argc)
            rows = std::stoi(argv[++i]);
        else if (arg == "--reps" && i + 1 < argc)
            reps = std::stoi(argv[++i]);
        else if (arg == "--append-only")
            appendOnly = true;
        else if (arg == "--path-bytes" && i + 1 < argc)
            pathBytes = std::stoi(argv[++i]);
        else {
            std::fprintf(
                stderr,
                "usage: rows_bench [--rows N] [--reps K] [--append-only] [--path-bytes B]\n");
            return 2;
        }
    }

    const TBenchHome home;
    TApplication app(argc, argv);

    const std::vector<GeneratedRow> generated = Generate(rows, pathBytes);
    double captionBytes = 0;
    for (const GeneratedRow& r : generated)
        captionBytes += static_cast<double>(r.Path.size());
    captionBytes /= std::max(rows, 1);
    std::map<std::string, std::vector<double>> times, cpuTimes;
    std::vector<std::string> order; // measurement names in the order first seen
    auto record = [&](const std::string& name, double ms) {
        if (!times.count(name))
            order.push_back(name);
        times[name].push_back(ms);
        cpuTimes[name].push_back(lastCpuMs);
    };
    double modelBytesPerRow = 0, residentBytesPerRow = 0;

    for (int rep = 0; rep < reps; ++rep) {
        TForm1 form;
        form.resize(1223, 860);
        form.show();
        QCoreApplication::processEvents();
        const long before = ResidentKb();

        record("append (AddResultRow, view attached)", TimeMs([&] {
                   for (const GeneratedRow& r : generated)
                       form.AddResultRow(r.Path, r.Size, r.Time, false);
                   // The last batch, which would otherwise follow within
                   // MaxBatchDelayMs, and the view's layout of every row.
                   form.ListModel->Flush();
                   QCoreApplication::processEvents();
               }));
        if (form.ListModel->rowCount() != rows) {
            std::fprintf(stderr, "the view knows %d rows, not %d\n", form.ListModel->rowCount(),
                         rows);
            return 1;
        }
        modelBytesPerRow = static_cast<double>(form.ListModel->MemoryBytes()) / rows;
        // Later runs reuse memory the earlier ones freed: the first tells.
        residentBytesPerRow =
            std::max(residentBytesPerRow, static_cast<double>(ResidentKb() - before) * 1024 / rows);
        if (appendOnly)
            continue;

        const char* columns[] = {"Dateiname", "Größe", "Datum"};
        for (int column = 0; column < 3; ++column) {
            for (const char* direction : {"descending", "ascending"}) {
                record(std::string("sort ") + columns[column] + " " + direction,
                       TimeMs([&] { form.ListView1ColumnClick(form.ListView1, column); }));
            }
        }
        // Column 0 by bare names: the toggle re-sorts with the name rule.
        form.ListView1ColumnClick(form.ListView1, 0);
        record("sort Dateiname by name (toggle)", TimeMs([&] { form.MenuItem8->trigger(); }));
        form.MenuItem8->trigger();

        record("select all", TimeMs([&] {
                   form.ListView1->selectAll();
                   QCoreApplication::processEvents();
               }));
        record("sort Größe with every row selected",
               TimeMs([&] { form.ListView1ColumnClick(form.ListView1, 1); }));
        {
            QItemSelection scattered;
            for (int i = 0; i < rows; i += 1000)
                scattered.select(form.ListModel->index(i, 0), form.ListModel->index(i, 2));
            form.ListView1->selectionModel()->select(scattered,
                                                     QItemSelectionModel::ClearAndSelect);
        }
        record("sort Datum with every 1000th row selected",
               TimeMs([&] { form.ListView1ColumnClick(form.ListView1, 2); }));
        form.ListView1->clearSelection();
        record("jump to the middle and repaint", TimeMs([&] {
                   form.ListView1->scrollTo(form.ListModel->index(rows / 2, 0),
                                            QAbstractItemView::PositionAtCenter);
                   form.ListView1->viewport()->repaint();
               }));
        // What every batch of new rows costs the view: it lays out all rows.
        record("lay out every row", TimeMs([&] { form.ListView1->doItemsLayout(); }));
        std::fprintf(stderr, "run %d of %d done\n", rep + 1, reps);
    }

    std::printf("rows=%d runs=%d (medians)\n", rows, reps);
    for (const std::string& name : order)
        std::printf("%-45s %9.1f ms\n", name.c_str(), Median(times[name]));
    std::printf("%-45s %9.1f\n", "row store bytes per row", modelBytesPerRow);
    std::printf("%-45s %9.1f\n", "resident growth per row (bytes, first run)", residentBytesPerRow);
    // Includes the generated input rows the harness holds.
    std::printf("%-45s %9.1f\n", "peak resident per row (bytes, whole process)",
                static_cast<double>(PeakKb()) * 1024 / rows);
    std::printf("%-45s %9.1f\n", "caption bytes per row (average)", captionBytes);
    std::printf("processor time, all threads (medians)\n");
    for (const std::string& name : order)
        std::printf("%-45s %9.1f ms\n", name.c_str(), Median(cpuTimes[name]));
    return 0;
}
