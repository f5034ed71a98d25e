// SPDX-License-Identifier: GPL-3.0-or-later
// Times saving and opening a search of many rows through the real window
// offscreen: the save command writing every row, and the open command
// reading them back with the state check of every entry against the disk.
//
//   saveopen_bench [--rows N] [--reps K] [--tree DIR]
//
// Rows name the files below DIR (the generated benchmark tree: TREE, as for
// bench/run.sh, else /work/bench-tree) over and
// over, with every tenth row a path that does not exist, so the open command
// meets readable files, folders and missing entries. Prints medians and the
// peak resident memory, and one open into a fresh window.
#include "app/Application.h"
#include "app/Dialogs.h"
#include "app/Unit1.h"
#include "bench/BenchHome.h"
#include "results/ResultModel.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

class BenchDialogs : public IDialogs {
public:
    QString file;
    std::optional<QString> SelectDirectory(QWidget*, const TSelectDirectoryDialog&) override {
        return {};
    }
    std::optional<QString> OpenFile(QWidget*, const TFileDialog&) override { return file; }
    std::optional<QString> SaveFile(QWidget*, const TFileDialog&) override { return file; }
    bool ConfirmYesNo(QWidget*, const QString&, const QString&) override { return false; }
};

/// Processor time of the whole process (all threads), in seconds: on a
/// shared machine it says more than the wall clock.
double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    int rows = 1'000'000;
    int reps = 3;
    std::string tree = qEnvironmentVariable("TREE", "/work/bench-tree").toStdString();
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--rows")
            rows = std::stoi(argv[i + 1]);
        else if (arg == "--reps")
            reps = std::stoi(argv[i + 1]);
        else if (arg == "--tree")
            tree = argv[i + 1];
    }
    const TBenchHome home;
    TApplication app(argc, argv);

    std::vector<std::string> paths;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(tree, ec);
         !ec && it != std::filesystem::recursive_directory_iterator() &&
         paths.size() < static_cast<std::size_t>(rows);
         it.increment(ec))
        paths.push_back(it->path().string());
    if (paths.empty()) {
        std::fprintf(stderr, "no files below %s; make the tree first\n", tree.c_str());
        return 1;
    }

    QTemporaryDir temp;
    BenchDialogs dialogs;
    dialogs.file = temp.path() + "/bench.search";
    IDialogs::SetInstance(&dialogs);
    TForm1 form;
    form.show();
    form.Edit1->setText(temp.path());

    for (int i = 0; i < rows; ++i) {
        std::string path = paths[static_cast<std::size_t>(i) % paths.size()];
        if (i % 10 == 9)
            path += ".weg";
        form.ListModel->Add(path, std::to_string(i), "24.12.2023 18:05:09", 0);
    }
    form.ListModel->Flush();

    std::vector<double> save, open, saveCpu, openCpu;
    for (int r = 0; r < reps; ++r) {
        QElapsedTimer t;
        t.start();
        double cpu = CpuSeconds();
        form.Button5Click(&form);
        save.push_back(t.elapsed() / 1000.0);
        saveCpu.push_back(CpuSeconds() - cpu);
        t.restart();
        cpu = CpuSeconds();
        form.Button6Click(&form);
        open.push_back(t.elapsed() / 1000.0);
        openCpu.push_back(CpuSeconds() - cpu);
        if (form.ListModel->Count() != rows) {
            std::fprintf(stderr, "opened %d rows of %d\n", form.ListModel->Count(), rows);
            return 1;
        }
    }
    // What a user meets first: the same file opened into a window that has
    // never held rows, so no memory of an earlier list is there for reuse.
    double freshOpen = 0;
    {
        TForm1 fresh;
        fresh.show();
        fresh.Edit1->setText(temp.path());
        QElapsedTimer t;
        t.start();
        fresh.Button6Click(&fresh);
        freshOpen = t.elapsed() / 1000.0;
        if (fresh.ListModel->Count() != rows) {
            std::fprintf(stderr, "opened %d rows of %d\n", fresh.ListModel->Count(), rows);
            return 1;
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("rows %d, file %lld bytes\n", rows,
                static_cast<long long>(std::filesystem::file_size(dialogs.file.toStdString())));
    std::printf("save: median %.2f s\n", Median(save));
    std::printf("open with state check: median %.2f s\n", Median(open));
    std::printf("open into a fresh window (once): %.2f s\n", freshOpen);
    std::printf("peak resident memory: %.0f MiB\n", usage.ru_maxrss / 1024.0);
    std::printf("save processor time: median %.2f s\n", Median(saveCpu));
    std::printf("open processor time: median %.2f s\n", Median(openCpu));
    IDialogs::SetInstance(nullptr);
    return 0;
}
