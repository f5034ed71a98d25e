// SPDX-License-Identifier: GPL-3.0-or-later
// The one routine that decides about a file: which tests run in which order,
// which hooks the callers see, and what it says for files that are gone,
// replaced, unreadable or no regular files.
#include "search/FileDecision.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace search;

namespace {

struct Case {
    const char* what;
    const char* name;
    platform::TEntryType listed;
    const char* text; ///< nullptr: no content test
    int dateMode;     ///< with Date1 2010-01-01
    bool folderOpen;  ///< false: the path is used, no folder descriptor
    TFileOutcome outcome;
    const char*
        hooks; ///< S state read, B before content, A after, U after (unreadable), P stop point
};

class FileDecisionTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree.Write("hit.txt", "ein treffer hier");
        tree.Write("miss.txt", "nichts");
        tree.Write("old.txt", "ein treffer, aber alt");
        const timespec old[2] = {{946684800, 0}, {946684800, 0}}; // 2000-01-01
        ASSERT_EQ(utimensat(AT_FDCWD, tree.Path("old.txt").c_str(), old, 0), 0);
        ASSERT_EQ(mkfifo(tree.Path("pipe").c_str(), 0600), 0);
        tree.Mkdir("sub");
        tree.Symlink("nowhere", "dangle");
        dirFd = open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(dirFd, 0);
    }
    void TearDown() override {
        if (dirFd >= 0)
            close(dirFd);
    }

    /// Decides with hooks that write down in which order they ran.
    TFileDecision Decide(const TSearchCriteria& criteria, const std::string& name,
                         platform::TEntryType listed, bool folderOpen, std::string& trace,
                         std::function<bool()> stop = {}, std::function<bool()> keepGoing = {}) {
        std::unique_ptr<TContentMatcher> matcher;
        if (TextFilterActive(criteria.Text))
            matcher = std::make_unique<TContentMatcher>(criteria.Text, criteria.CaseSensitive);
        const std::string full = tree.Path(name);
        TFileHooks hooks;
        hooks.StateRead = [&] { trace += 'S'; };
        hooks.BeforeContent = [&] { trace += 'B'; };
        hooks.AfterContent = [&](const TContentResult&, bool unreadable) {
            trace += unreadable ? 'U' : 'A';
        };
        hooks.StopPoint = [&] {
            trace += 'P';
            return stop && stop();
        };
        hooks.KeepGoing = keepGoing;
        return DecideFile(criteria, matcher.get(), {folderOpen ? dirFd : -1, name, full, listed},
                          hooks);
    }

    testsupport::TempTree tree;
    int dirFd = -1;
};

TEST_F(FileDecisionTest, TestsRunInOrderAndHooksFollow) {
    using T = platform::TEntryType;
    using O = TFileOutcome;
    const Case cases[] = {
        // With no date, a file listed as regular is opened at once.
        {"content first, hit", "hit.txt", T::Regular, "treffer", dmIgnore, true, O::Hit, "BAP"},
        {"content first, miss", "miss.txt", T::Regular, "treffer", dmIgnore, true, O::Rejected,
         "BAP"},
        {"names only", "hit.txt", T::Regular, nullptr, dmIgnore, true, O::Hit, "SP"},
        // A date is tested before the content, which is then not read at all.
        {"date fails", "old.txt", T::Regular, "treffer", dmAfter, true, O::Rejected, "SP"},
        {"date passes", "hit.txt", T::Regular, "treffer", dmAfter, true, O::Hit, "SPBAP"},
        {"date only", "hit.txt", T::Regular, nullptr, dmAfter, true, O::Hit, "SP"},
        {"no folder in hand", "hit.txt", T::Regular, "treffer", dmIgnore, false, O::Hit, "SPBAP"},
        {"dangling link", "dangle", T::SymLink, "treffer", dmIgnore, true, O::Gone, ""},
        {"folder", "sub", T::Unknown, nullptr, dmIgnore, true, O::Gone, ""},
        {"FIFO is never opened", "pipe", T::Other, "treffer", dmIgnore, true, O::Rejected, "SPBAP"},
        {"FIFO without text", "pipe", T::Other, nullptr, dmIgnore, true, O::Hit, "SP"},
        // The listing's word is not trusted: gone or replaced since, the state
        // decides, and a file gone before it was opened is no read error.
        {"gone since listing", "vanished.txt", T::Regular, "treffer", dmIgnore, true, O::Gone,
         "BA"},
        {"FIFO listed as regular", "pipe", T::Regular, "treffer", dmIgnore, true, O::Rejected,
         "BASPBAP"},
        {"gone, no fast path", "vanished.txt", T::Regular, "treffer", dmAfter, true, O::Gone, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TSearchCriteria criteria;
        criteria.Text = c.text ? QString::fromUtf8(c.text) : QString();
        criteria.DateMode = c.dateMode;
        criteria.Date1 = QDate(2010, 1, 1);
        std::string trace;
        const TFileDecision d = Decide(criteria, c.name, c.listed, c.folderOpen, trace);
        EXPECT_EQ(d.Outcome, c.outcome);
        EXPECT_EQ(trace, c.hooks);
        if (d.Outcome == TFileOutcome::Hit) {
            struct stat st {};
            ASSERT_EQ(stat(tree.Path(c.name).c_str(), &st), 0);
            EXPECT_EQ(d.State.Size, static_cast<std::int64_t>(st.st_size));
        }
    }
}

TEST_F(FileDecisionTest, UnreadableFileIsSaidAndNoHit) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    tree.Write("secret.txt", "treffer");
    ASSERT_EQ(chmod(tree.Path("secret.txt").c_str(), 0), 0);
    for (const int mode : {dmIgnore, dmAfter}) {
        TSearchCriteria criteria;
        criteria.Text = QStringLiteral("treffer");
        criteria.DateMode = mode;
        criteria.Date1 = QDate(2010, 1, 1);
        std::string trace;
        const TFileDecision d =
            Decide(criteria, "secret.txt", platform::TEntryType::Regular, true, trace);
        EXPECT_EQ(d.Outcome, TFileOutcome::Rejected);
        EXPECT_EQ(trace, mode == dmIgnore ? "BUP" : "SPBUP");
    }
}

TEST_F(FileDecisionTest, StopPointsAndKeepGoingEndTheDecision) {
    TSearchCriteria criteria;
    criteria.Text = QStringLiteral("treffer");
    criteria.DateMode = dmAfter;
    criteria.Date1 = QDate(2010, 1, 1);
    std::string trace;
    // Stopped at the first stop point: the content is never read.
    EXPECT_EQ(
        Decide(criteria, "hit.txt", platform::TEntryType::Regular, true, trace, [] { return true; })
            .Outcome,
        TFileOutcome::Stopped);
    EXPECT_EQ(trace, "SP");

    // A file bigger than a chunk whose reading is told to stop is no hit.
    tree.Write("big.txt", std::string(3 * TContentMatcher::ChunkSize, 'x').append("treffer"));
    criteria.DateMode = dmIgnore;
    trace.clear();
    EXPECT_EQ(Decide(criteria, "big.txt", platform::TEntryType::Regular, true, trace, {},
                     [] { return false; })
                  .Outcome,
              TFileOutcome::Stopped);
}

} // namespace
