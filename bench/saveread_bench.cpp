// SPDX-License-Identifier: GPL-3.0-or-later
// Times reading a saved search of many rows, without the window and without
// the check of each entry: the whole file read into memory and indexed, and
// the two passes of the open command through one small buffer. grep counting
// the row lines of the same file runs beside them as the yardstick.
//
//   saveread_bench [--rows N] [--reps K]
//
// Prints medians of processor time, wall time and fresh pages (minor page
// faults) per way, and each way's time as a multiple of grep's.
#include "bench/BenchHome.h"
#include "saved/KeyValueFile.h"
#include "saved/SearchFile.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace {

struct Sample {
    double Cpu = 0;
    double Wall = 0;
    double Faults = 0;
};

double Seconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

/// Processor time and minor faults of this process, or of its waited-for
/// children.
void Usage(int who, double& cpu, double& faults) {
    rusage u{};
    getrusage(who, &u);
    cpu = static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
          static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    faults = static_cast<double>(u.ru_minflt);
}

Sample Measure(int who, const std::function<void()>& run) {
    double cpu0 = 0, faults0 = 0, cpu1 = 0, faults1 = 0;
    Usage(who, cpu0, faults0);
    const double wall0 = Seconds(CLOCK_MONOTONIC);
    run();
    const double wall = Seconds(CLOCK_MONOTONIC) - wall0;
    Usage(who, cpu1, faults1);
    return {cpu1 - cpu0, wall, faults1 - faults0};
}

} // namespace

int main(int argc, char** argv) {
    int rows = 1'000'000;
    int reps = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--rows")
            rows = std::stoi(argv[i + 1]);
        else if (arg == "--reps")
            reps = std::stoi(argv[i + 1]);
    }

    QTemporaryDir temp;
    const std::string path = temp.path().toStdString() + "/bench.search";
    {
        saved::TSavedCriteria criteria;
        criteria.Edit1 = temp.path();
        saved::TSearchFileWriter writer(criteria, rows);
        std::string error;
        if (!writer.Open(path, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        const std::string folder = "/work/bench-tree/ordner/unterordner/noch-einer/";
        for (int i = 0; i < rows; ++i)
            writer.AddRow(i, folder + "datei-mit-einem-langen-namen-" + std::to_string(i) + ".txt",
                          std::to_string(i * 7), "24.12.2023 18:05:09");
        if (!writer.Commit(path, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    }

    // Every way touches each row's text, as the open command does.
    std::size_t sink = 0;
    const auto whole = [&] {
        saved::TKeyValueFile file;
        file.Load(path);
        sink += saved::ReadCriteria(file).Edit1.size();
        for (const saved::TKeyValueFile::TNumbered& row : saved::RowLines(file))
            sink += saved::SplitRowLine(row.Value).Caption.size();
    };
    const auto passes = [&] {
        saved::TSearchFileReader file;
        file.Open(path);
        sink += saved::ReadCriteria(file.Keys()).Edit1.size();
        saved::TKeyValueFile::TNumbered row;
        while (file.NextRow(row))
            sink += saved::SplitRowLine(row.Value).Caption.size();
    };
    const std::string count = temp.path().toStdString() + "/count.txt";
    const auto grep = [&] {
        const char* args[] = {"grep", "-c", "^ListItem[0-9]", path.c_str(), nullptr};
        pid_t pid = 0;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Not /dev/null: grep stops at the first match when it sees that.
        posix_spawn_file_actions_addopen(&actions, 1, count.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        if (posix_spawnp(&pid, "grep", &actions, nullptr, const_cast<char**>(args), environ) == 0) {
            int status = 0;
            waitpid(pid, &status, 0);
        }
        posix_spawn_file_actions_destroy(&actions);
    };

    struct Way {
        const char* Name;
        int Who;
        std::function<void()> Run;
        std::vector<double> Cpu, Wall, Faults;
    };
    Way ways[] = {{"grep -c", RUSAGE_CHILDREN, grep, {}, {}, {}},
                  {"whole file", RUSAGE_SELF, whole, {}, {}, {}},
                  {"two passes", RUSAGE_SELF, passes, {}, {}, {}}};
    // Once each first, so the page cache holds the file for all.
    for (Way& w : ways)
        w.Run();
    for (int r = 0; r < reps; ++r) {
        for (Way& w : ways) {
            const Sample s = Measure(w.Who, w.Run);
            w.Cpu.push_back(s.Cpu);
            w.Wall.push_back(s.Wall);
            w.Faults.push_back(s.Faults);
        }
    }
    const double grepCpu = Median(ways[0].Cpu);
    const double grepWall = Median(ways[0].Wall);
    std::printf("rows %d, file %s, %d repetitions (sink %zu)\n", rows, path.c_str(), reps,
                sink % 10);
    for (const Way& w : ways)
        std::printf("%-11s processor %.3f s (%.2fx grep), wall %.3f s (%.2fx grep), "
                    "fresh pages %.0f\n",
                    w.Name, Median(w.Cpu), Median(w.Cpu) / grepCpu, Median(w.Wall),
                    Median(w.Wall) / grepWall, Median(w.Faults));
    return 0;
}
