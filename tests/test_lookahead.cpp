// SPDX-License-Identifier: GPL-3.0-or-later
// Deciding about files ahead of the walk on worker threads: whatever the number
// of workers, the handler gets the same verdicts, with its hooks called in the
// same order, as when it decides every file itself; criteria changed midway,
// stops and the descriptor bound hold too.
#include "platform/BatchedRead.h"
#include "search/Lookahead.h"
#include "search/zqSearchFiles.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace search;

namespace {

/// A tree with hits and misses, old and new files, a FIFO, links, a file
/// bigger than a chunk, an unreadable file and a crowded folder.
class LookaheadTest : public ::testing::Test {
protected:
    void SetUp() override {
        const timespec old[2] = {{946684800, 0}, {946684800, 0}}; // 2000-01-01
        for (int i = 0; i < 40; ++i) {
            const std::string name = "viele/f" + std::to_string(i) + (i % 3 ? ".txt" : ".log");
            tree.Write(name, i % 4 == 0 ? "hier ist der Treffer" : "nichts dergleichen");
            if (i % 5 == 0) {
                ASSERT_EQ(utimensat(AT_FDCWD, tree.Path(name).c_str(), old, 0), 0);
            }
        }
        tree.Write("a/b/c/tief.txt", "Treffer ganz unten");
        tree.Write("a/leer.txt");
        tree.Write("a/gross.txt",
                   std::string(TContentMatcher::ChunkSize + 100, 'x').append("Treffer"));
        tree.Write("utf16.txt", std::string("\xFF\xFE"
                                            "T\0r\0e\0f\0f\0e\0r\0",
                                            16));
        tree.Write("secret.txt", "Treffer");
        ASSERT_EQ(chmod(tree.Path("secret.txt").c_str(), 0), 0);
        ASSERT_EQ(mkfifo(tree.Path("rohr.txt").c_str(), 0600), 0);
        tree.Symlink("viele/f1.txt", "verweis.txt");
        tree.Symlink("nirgends", "tot.txt");
    }

    /// Walks the tree and writes down, for every file whose name passes, what
    /// the handler saw: its name, the hooks in order, the verdict and, for a
    /// hit, its size.
    std::string Walk(const TSearchCriteria& criteria, int workers, bool takeOver = false,
                     const std::function<void(int, TSearchCriteria&)>& atFile = {},
                     std::size_t* takenAhead = nullptr) {
        zq::TzqSearchFiles engine;
        engine.FromPath = tree.Root();
        engine.MaskExclude = {"*.log"};
        TLookahead ahead(workers);
        ahead.SetTakeOver(takeOver);
        ahead.SetCriteria(criteria);
        TSearchCriteria current = criteria;
        std::unique_ptr<TContentMatcher> matcher;
        std::string trace;
        int files = 0;
        engine.OnValidateFile = [&](zq::TzqCustomSearchFiles* sender, bool include, bool exclude,
                                    bool, bool& accept) {
            if (!FileNamePasses(include, exclude))
                return;
            if (atFile) {
                const TSearchCriteria was = current;
                atFile(files, current);
                if (current.Text != was.Text || current.DateMode != was.DateMode)
                    ahead.SetCriteria(current);
            }
            ++files;
            if (!TextFilterActive(current.Text))
                matcher.reset();
            else if (!matcher || matcher->Text() != current.Text ||
                     matcher->CaseSensitive() != current.CaseSensitive)
                matcher = std::make_unique<TContentMatcher>(current.Text, current.CaseSensitive);
            zq::TSearchRecInstance* rec = sender->CurrentRec();
            const std::string name = sender->CurrentFileName();
            const std::string full = std::string(rec->Path()) + name;
            trace += name + ':';
            TFileHooks hooks;
            hooks.StateRead = [&] { trace += 'S'; };
            hooks.BeforeContent = [&] { trace += 'B'; };
            hooks.AfterContent = [&](const TContentResult& r, bool unreadable) {
                trace += unreadable ? 'U' + std::to_string(r.Error) : std::string("A");
            };
            hooks.StopPoint = [&] {
                trace += 'P';
                return false;
            };
            const TFileDecision d = ahead.Decide(
                *sender, matcher.get(), {rec->FolderFd(), name, full, rec->ListedType()}, hooks);
            trace += ' ' + std::to_string(static_cast<int>(d.Outcome));
            if (d.Outcome == TFileOutcome::Hit)
                trace += ' ' + std::to_string(d.State.Size);
            trace += '\n';
            accept = d.Outcome == TFileOutcome::Hit;
        };
        EXPECT_TRUE(engine.Execute());
        if (takenAhead)
            *takenAhead = ahead.TakenAhead();
        return trace;
    }

    /// Writes Files sparse files of 1 GiB into "riesig" (before the walk
    /// reads a byte of them) and walks them for a text they lack, the
    /// handler's stop check saying stop from the start.
    std::vector<TFileOutcome> WalkAskingToStop(int Files, TLookahead& ahead) {
        for (int i = 0; i < Files; ++i) {
            const std::string name = "riesig/f" + std::to_string(i) + ".txt";
            tree.Write(name);
            EXPECT_EQ(truncate(tree.Path(name).c_str(), 1L << 30), 0);
        }
        zq::TzqSearchFiles engine;
        engine.FromPath = tree.Path("riesig");
        TSearchCriteria criteria;
        criteria.Text = QStringLiteral("gibtsnicht");
        ahead.SetCriteria(criteria);
        TContentMatcher matcher(criteria.Text, false);
        std::vector<TFileOutcome> outcomes;
        engine.OnValidateFile = [&](zq::TzqCustomSearchFiles* sender, bool, bool, bool, bool&) {
            zq::TSearchRecInstance* rec = sender->CurrentRec();
            const std::string name = sender->CurrentFileName();
            const std::string full = std::string(rec->Path()) + name;
            TFileHooks hooks;
            hooks.KeepGoing = [] { return false; };
            outcomes.push_back(ahead
                                   .Decide(*sender, &matcher,
                                           {rec->FolderFd(), name, full, rec->ListedType()}, hooks)
                                   .Outcome);
        };
        EXPECT_TRUE(engine.Execute());
        return outcomes;
    }

    testsupport::TempTree tree;
};

struct CriteriaCase {
    const char* what;
    const char* text;
    bool caseSensitive;
    int dateMode;
};

const CriteriaCase Cases[] = {
    {"names only", "", false, dmIgnore},          {"date only", "", false, dmAfter},
    {"text", "treffer", false, dmIgnore},         {"text with case", "Treffer", true, dmIgnore},
    {"text and date", "treffer", false, dmAfter},
};

TSearchCriteria CriteriaOf(const CriteriaCase& c) {
    TSearchCriteria criteria;
    criteria.Text = QString::fromUtf8(c.text);
    criteria.CaseSensitive = c.caseSensitive;
    criteria.DateMode = c.dateMode;
    criteria.Date1 = QDate(2010, 1, 1);
    return criteria;
}

// Workers read files through io_uring where the system allows it, and with
// the plain calls where a ring cannot be set up: the same either way.
TEST_F(LookaheadTest, SameVerdictsAndHooksWithAnyNumberOfWorkersAndEitherFileAccess) {
    for (const CriteriaCase& c : Cases) {
        SCOPED_TRACE(c.what);
        const std::string inHand = Walk(CriteriaOf(c), 0);
        ASSERT_NE(inHand.find(" 2 "), std::string::npos) << "the tree has hits";
        for (const auto& [workers, ringFails] :
             {std::pair{1, false}, {2, false}, {5, false}, {16, false}, {1, true}, {5, true}}) {
            SCOPED_TRACE(std::to_string(workers) + (ringFails ? " without rings" : ""));
            platform::SetBatchedReadFailsForTests(ringFails);
            std::size_t taken = 0;
            EXPECT_EQ(Walk(CriteriaOf(c), workers, false, {}, &taken), inHand);
            // Without taking over, most verdicts of a content search come
            // from the workers; a state read alone is not worth handing on.
            if (TextFilterActive(CriteriaOf(c).Text)) {
                EXPECT_GT(taken, 20u);
            } else {
                EXPECT_EQ(taken, 0u);
            }
            EXPECT_EQ(Walk(CriteriaOf(c), workers, true), inHand);
            platform::SetBatchedReadFailsForTests(false);
        }
    }
}

TEST_F(LookaheadTest, CriteriaChangedMidwayHoldFromThatFileOn) {
    const TSearchCriteria before = CriteriaOf(Cases[2]);
    const TSearchCriteria after = CriteriaOf(Cases[4]);
    // Decided in hand, the change takes effect at file 20 exactly.
    const auto changeAt20 = [&](int file, TSearchCriteria& criteria) {
        if (file == 20)
            criteria = after;
    };
    const std::string inHand = Walk(before, 0, false, changeAt20);
    EXPECT_NE(inHand, Walk(before, 0));
    for (const int workers : {1, 3})
        EXPECT_EQ(Walk(before, workers, false, changeAt20), inHand) << workers;
}

TEST_F(LookaheadTest, StopWhileWaitingEndsEveryReading) {
    // Sparse files of 1 GiB: read from no disk, yet far longer than a wait.
    TLookahead ahead(2);
    ahead.SetTakeOver(false);
    EXPECT_EQ(WalkAskingToStop(3, ahead), std::vector<TFileOutcome>(3, TFileOutcome::Stopped));
}

TEST_F(LookaheadTest, StopEndsTheReadingsTheHandlerTakesOver) {
    // While the handler waits for a worker's verdict it decides queued files
    // itself; those readings ask the handler's stop check too. Sparse files
    // of 1 GiB: read to their end, the taken-over files would add gigabytes.
    constexpr int files = 30;
    TLookahead ahead(1);
    const std::int64_t before = testsupport::BytesRead();
    EXPECT_EQ(WalkAskingToStop(files, ahead),
              std::vector<TFileOutcome>(files, TFileOutcome::Stopped));
    // At most the one file a worker began before the first wait, and a chunk
    // or two of every other.
    EXPECT_LT(testsupport::BytesRead() - before,
              (1LL << 30) + 3LL * files * TContentMatcher::ChunkSize);
}

TEST_F(LookaheadTest, NoVerdictIsLostToWorkersShortOfDescriptors) {
    // With few descriptors left, many workers cannot all open their file at
    // once: a worker that gets none hands the file back, and the verdicts are
    // those of the handler alone, which such a limit leaves enough.
    // Big enough that the readings overlap.
    const std::string content = std::string(64 * 1024, 'x').append("Treffer");
    for (int i = 0; i < 600; ++i)
        tree.Write("voll/f" + std::to_string(i) + ".txt", content);
    // Deep down, the walk's own folders take most of the descriptors left.
    std::string chain = "kette";
    for (int level = 0; level < 20; ++level, chain += "/d") {
        for (int i = 0; i < 8; ++i)
            tree.Write(chain + "/g" + std::to_string(i) + ".txt", content);
    }
    TSearchCriteria criteria = CriteriaOf(Cases[2]);
    const std::string inHand = Walk(criteria, 0);
    const int lowestFree = ::dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    const testsupport::DescriptorLimit limit(static_cast<rlim_t>(lowestFree + 18));
    ASSERT_TRUE(limit.Set());
    EXPECT_EQ(Walk(criteria, 0), inHand);
    for (const bool takeOver : {false, true})
        EXPECT_EQ(Walk(criteria, 64, takeOver), inHand) << takeOver;
}

TEST_F(LookaheadTest, AFileChangedAfterItsVerdictIsJudgedByItsStateWhenTested) {
    for (int i = 0; i < 12; ++i)
        tree.Write("neu/f" + std::to_string(i) + ".txt", "Treffer");
    TSearchCriteria criteria;
    criteria.Text = QStringLiteral("Treffer");
    TContentMatcher matcher(criteria.Text, true);

    // Files 3 to 6 of the walk lose the text and file 7 goes, once the walk
    // is at file 2.
    const auto walk = [&](int workers) {
        zq::TzqSearchFiles engine;
        engine.FromPath = tree.Path("neu");
        TLookahead ahead(workers);
        ahead.SetTakeOver(false);
        ahead.SetCriteria(criteria);
        std::vector<std::string> verdicts;
        engine.OnValidateFile = [&](zq::TzqCustomSearchFiles* sender, bool, bool, bool, bool&) {
            zq::TSearchRecInstance* rec = sender->CurrentRec();
            if (verdicts.size() == 2) {
                // The walk passes over the dot entries of the listing.
                std::vector<std::string> next;
                for (std::size_t i = rec->EntryIndex() + 1; next.size() < 5; ++i) {
                    if (!rec->EntryName(i).starts_with('.'))
                        next.push_back(tree.Path("neu") + "/" + std::string(rec->EntryName(i)));
                }
                for (std::size_t k = 0; k < 4; ++k)
                    std::ofstream(next[k]) << "nichts";
                EXPECT_EQ(::unlink(next[4].c_str()), 0);
            }
            const std::string name = sender->CurrentFileName();
            const std::string full = std::string(rec->Path()) + name;
            const TFileDecision d = ahead.Decide(
                *sender, &matcher, {rec->FolderFd(), name, full, rec->ListedType()}, {});
            verdicts.push_back(std::to_string(static_cast<int>(d.Outcome)) +
                               (d.Outcome == TFileOutcome::Hit ? ' ' + std::to_string(d.State.Size)
                                                               : std::string()));
        };
        EXPECT_TRUE(engine.Execute());
        return verdicts;
    };
    const std::string hit = std::to_string(static_cast<int>(TFileOutcome::Hit)) + " 7";
    const std::string rejected = std::to_string(static_cast<int>(TFileOutcome::Rejected));
    const std::string gone = std::to_string(static_cast<int>(TFileOutcome::Gone));

    // Decided in hand, each file is tested as the walk reaches it.
    std::vector<std::string> expected(12, hit);
    std::fill(expected.begin() + 3, expected.begin() + 7, rejected);
    expected[7] = gone;
    EXPECT_EQ(walk(0), expected);

    // One worker takes the newest files first, so once the handler has file
    // 1's verdict every file after it has been tested: each is judged, size
    // included, by its state then.
    for (int i = 0; i < 12; ++i)
        tree.Write("neu/f" + std::to_string(i) + ".txt", "Treffer");
    EXPECT_EQ(walk(1), std::vector<std::string>(12, hit));
}

// FIFOs whose writer writes nothing put in the files' places after the
// listing called them regular files: no reading of them waits for long,
// through a ring (the workers' or the handler's) or not, and none is a hit.
TEST_F(LookaheadTest, AFifoPutInAFilesPlaceAfterTheListingNeverBlocks) {
    for (int i = 0; i < 6; ++i)
        tree.Write("rohre/f" + std::to_string(i) + ".txt", "Treffer");
    TSearchCriteria criteria;
    criteria.Text = QStringLiteral("Treffer");
    TContentMatcher matcher(criteria.Text, true);
    for (const auto& [workers, takeOver, ringFails] :
         {std::tuple{1, false, false}, {1, true, false}, {3, true, false}, {1, true, true}}) {
        SCOPED_TRACE(std::to_string(workers) + (takeOver ? " taking over" : "") +
                     (ringFails ? " without rings" : ""));
        platform::SetBatchedReadFailsForTests(ringFails);
        zq::TzqSearchFiles engine;
        engine.FromPath = tree.Path("rohre");
        TLookahead ahead(workers);
        ahead.SetTakeOver(takeOver);
        ahead.SetCriteria(criteria);
        std::vector<int> writers;
        std::vector<TFileOutcome> outcomes;
        engine.OnValidateFile = [&](zq::TzqCustomSearchFiles* sender, bool, bool, bool, bool&) {
            zq::TSearchRecInstance* rec = sender->CurrentRec();
            const std::string name = sender->CurrentFileName();
            if (outcomes.empty()) {
                for (std::size_t i = rec->EntryIndex() + 1; i < rec->EntryCount(); ++i) {
                    if (rec->EntryName(i).starts_with('.'))
                        continue;
                    const std::string path =
                        tree.Path("rohre") + "/" + std::string(rec->EntryName(i));
                    ASSERT_EQ(::unlink(path.c_str()), 0);
                    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
                    writers.push_back(::open(path.c_str(), O_RDWR | O_CLOEXEC));
                }
            }
            const std::string full = std::string(rec->Path()) + name;
            outcomes.push_back(
                ahead
                    .Decide(*sender, &matcher, {rec->FolderFd(), name, full, rec->ListedType()}, {})
                    .Outcome);
            // A FIFO is no file to read: it exists, and its content fails.
            if (outcomes.size() > 1) {
                EXPECT_EQ(outcomes.back(), TFileOutcome::Rejected) << name;
            } else {
                EXPECT_EQ(outcomes.back(), TFileOutcome::Hit) << name;
            }
        };
        EXPECT_TRUE(engine.Execute());
        EXPECT_EQ(outcomes.size(), 6u);
        for (const int w : writers)
            ::close(w);
        platform::SetBatchedReadFailsForTests(false);
        // The next round begins with files again.
        for (int i = 0; i < 6; ++i) {
            const std::string rel = "rohre/f" + std::to_string(i) + ".txt";
            ::unlink(tree.Path(rel).c_str());
            tree.Write(rel, "Treffer");
        }
    }
}

TEST_F(LookaheadTest, MoreWorkersOnlyWhileReadingsAreSlow) {
    // Sparse files of 4 MiB: each takes far longer to read than a small
    // file in the cache, but goes at the speed of memory, so only a rate
    // lowered to nothing takes them as files from a disk.
    for (int i = 0; i < 200; ++i) {
        const std::string name = "langsam/f" + std::to_string(i) + ".txt";
        tree.Write(name);
        ASSERT_EQ(truncate(tree.Path(name).c_str(), 4L << 20), 0);
    }
    TSearchCriteria criteria;
    criteria.Text = QStringLiteral("gibtsnicht");
    TContentMatcher matcher(criteria.Text, false);
    const auto walk = [&](int workers, int most, std::int64_t diskRate) {
        zq::TzqSearchFiles engine;
        engine.FromPath = tree.Path("langsam");
        TLookahead ahead(workers, most);
        ahead.SetCriteria(criteria);
        ahead.SetDiskNanosPerByte(diskRate);
        EXPECT_EQ(ahead.WorkersMade(), 0u) << "none before a file is handed on";
        int files = 0;
        engine.OnValidateFile = [&](zq::TzqCustomSearchFiles* sender, bool, bool, bool, bool&) {
            zq::TSearchRecInstance* rec = sender->CurrentRec();
            const std::string name = sender->CurrentFileName();
            const std::string full = std::string(rec->Path()) + name;
            EXPECT_EQ(
                ahead
                    .Decide(*sender, &matcher, {rec->FolderFd(), name, full, rec->ListedType()}, {})
                    .Outcome,
                TFileOutcome::Rejected);
            ++files;
        };
        EXPECT_TRUE(engine.Execute());
        EXPECT_EQ(files, 200);
        return ahead.WorkersMade();
    };
    // Every verdict slower than a small file in the cache counts.
    EXPECT_EQ(walk(1, 1, 0), 1u);
    const std::size_t grown = walk(1, 4, 0);
    EXPECT_GT(grown, 1u);
    EXPECT_LE(grown, 4u);
    // Files read faster than a disk could give them are no sign of one.
    EXPECT_EQ(walk(1, 4, 100), 1u);
}

TEST_F(LookaheadTest, DescriptorsStayBoundedWhateverTheTree) {
    for (int i = 0; i < 30; ++i)
        tree.Write("breit/d" + std::to_string(i) + "/x.txt", "Treffer");
    const int before = testsupport::OpenDescriptors();
    int most = 0;
    TSearchCriteria criteria = CriteriaOf(Cases[2]);
    Walk(criteria, 8, false, [&](int, TSearchCriteria&) {
        most = std::max(most, testsupport::OpenDescriptors() - before);
    });
    // The walk's own (at most OpenFolderLimit) and one shared folder of the
    // workers, whatever the number of folders.
    EXPECT_LE(most, zq::OpenFolderLimit + 3);
    EXPECT_EQ(testsupport::OpenDescriptors(), before);
}

} // namespace
