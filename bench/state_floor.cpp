// SPDX-License-Identifier: GPL-3.0-or-later
// What a state read of every file costs, three ways, on one thread: fstatat
// relative to the folder (what the walk does for each hit of a names-only
// search), faccessat for reading (the state check of saved rows), and statx
// through io_uring in batches of up to 64 (what a batched walk would do).
// The folders are listed once, before any timing; each way runs Rounds times
// over every file and the median is printed, in nanoseconds per file.
//
//   state_floor [--cold] [--rounds N] TREE
// --cold drops the page cache before each round (root only).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <liburing.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct TFolder {
    int Fd = -1;
    std::vector<std::string> Files;
};

void Collect(int parentFd, const char* name, std::vector<TFolder>& out) {
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR* dir = ::fdopendir(::dup(fd));
    if (!dir) {
        ::close(fd);
        return;
    }
    TFolder folder;
    folder.Fd = fd;
    std::vector<std::string> subs;
    while (const dirent* d = ::readdir(dir)) {
        if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0)
            continue;
        if (d->d_type == DT_DIR)
            subs.emplace_back(d->d_name);
        else if (d->d_type == DT_REG)
            folder.Files.emplace_back(d->d_name);
    }
    ::closedir(dir);
    out.push_back(std::move(folder));
    for (const std::string& s : subs)
        Collect(fd, s.c_str(), out);
}

void DropCaches() {
    ::sync();
    if (FILE* f = std::fopen("/proc/sys/vm/drop_caches", "w")) {
        std::fputs("3\n", f);
        std::fclose(f);
    }
}

std::size_t ByFstatat(const std::vector<TFolder>& tree) {
    std::size_t ok = 0;
    struct stat st;
    for (const TFolder& f : tree)
        for (const std::string& name : f.Files)
            ok += ::fstatat(f.Fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    return ok;
}

std::size_t ByFaccessat(const std::vector<TFolder>& tree) {
    std::size_t ok = 0;
    for (const TFolder& f : tree)
        for (const std::string& name : f.Files)
            ok += ::faccessat(f.Fd, name.c_str(), R_OK, 0) == 0;
    return ok;
}

std::size_t ByRing(io_uring& ring, const std::vector<TFolder>& tree) {
    constexpr unsigned Batch = 64;
    static struct statx results[Batch];
    std::size_t ok = 0;
    unsigned queued = 0;
    const auto flush = [&] {
        io_uring_submit_and_wait(&ring, queued);
        io_uring_cqe* cqe = nullptr;
        unsigned seen = 0;
        unsigned head = 0;
        io_uring_for_each_cqe(&ring, head, cqe) {
            ok += cqe->res == 0;
            ++seen;
        }
        io_uring_cq_advance(&ring, seen);
        queued = 0;
    };
    for (const TFolder& f : tree) {
        for (const std::string& name : f.Files) {
            io_uring_sqe* sqe = io_uring_get_sqe(&ring);
            io_uring_prep_statx(sqe, f.Fd, name.c_str(), AT_SYMLINK_NOFOLLOW,
                                STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME,
                                &results[queued]);
            if (++queued == Batch)
                flush();
        }
        // The names live in the folder: the batch ends with it.
        if (queued > 0)
            flush();
    }
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    bool cold = false;
    int rounds = 7;
    const char* tree = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--cold") == 0)
            cold = true;
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else
            tree = argv[i];
    }
    if (!tree) {
        std::fprintf(stderr, "usage: state_floor [--cold] [--rounds N] TREE\n");
        return 2;
    }
    std::vector<TFolder> folders;
    Collect(AT_FDCWD, tree, folders);
    std::size_t files = 0;
    for (const TFolder& f : folders)
        files += f.Files.size();
    if (files == 0) {
        std::fprintf(stderr, "no files below %s\n", tree);
        return 1;
    }
    io_uring ring;
    if (io_uring_queue_init(64, &ring, 0) != 0) {
        std::fprintf(stderr, "io_uring is not available\n");
        return 1;
    }

    struct TWay {
        const char* Name;
        std::vector<double> Nanos;
    } ways[] = {{"fstatat", {}}, {"faccessat", {}}, {"io_uring statx", {}}};
    for (int r = 0; r < rounds; ++r) {
        // Each round in another order, so that none always follows another.
        int order[] = {0, 1, 2};
        std::rotate(order, order + r % 3, order + 3);
        for (const int w : order) {
            if (cold)
                DropCaches();
            const auto start = std::chrono::steady_clock::now();
            const std::size_t ok = w == 0   ? ByFstatat(folders)
                                   : w == 1 ? ByFaccessat(folders)
                                            : ByRing(ring, folders);
            const double ns =
                std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                    .count();
            if (ok != files)
                std::fprintf(stderr, "%s: %zu of %zu files\n", ways[w].Name, ok, files);
            ways[w].Nanos.push_back(ns / static_cast<double>(files));
        }
    }
    std::printf("%zu files in %zu folders, %d rounds%s\n", files, folders.size(), rounds,
                cold ? ", cold" : "");
    for (TWay& w : ways) {
        std::sort(w.Nanos.begin(), w.Nanos.end());
        std::printf("%-15s median %7.0f ns a file (min %.0f, max %.0f)\n", w.Name,
                    w.Nanos[w.Nanos.size() / 2], w.Nanos.front(), w.Nanos.back());
    }
    io_uring_queue_exit(&ring);
    return 0;
}
