// SPDX-License-Identifier: GPL-3.0-or-later
// One huge file without a line end through the content test, as a search
// reads it: how long it takes, the longest stretch between two chances to
// pause (the search's KeepGoing), and the peak memory of the process. Each
// run is a process of its own, so that the peak belongs to that run alone.
//
//   longline_bench [--gib N] [--regex] [--word] [--case] FILE TEXT
// FILE is made sparse (zeros) of N GiB (2 at first) with TEXT at its end,
// unless it exists already with that size.
#include "search/ContentMatcher.h"
#include "search/Pattern.h"

#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

long PeakKib() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

} // namespace

int main(int argc, char** argv) {
    long long gib = 2;
    search::TTextOptions options;
    int i = 1;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        if (std::strcmp(argv[i], "--gib") == 0 && i + 1 < argc)
            gib = std::atoll(argv[++i]);
        else if (std::strcmp(argv[i], "--regex") == 0)
            options.Regex = true;
        else if (std::strcmp(argv[i], "--word") == 0)
            options.WholeWord = true;
        else if (std::strcmp(argv[i], "--case") == 0)
            options.CaseSensitive = true;
        else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (argc - i != 2) {
        std::fprintf(stderr, "usage: longline_bench [--gib N] [--regex] [--word] [--case] FILE "
                             "TEXT\n");
        return 2;
    }
    const std::string path = argv[i];
    const std::string text = argv[i + 1];
    const off_t size = static_cast<off_t>(gib) << 30;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || st.st_size != size) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::ftruncate(fd, size) != 0 ||
            ::pwrite(fd, text.data(), text.size(), size - static_cast<off_t>(text.size())) !=
                static_cast<ssize_t>(text.size())) {
            std::perror(path.c_str());
            return 1;
        }
        ::close(fd);
    }

    if (const auto error = search::CheckPattern(QString::fromStdString(text), options)) {
        std::fprintf(stderr, "%s\n", qPrintable(error->Message()));
        return 2;
    }
    const long before = PeakKib();
    search::TContentMatcher matcher(QString::fromStdString(text), options);
    Clock::time_point last = Clock::now();
    const Clock::time_point start = last;
    Clock::duration longest{};
    long calls = 0;
    const auto result = matcher.Search(path, [&] {
        const Clock::time_point now = Clock::now();
        longest = std::max(longest, now - last);
        last = now;
        ++calls;
        return true;
    });
    const Clock::duration total = Clock::now() - start;
    longest = std::max(longest, Clock::now() - last);
    std::printf("found=%d total_ms=%.0f longest_gap_ms=%.1f pause_chances=%ld "
                "peak_kib_before=%ld peak_kib=%ld\n",
                result.Found() ? 1 : 0, Ms(total), Ms(longest), calls, before, PeakKib());
    return result.Found() ? 0 : 1;
}
