// SPDX-License-Identifier: GPL-3.0-or-later
// The atomic file writer's temporary file: without a name until the file is
// complete, so a writer killed halfway leaves nothing beside its target; and
// the named temporary file it falls back to where the file system has no
// unnamed ones.
#include "platform/AtomicFile.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using platform::TAtomicFile;
using testsupport::ReadAll;
using testsupport::TempTree;

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

/// Uses named temporary files for its lifetime, as on a file system without
/// unnamed ones.
class NamedTempFiles {
public:
    explicit NamedTempFiles(bool named) { TAtomicFile::UseNamedTempFiles(named); }
    ~NamedTempFiles() { TAtomicFile::UseNamedTempFiles(false); }
    NamedTempFiles(const NamedTempFiles&) = delete;
    NamedTempFiles& operator=(const NamedTempFiles&) = delete;
};

// A save killed while it writes (by the user, the system's OOM killer or a
// power-off of its session) leaves the old file and nothing else.
TEST(AtomicFile, AWriterKilledHalfwayLeavesNothingBeside) {
    TempTree tree;
    tree.Write("ordner/gross.search", "alt\r\n");
    const std::string target = tree.Path("ordner/gross.search");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        TAtomicFile file;
        std::string error;
        if (!file.Open(target, &error) || !file.Unnamed())
            ::_exit(3);
        const std::string chunk(1 << 20, 'x');
        for (int i = 0; i < 8; ++i)
            file.Write(chunk);
        // Halfway: the parent looks and kills.
        const char byte = 1;
        if (::write(ready[1], &byte, 1) != 1)
            ::_exit(4);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    const bool halfway = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    const std::vector<std::string> whileWriting = Names(tree.Path("ordner"));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(halfway) << "the writer ended with " << status;
    EXPECT_TRUE(WIFSIGNALED(status));

    const std::vector<std::string> only = {"gross.search"};
    EXPECT_EQ(whileWriting, only);
    EXPECT_EQ(Names(tree.Path("ordner")), only);
    EXPECT_EQ(ReadAll(target), "alt\r\n");
}

// Each step of the writer, with an unnamed temporary file and with the named
// one: the target changes only at the commit, keeps its permissions and its
// links, and a file dropped before its commit leaves nothing behind.
TEST(AtomicFile, BothKindsOfTemporaryFileReplaceTheTargetAlike) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        const NamedTempFiles kind(named);
        TempTree tree;
        tree.Write("ziel/alt.search", "alt");
        ASSERT_EQ(::chmod(tree.Path("ziel/alt.search").c_str(), 0640), 0);
        tree.Symlink("ziel/alt.search", "verweis.search");
        struct Case {
            const char* path;  ///< written to
            const char* lands; ///< the file that gets the content
            mode_t mode;       ///< its permissions afterwards
        };
        const mode_t fresh = [] {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            return 0666 & ~mask;
        }();
        const Case cases[] = {
            {"ziel/neu.search", "ziel/neu.search", fresh},
            {"ziel/alt.search", "ziel/alt.search", 0640},
            {"verweis.search", "ziel/alt.search", 0640},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.path);
            const std::string before = ReadAll(tree.Path(c.lands));
            {
                TAtomicFile dropped;
                std::string error;
                ASSERT_TRUE(dropped.Open(tree.Path(c.path), &error)) << error;
                EXPECT_EQ(dropped.Unnamed(), !named);
                dropped.Write("verworfen");
            }
            EXPECT_EQ(ReadAll(tree.Path(c.lands)), before);

            TAtomicFile file;
            std::string error;
            ASSERT_TRUE(file.Open(tree.Path(c.path), &error)) << error;
            ASSERT_TRUE(file.Write("neu "));
            ASSERT_TRUE(file.Write(c.path));
            EXPECT_EQ(ReadAll(tree.Path(c.lands)), before);
            ASSERT_TRUE(file.Commit(&error)) << error;
            EXPECT_EQ(ReadAll(tree.Path(c.lands)), std::string("neu ") + c.path);
            struct stat st {};
            ASSERT_EQ(::stat(tree.Path(c.lands).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, c.mode);
        }
        EXPECT_TRUE(std::filesystem::is_symlink(tree.Path("verweis.search")));
        const std::vector<std::string> left = {"alt.search", "neu.search"};
        EXPECT_EQ(Names(tree.Path("ziel")), left);
    }
}

// A target in a folder that may not be written fails at the open, with the
// system's reason, whichever kind of temporary file would be made.
TEST(AtomicFile, AFolderThatCannotBeWrittenFailsAtTheOpen) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        const NamedTempFiles kind(named);
        TempTree tree;
        std::string error;
        TAtomicFile file;
        EXPECT_FALSE(file.Open(tree.Path("fehlt/neu.search"), &error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(file.IsOpen());
    }
}

} // namespace
