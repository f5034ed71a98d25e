// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the start of files through io_uring: every kind of entry answered
// as the system answers it, every chain closing its file whatever its read
// did, a read that waits cancelled, no descriptor of the ring passed on to
// another program, and the plain calls taken where io_uring is refused.
#include "platform/BatchedRead.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::TBatchReader;

namespace {

constexpr std::size_t Chunk = 64 * 1024;

#define SKIP_WITHOUT_IO_URING()                                                                    \
    if (!platform::IoPath().Batched)                                                               \
    GTEST_SKIP() << "io_uring: " << platform::IoPath().Why

/// Reads Names of the folder open as DirFd through Reader, however many
/// slots it has, and gives what came back for each.
std::map<std::string, TBatchReader::TDone> ReadAll(TBatchReader& Reader, int DirFd,
                                                   const std::vector<std::string>& Names,
                                                   std::map<std::string, std::string>* Bytes) {
    std::map<std::string, TBatchReader::TDone> result;
    std::map<int, std::string> bySlot;
    std::vector<TBatchReader::TDone> done;
    std::size_t next = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (result.size() < Names.size() && std::chrono::steady_clock::now() < deadline) {
        while (next < Names.size()) {
            const int slot = Reader.Add(DirFd, Names[next]);
            if (slot < 0)
                break;
            bySlot[slot] = Names[next++];
        }
        EXPECT_TRUE(Reader.Submit());
        done.clear();
        Reader.Reap(50, done);
        for (const TBatchReader::TDone& d : done) {
            const std::string& name = bySlot.at(d.Slot);
            result[name] = d;
            if (Bytes)
                (*Bytes)[name] = std::string(d.Data, d.Got);
            Reader.Release(d.Slot);
        }
    }
    EXPECT_EQ(Reader.InFlight(), 0u);
    return result;
}

/// The descriptors of this process that are io_uring rings.
std::vector<int> RingDescriptors() {
    std::vector<int> rings;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& entry : fds.entryList(QDir::NoDotAndDotDot | QDir::System)) {
        char target[PATH_MAX] = {};
        const std::string link = "/proc/self/fd/" + entry.toStdString();
        if (::readlink(link.c_str(), target, sizeof target - 1) > 0 &&
            std::string(target) == "anon_inode:[io_uring]")
            rings.push_back(entry.toInt());
    }
    return rings;
}

/// The files a ring holds open, as the system lists them under UserFiles.
std::vector<std::string> FilesHeldBy(int RingFd) {
    QFile info(QStringLiteral("/proc/self/fdinfo/%1").arg(RingFd));
    EXPECT_TRUE(info.open(QIODevice::ReadOnly));
    std::vector<std::string> held;
    bool inFiles = false;
    for (const QByteArray& line : info.readAll().split('\n')) {
        if (line.startsWith("UserFiles:")) {
            inFiles = true;
        } else if (inFiles && line.startsWith("    ")) {
            held.push_back(line.trimmed().toStdString());
        } else if (inFiles) {
            break;
        }
    }
    return held;
}

class BatchedRead : public ::testing::Test {
protected:
    void SetUp() override {
        Dir = ::open(Tree.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(Dir, 0);
    }
    void TearDown() override { ::close(Dir); }
    testsupport::TempTree Tree;
    int Dir = -1;
};

TEST_F(BatchedRead, EveryKindOfEntryComesBackAsTheSystemAnswers) {
    SKIP_WITHOUT_IO_URING();
    struct Case {
        const char* name;
        std::size_t size; ///< written, of a repeated pattern
        std::size_t got;
        int error;
    };
    const Case cases[] = {
        {"leer.txt", 0, 0, 0},
        {"klein.txt", 5, 5, 0},
        {"knapp.txt", Chunk - 1, Chunk - 1, 0},
        {"voll.txt", Chunk, Chunk, 0},
        {"mehr.txt", Chunk + 1, Chunk, 0},
    };
    std::vector<std::string> names;
    std::map<std::string, std::string> written;
    for (const Case& c : cases) {
        std::string content(c.size, ' ');
        for (std::size_t i = 0; i < c.size; ++i)
            content[i] = static_cast<char>('a' + i % 26);
        Tree.Write(c.name, content);
        written[c.name] = content.substr(0, c.got);
        names.push_back(c.name);
    }
    Tree.Mkdir("ordner");
    Tree.Symlink("klein.txt", "verweis.txt");
    ASSERT_EQ(::mkfifo(Tree.Path("rohr").c_str(), 0600), 0);
    for (const char* name : {"fehlt.txt", "ordner", "verweis.txt", "rohr"})
        names.push_back(name);

    auto reader = TBatchReader::Make(Chunk);
    ASSERT_TRUE(reader);
    std::map<std::string, std::string> bytes;
    const auto done = ReadAll(*reader, Dir, names, &bytes);
    ASSERT_EQ(done.size(), names.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(done.at(c.name).Error, c.error);
        EXPECT_EQ(done.at(c.name).Got, c.got);
        EXPECT_EQ(bytes.at(c.name), written.at(c.name));
    }
    EXPECT_EQ(done.at("fehlt.txt").Error, ENOENT);
    EXPECT_EQ(done.at("ordner").Error, EISDIR);
    // A link is followed, as the plain open does.
    EXPECT_EQ(bytes.at("verweis.txt"), "abcde");
    // A FIFO without a writer ends at once.
    EXPECT_EQ(done.at("rohr").Got, 0u);
}

TEST_F(BatchedRead, MoreFilesThanSlotsAllComeBackAndNoFileStaysOpen) {
    SKIP_WITHOUT_IO_URING();
    std::vector<std::string> names;
    for (unsigned i = 0; i < 3 * TBatchReader::Depth + 7; ++i) {
        names.push_back("f" + std::to_string(i) + ".txt");
        // Every few a missing one, whose chain ends at its open.
        if (i % 9 != 4)
            Tree.Write(names.back(), "Inhalt " + std::to_string(i));
    }
    const int before = testsupport::OpenDescriptors();
    auto reader = TBatchReader::Make(Chunk);
    ASSERT_TRUE(reader);
    // Its own descriptor only: the files it opens never enter the table.
    EXPECT_EQ(testsupport::OpenDescriptors(), before + 1);
    std::map<std::string, std::string> bytes;
    const auto done = ReadAll(*reader, Dir, names, &bytes);
    ASSERT_EQ(done.size(), names.size());
    for (unsigned i = 0; i < names.size(); ++i) {
        if (i % 9 == 4) {
            EXPECT_EQ(done.at(names[i]).Error, ENOENT) << names[i];
        } else {
            EXPECT_EQ(bytes.at(names[i]), "Inhalt " + std::to_string(i));
        }
    }
    // Every read was short of the chunk, and every file was closed after it.
    const std::vector<int> rings = RingDescriptors();
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_EQ(FilesHeldBy(rings[0]), std::vector<std::string>{});
    EXPECT_EQ(testsupport::OpenDescriptors(), before + 1);
    reader.reset();
    EXPECT_EQ(testsupport::OpenDescriptors(), before);
}

/// Writes Count files of Chunk bytes each and drops them from the page cache,
/// so that their reads go to the disk and stay in flight a while.
std::vector<std::string> ColdFiles(testsupport::TempTree& Tree, int Count, const char* Prefix) {
    std::vector<std::string> names;
    for (int i = 0; i < Count; ++i) {
        names.push_back(Prefix + std::to_string(i) + ".txt");
        Tree.Write(names.back(), std::string(Chunk, static_cast<char>('a' + i % 26)));
        const int fd = ::open(Tree.Path(names.back()).c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
    return names;
}

TEST_F(BatchedRead, ChainsInFlightAreCancelledOrFinishedAndAReaderEndsWithThem) {
    SKIP_WITHOUT_IO_URING();
    std::vector<std::string> names = ColdFiles(Tree, 31, "kalt");
    // A FIFO put in a file's place, whose writer writes nothing: its read
    // may wait as long as the writer lives.
    ASSERT_EQ(::mkfifo(Tree.Path("wartet").c_str(), 0600), 0);
    const int writer = ::open(Tree.Path("wartet").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    names.push_back("wartet");
    auto reader = TBatchReader::Make(Chunk);
    ASSERT_TRUE(reader);
    std::map<int, std::size_t> bySlot;
    for (std::size_t i = 0; i < names.size(); ++i)
        bySlot[reader->Add(Dir, names[i])] = i;
    ASSERT_TRUE(reader->Submit());
    std::vector<TBatchReader::TDone> done;
    reader->Reap(0, done);
    reader->CancelAll();
    for (int i = 0; i < 100 && reader->InFlight() > 0; ++i)
        reader->Reap(100, done);
    ASSERT_EQ(done.size(), names.size());
    for (const TBatchReader::TDone& d : done) {
        const std::size_t i = bySlot.at(d.Slot);
        // Each read either ran to its end or was cancelled whole.
        if (names[i] == "wartet") {
            EXPECT_EQ(d.Got, 0u);
        } else if (d.Error == 0) {
            EXPECT_EQ(std::string(d.Data, d.Got),
                      std::string(Chunk, static_cast<char>('a' + i % 26)));
        } else {
            EXPECT_TRUE(d.Error == ECANCELED || d.Error == EINTR) << d.Error;
        }
        reader->Release(d.Slot);
    }
    EXPECT_EQ(FilesHeldBy(RingDescriptors().at(0)), std::vector<std::string>{});
    // Ended with every chain in flight: it waits for them, and nothing of it stays.
    for (const std::string& name : ColdFiles(Tree, 31, "wieder"))
        ASSERT_GE(reader->Add(Dir, name), 0);
    ASSERT_GE(reader->Add(Dir, "wartet"), 0);
    ASSERT_TRUE(reader->Submit());
    reader.reset();
    EXPECT_EQ(RingDescriptors(), std::vector<int>{});
    ::close(writer);
}

// A program started from the window must not get the ring.
TEST_F(BatchedRead, TheRingIsClosedWhenAnotherProgramStarts) {
    SKIP_WITHOUT_IO_URING();
    auto reader = TBatchReader::Make(Chunk);
    ASSERT_TRUE(reader);
    const std::vector<int> rings = RingDescriptors();
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_TRUE(::fcntl(rings[0], F_GETFD) & FD_CLOEXEC);
}

TEST(IoPath, PlainCallsWhenTheEnvironmentAsks) {
    ASSERT_EQ(::setenv("DATEISUCHE_IO", "plain", 1), 0);
    const platform::TIoPath path = platform::ProbeIoPath();
    ::unsetenv("DATEISUCHE_IO");
    EXPECT_FALSE(path.Batched);
    EXPECT_EQ(path.Why, "DATEISUCHE_IO=plain");
}

// With few descriptors allowed, the walk's folders come first.
TEST(IoPath, PlainCallsWhereDescriptorsAreScarce) {
    SKIP_WITHOUT_IO_URING();
    const testsupport::DescriptorLimit limit(TBatchReader::DescriptorsLeft);
    ASSERT_TRUE(limit.Set());
    const platform::TIoPath path = platform::ProbeIoPath();
    EXPECT_FALSE(path.Batched);
    EXPECT_EQ(path.Why, "zu wenige freie Dateideskriptoren für io_uring");
    EXPECT_FALSE(TBatchReader::Make(Chunk));
}

TEST(IoPath, AReaderThatCannotBeSetUpLeavesThePlainCalls) {
    platform::SetBatchedReadFailsForTests(true);
    EXPECT_FALSE(TBatchReader::Make(Chunk));
    platform::SetBatchedReadFailsForTests(false);
}

// As in a container whose seccomp filter refuses io_uring: the probe says
// so, and no reader is made.
TEST(IoPath, PlainCallsWhereASeccompFilterRefusesIoUring) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_io_uring_setup, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            ::_exit(3);
        const platform::TIoPath path = platform::ProbeIoPath();
        const std::string answer =
            (path.Batched ? "batched" : "plain: " + path.Why) +
            (TBatchReader::Make(Chunk) ? " with a reader" : " without a reader");
        const ssize_t written = ::write(pipeFds[1], answer.data(), answer.size());
        ::_exit(written == static_cast<ssize_t>(answer.size()) ? 0 : 4);
    }
    ::close(pipeFds[1]);
    std::string answer;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(answer.starts_with("plain: io_uring lässt sich nicht einrichten: ")) << answer;
    EXPECT_TRUE(answer.ends_with(" without a reader")) << answer;
}

} // namespace
