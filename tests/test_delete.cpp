// SPDX-License-Identifier: GPL-3.0-or-later
// Deleting files and folder trees: the file-state test, the confirmation
// text, folder deletion that never leaves the selected tree, and the rules of
// the delete command over rows.
#include "platform/FileState.h"
#include "results/Delete.h"
#include "results/DeleteCommand.h"
#include "results/PathRule.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace results;
namespace fs = std::filesystem;

namespace {

// Uses lstat, so a link counts as present even when its target is gone, and a deleted link is not
// confused with a deleted target. A path that cannot be reached, for instance through a folder
// without access rights, also counts as absent.
bool Exists(const std::string& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

/// A tree to delete and, beside it, a folder that must survive.
struct DeleteFixture {
    testsupport::TempTree tree;
    std::string victim;
    std::string outside;

    DeleteFixture() {
        tree.Write("victim/a.txt", "a");
        tree.Write("victim/.hidden", "h");
        tree.Write("victim/sub/b.txt", "b");
        tree.Write("victim/sub/deeper/c.txt", "c");
        tree.Mkdir("victim/empty");
        tree.Write("outside/keep.txt", "keep");
        tree.Write("outside/inner/keep2.txt", "keep");
        // Two ways out of the tree: a link to the whole outside folder and one to a file in it. A
        // deletion that followed either of them would remove something ExpectOutsideWhole looks
        // for.
        tree.Symlink(tree.Path("outside"), "victim/link-to-outside");
        tree.Symlink(tree.Path("outside/keep.txt"), "victim/sub/link-to-file");
        victim = tree.Path("victim");
        outside = tree.Path("outside");
    }
    // Checks one file directly in the outside folder and one a level deeper, so that both a single
    // wrong deletion and a walk into the sub-folder are noticed.
    void ExpectOutsideWhole() const {
        EXPECT_TRUE(Exists(outside + "/keep.txt"));
        EXPECT_TRUE(Exists(outside + "/inner/keep2.txt"));
    }
};

// The codes the rest of the tests rely on: 2 for a folder, 1 for another entry, -1 for what is
// missing or cannot be read. Links are judged by their target, so a dangling one gives -1.
TEST(FileState, Table) {
    testsupport::TempTree tree;
    tree.Write("file.txt", "x");
    tree.Mkdir("folder");
    tree.Symlink(tree.Path("folder"), "link-to-folder");
    tree.Symlink(tree.Path("file.txt"), "link-to-file");
    tree.Symlink(tree.Path("missing"), "dangling");
    // Nothing ever writes to this FIFO, so a state test that opened it for reading in blocking
    // mode would hang here instead of answering 1.
    ASSERT_EQ(::mkfifo(tree.Path("fifo").c_str(), 0600), 0);
    struct Case {
        const char* rel;
        int state;
    };
    for (const Case& c : std::initializer_list<Case>{{"file.txt", 1},
                                                     {"folder", 2},
                                                     {"link-to-folder", 2},
                                                     {"link-to-file", 1},
                                                     {"dangling", -1},
                                                     {"missing", -1},
                                                     {"fifo", 1}})
        EXPECT_EQ(GetFileState(tree.Path(c.rel)), c.state) << c.rel;

    // Root reads files whatever their mode, so the unreadable case can be checked for other users
    // only.
    if (::geteuid() != 0) {
        tree.Write("secret", "x");
        ::chmod(tree.Path("secret").c_str(), 0);
        EXPECT_EQ(GetFileState(tree.Path("secret")), -1);
    }
}

// The expected values come from GetFileState itself, not from a table, so the checker is held to
// the same answer even where that depends on the user running the test.
TEST(FileState, TheCheckerForManyPathsAnswersAsTheSingleTest) {
    testsupport::TempTree tree;
    tree.Write("a/one.txt", "x");
    tree.Write("a/two.txt", "x");
    tree.Mkdir("a/sub");
    tree.Write("b/three.txt", "x");
    tree.Symlink(tree.Path("a"), "link-to-a");
    tree.Symlink(tree.Path("a/one.txt"), "b/link-to-file");
    tree.Symlink(tree.Path("missing"), "b/dangling");
    tree.Write("plain", "x");
    // As root neither of these entries is made; their paths stay in the list below and are then
    // simply missing ones.
    if (::geteuid() != 0) {
        tree.Write("a/secret", "x");
        ::chmod(tree.Path("a/secret").c_str(), 0);
        tree.Write("closed/inside.txt", "x");
        ::chmod(tree.Path("closed").c_str(), 0);
    }
    // Runs of one folder, folders that come back, missing folders, a file
    // taken as a folder, links, the root and paths that end in "/".
    const std::string rels[] = {"a/one.txt",   "a/two.txt",         "a/sub",
                                "a/missing",   "a/secret",          "b/three.txt",
                                "a/one.txt",   "link-to-a/two.txt", "b/link-to-file",
                                "b/dangling",  "gone/x.txt",        "gone/y.txt",
                                "plain/x",     "closed/inside.txt", "a/sub/",
                                "a/./one.txt", "a/sub/../two.txt",  "a"};
    // One checker serves the whole list, since what it remembers from one path must not distort
    // the next. That makes the order of the paths part of the test: "a/one.txt" comes back after a
    // visit to "b", for example.
    platform::TFileStateChecker checker;
    for (const std::string& rel : rels)
        EXPECT_EQ(checker.State(tree.Path(rel)), GetFileState(tree.Path(rel))) << rel;
    EXPECT_EQ(checker.State("/"), 2);
    EXPECT_EQ(checker.State(""), GetFileState(""));

    // A long run in one folder is answered from the folder's listing, once
    // the run is long enough for a folder of its size: files, folders,
    // links, names the folder does not hold, and a file removed after the
    // listing was made.
    tree.Mkdir("viele/ordner");
    for (int i = 0; i < 300; ++i)
        tree.Write("viele/f" + std::to_string(i), "x");
    tree.Symlink(tree.Path("a"), "viele/link");
    tree.Symlink(tree.Path("fehlt"), "viele/ins-leere");
    for (int round = 0; round < 2; ++round) {
        // Eight names asked three times in each of two rounds give 48 questions about one folder
        // and its sub-folder, so names answered early in the run are asked again late in it.
        // "viele/F2" differs from an existing file only in case.
        for (const char* rel : {"viele/f1", "viele/ordner", "viele/link", "viele/ins-leere",
                                "viele/fehlt", "viele/F2", "viele/ordner/", "viele/f299"}) {
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(checker.State(tree.Path(rel)), GetFileState(tree.Path(rel))) << rel;
        }
    }
    // The checker has already answered 1 for this file several times, and Forget is not called in
    // between. An answer taken from memory or from the listing alone would still say 1.
    ASSERT_EQ(::unlink(tree.Path("viele/f1").c_str()), 0);
    EXPECT_EQ(checker.State(tree.Path("viele/f1")), -1);

    // A folder that appears after it was found missing is found once the
    // checker lets go of what it knew.
    EXPECT_EQ(checker.State(tree.Path("later/file.txt")), -1);
    tree.Write("later/file.txt", "x");
    checker.Forget();
    EXPECT_EQ(checker.State(tree.Path("later/file.txt")), 1);
    // Without its access rights the folder could not be listed or entered by this user, and its
    // content could not be removed either.
    if (::geteuid() != 0)
        ::chmod(tree.Path("closed").c_str(), 0700);
}

TEST(FileState, TheCheckerGoesDownAndBackUpAChainAsTheSingleTestAnswers) {
    // A chain deeper than the folders the checker holds open, each level with
    // a file, a missing name and the next level; a link into the chain.
    testsupport::TempTree tree;
    // Five levels more than the checker may hold open, so going down the chain must make it give
    // up folders that the way back up needs again.
    constexpr int depth = static_cast<int>(platform::TFileStateChecker::MaxOpenFolders) + 5;
    std::vector<std::string> levels{"k"};
    for (int i = 1; i < depth; ++i)
        levels.push_back(levels.back() + "/d" + std::to_string(i));
    for (const std::string& level : levels)
        tree.Write(level + "/f.txt", "x");
    // levels[3] is k/d1/d2/d3, so "link/d4/f.txt" below names the same file as
    // k/d1/d2/d3/d4/f.txt.
    tree.Symlink(tree.Path(levels[3]), "link");
    tree.Write("k/d1/plain", "x");

    // Down the chain, back up it, down again in other spellings of the same
    // folders, and across to folders outside it.
    std::vector<std::string> rels;
    // Asking for the level itself after two names inside it sends the checker back to the parent
    // folder before it goes one level deeper.
    for (const std::string& level : levels)
        rels.insert(rels.end(), {level + "/f.txt", level + "/weg", level});
    for (auto level = levels.rbegin(); level != levels.rend(); ++level)
        rels.insert(rels.end(), {*level + "/f.txt", *level + "/weg"});
    for (const std::string& level : levels)
        rels.push_back(level + "//f.txt");
    // Here a path must be resolved as the system does it, not by editing its text. "link/../f.txt"
    // is the file in k/d1/d2, the parent of the link's target; striking out "link/.." would lead
    // to an f.txt beside the link, which does not exist. "k/d1/plain/x" runs through a file.
    rels.insert(rels.end(),
                {"k/f.txt", "k//d1/f.txt", "k/d1//d2/f.txt", "k/d1/./f.txt", "k/d1/d2/../f.txt",
                 "k/d1/d2/../../k/f.txt", "link/f.txt", "link/d4/f.txt", "link/../f.txt",
                 "k/d1/plain/x", "k/d1/plain/x/y", "k/gone/x", "k/gone/y/z", "k/d1/f.txt", "/"});

    platform::TFileStateChecker checker;
    // Taken before the first question, this is the baseline for the limit inside the loop and for
    // the check after Forget.
    const int openBefore = testsupport::OpenDescriptors();
    for (const std::string& rel : rels) {
        const std::string path = rel == "/" ? rel : tree.Path(rel);
        EXPECT_EQ(checker.State(path), GetFileState(path)) << rel;
        // Checked after each path, since a count taken only at the end would miss a peak in the
        // middle of the chain.
        EXPECT_LE(testsupport::OpenDescriptors(),
                  openBefore + static_cast<int>(platform::TFileStateChecker::MaxOpenFolders))
            << rel;
    }
    checker.Forget();
    // Forget has to close the folders as well as drop the answers. The pass below also depends on
    // it, because the checker then starts without any descriptor of its own.
    EXPECT_EQ(testsupport::OpenDescriptors(), openBefore);

    // With hardly a descriptor to spare, the answers stay the same.
    const testsupport::DescriptorLimit limit(static_cast<rlim_t>(openBefore + 3));
    ASSERT_TRUE(limit.Set());
    // The same paths with about three descriptors left over the baseline: when a folder cannot be
    // kept open, the checker has to find the answer another way rather than report the path as
    // missing.
    for (const std::string& rel : rels) {
        const std::string path = rel == "/" ? rel : tree.Path(rel);
        EXPECT_EQ(checker.State(path), GetFileState(path)) << rel << " (few descriptors)";
    }
}

// Batches checked on several threads give, path for path, what the single
// test gives: runs of one folder long enough to be split between threads,
// folders coming back, missing entries, FIFOs, links and, where the tests do
// not run as root, an unreadable file; a batch too small to split and an
// empty one too.
TEST(FileState, BatchesOnSeveralThreadsAnswerAsTheSingleTest) {
    testsupport::TempTree tree;
    std::vector<std::string> paths;
    for (int d = 0; d < 3; ++d) {
        for (int i = 0; i < 400; ++i) {
            const std::string rel = 'd' + std::to_string(d) + "/f" + std::to_string(i);
            // Every seventh name, from f0 and f7 to f399, is never written but still goes into the
            // batch: 58 of the 400 paths in each folder are missing ones, spread over the whole
            // run.
            if (i % 7)
                tree.Write(rel, "x");
            paths.push_back(tree.Path(rel));
        }
        paths.push_back(tree.Path('d' + std::to_string(d)));
    }
    ASSERT_EQ(::mkfifo(tree.Path("d1/rohr").c_str(), 0600), 0);
    tree.Symlink(tree.Path("d0"), "d2/link");
    tree.Write("d2/secret", "x");
    ::chmod(tree.Path("d2/secret").c_str(), 0);
    // These come after the long runs, and "d0/f1" returns to a folder that was left two runs
    // earlier. If the test runs as root, "d2/secret" is readable, and the expected value computed
    // below says so too.
    for (const char* rel : {"d1/rohr", "d2/link", "d2/secret", "fehlt/x", "d0/f1"})
        paths.push_back(tree.Path(rel));
    std::vector<int> expected;
    for (const std::string& p : paths)
        expected.push_back(platform::GetFileState(p));

    // One thread covers the case without any splitting, five give more threads than there are long
    // folder runs.
    for (const int threads : {1, 2, 5}) {
        SCOPED_TRACE(threads);
        // The same checker and the same result vector go through four batches of different sizes,
        // so Check must replace the old content of found and not append to it.
        platform::TParallelStateChecker checker(threads);
        std::vector<int> found;
        checker.Check(paths, found);
        EXPECT_EQ(found, expected);
        // The checkers are kept from batch to batch.
        checker.Check(paths, found);
        EXPECT_EQ(found, expected);
        // The first ten paths are f0 to f9 of d0, of which f0 and f7 are missing, so even the
        // short batch has mixed answers.
        const std::vector<std::string> few(paths.begin(), paths.begin() + 10);
        checker.Check(few, found);
        EXPECT_EQ(found, std::vector<int>(expected.begin(), expected.begin() + 10));
        checker.Check({}, found);
        // An empty batch must clear the ten answers left over from the one before.
        EXPECT_TRUE(found.empty());
    }
}

TEST(PathRule, OnlyPlainAbsolutePathsAreActedOn) {
    using namespace std::string_literals;
    // A component is refused only when it is exactly "." or "..", so "...", ".versteckt" and
    // "a..b" pass, and bytes that are no valid UTF-8 pass too. Empty components are refused, which
    // covers "//", a trailing "/" and the root. The s suffix on the last two keeps the text behind
    // the NUL; without it both would shrink to the usable "/tmp/x/a".
    const std::pair<std::string, bool> cases[] = {
        {"/tmp/x/a.txt", true},
        {"/tmp/x/ordner", true},
        {"/a", true},
        {"/tmp/x/...", true},
        {"/tmp/x/.versteckt", true},
        {"/tmp/x/a..b", true},
        {"/tmp/x/Treffen 10:30.txt", true},
        {"/tmp/x/a\xff", true},
        {"/tmp/x/dd/sub/..", false},
        {"/tmp/x/../etc", false},
        {"/tmp/x/./a.txt", false},
        {"/tmp/x/.", false},
        {"/..", false},
        {"/", false},
        {"", false},
        {"tmp/x/a.txt", false},
        {"a.txt", false},
        {"./a.txt", false},
        {"/tmp//x/a.txt", false},
        {"//tmp/x", false},
        {"/tmp/x/ordner/", false},
        {"/tmp/x/a\0/.."s, false},
        {"/tmp/x/a\0b"s, false},
    };
    for (const auto& [path, usable] : cases)
        EXPECT_EQ(IsPlainAbsolutePath(path), usable) << path;

    // Splits one list into two, each in the original order; usable paths after a refused one are
    // still taken.
    const TCheckedPaths checked = CheckPaths({"/a/1", "/a/..", "/a/2", "b", "/a/3"});
    EXPECT_EQ(checked.Usable, (std::vector<std::string>{"/a/1", "/a/2", "/a/3"}));
    EXPECT_EQ(checked.Refused, (std::vector<std::string>{"/a/..", "b"}));
    EXPECT_EQ(RefusedPathsText({}), QString());
    EXPECT_EQ(RefusedPathsText({"/a/.."}), QStringLiteral("Pfad nicht zulässig: /a/.."));
    // Only the first refused path is named and the others are counted: three paths give the first
    // one and "2 weitere".
    EXPECT_EQ(RefusedPathsText({"/a/..", "b", "/c/."}),
              QStringLiteral("Pfad nicht zulässig: /a/.. (und 2 weitere)"));
}

// Several of these paths resolve to the victim folder itself: "sub/.." and "sub/deeper/../.."
// would take the whole tree if the system were left to resolve them.
TEST(DeleteFolderTree, APathThatIsNotPlainDeletesNothing) {
    DeleteFixture f;
    for (const std::string& path :
         {f.victim + "/sub/..", f.victim + "/sub/deeper/../..", f.victim + "/.", f.victim + "//sub",
          f.victim + "/", std::string("victim")}) {
        const int result = DeleteFolderTree(path, {});
        // Callers tell three outcomes apart: 0 for a walk that was stopped, ERROR_NO_MORE_FILES
        // for a finished one, and another code for a failure. A refused path has to land in the
        // third group.
        EXPECT_NE(result, 0) << path;
        EXPECT_NE(result, ERROR_NO_MORE_FILES) << path;
        EXPECT_FALSE(DeleteFileEntry(path)) << path;
    }
    // This one names an existing file, victim/a.txt, and is turned down for its spelling alone.
    EXPECT_FALSE(DeleteFileEntry(f.victim + "/sub/../a.txt"));
    for (const char* rel : {"a.txt", ".hidden", "sub/b.txt", "sub/deeper/c.txt", "empty"})
        EXPECT_TRUE(Exists(f.victim + "/" + rel)) << rel;
    f.ExpectOutsideWhole();
}

TEST(AddBackslash, AppendsTheSeparatorOnce) {
    // The empty string has to stay empty, since a separator added to it would turn "no path" into
    // the root folder.
    EXPECT_EQ(AddBackslash(""), "");
    EXPECT_EQ(AddBackslash("/"), "/");
    EXPECT_EQ(AddBackslash("/a/b"), "/a/b/");
    EXPECT_EQ(AddBackslash("/a/b/"), "/a/b/");
}

TEST(DeleteConfirmation, TextsForZeroTenElevenAndTwentyFiveRows) {
    auto paths = [](int n) {
        std::vector<std::string> p;
        for (int i = 0; i < n; ++i)
            p.push_back("/d/" + std::to_string(i));
        return p;
    };
    auto lines = [](int n) {
        std::string text;
        for (int i = 0; i < n; ++i)
            text += "/d/" + std::to_string(i) + "\n";
        return text;
    };
    struct Case {
        int rows;
        std::size_t refused;
        std::string text;
    };
    const std::string refusedLine =
        " ausgewählte(n) Datei(en)/Ordner werden nicht gelöscht (Pfad nicht zulässig).\n";
    // Up to ten rows are listed in full. From eleven on, eleven rows are shown and the rest is
    // counted, so 11 rows give "noch 0 weitere" and 25 give 25 - 11 = 14. Refused paths have a
    // line of their own and are not part of the number to be deleted: one row with three refused
    // still says 1.
    const Case cases[] = {
        {0, 0, "\n0 Datei(en) werden gelöscht.\n"},
        {1, 0, lines(1) + "\n1 Datei(en) werden gelöscht.\n"},
        {10, 0, lines(10) + "\n10 Datei(en) werden gelöscht.\n"},
        {11, 0,
         lines(11) + "und noch 0 weitere(n) Datei(en)/Ordner\n\n11 Datei(en) werden gelöscht.\n"},
        {25, 0,
         lines(11) + "und noch 14 weitere(n) Datei(en)/Ordner\n\n25 Datei(en) werden gelöscht.\n"},
        {1, 3, lines(1) + "\n1 Datei(en) werden gelöscht.\n3" + refusedLine},
        {25, 1,
         lines(11) + "und noch 14 weitere(n) Datei(en)/Ordner\n\n25 Datei(en) werden gelöscht.\n1" +
             refusedLine},
    };
    for (const Case& c : cases) {
        const std::string text = DeleteConfirmationText(paths(c.rows), c.refused);
        EXPECT_EQ(text, c.text) << c.rows;
        // A CR next to an LF is a second line break in the message box.
        EXPECT_EQ(text.find('\r'), std::string::npos) << c.rows;
    }
}

TEST(DeleteFolderTree, DeletesTheTreeAndRemovesLinksAsLinks) {
    DeleteFixture f;
    std::vector<std::string> shown;
    int pumps = 0;
    // The hooks in order: process waiting messages, ask whether to stop, and show the path being
    // dealt with.
    const TDeleteHooks hooks{[&] { ++pumps; }, [] { return false; },
                             [&](const std::string& p) { shown.push_back(p); }};
    // ERROR_NO_MORE_FILES is the success code: the walk ran until nothing was left and the folder
    // itself went too.
    EXPECT_EQ(DeleteFolderTree(f.victim, hooks), ERROR_NO_MORE_FILES);
    EXPECT_FALSE(Exists(f.victim));
    f.ExpectOutsideWhole();
    EXPECT_GT(pumps, 5) << "messages are processed for every entry";
    // The selected folder is reported last because a folder can be removed only once it is empty.
    EXPECT_EQ(shown.back(), f.victim);
    EXPECT_NE(std::find(shown.begin(), shown.end(), f.victim + "/sub/deeper/c.txt"), shown.end());
}

TEST(DeleteFolderTree, ASelectedLinkToAFolderGoesAsALink) {
    DeleteFixture f;
    f.tree.Symlink(f.outside, "selected-link");
    // The selected path is itself a link, so the walk must not open its target; the link is
    // removed and the call still counts as finished.
    EXPECT_EQ(DeleteFolderTree(f.tree.Path("selected-link"), {}), ERROR_NO_MORE_FILES);
    EXPECT_FALSE(Exists(f.tree.Path("selected-link")));
    f.ExpectOutsideWhole();
    // Deleting a link to a file removes the link alone; keep.txt is checked again right after.
    EXPECT_TRUE(DeleteFileEntry(f.victim + "/sub/link-to-file"));
    f.ExpectOutsideWhole();
    EXPECT_FALSE(DeleteFileEntry(f.victim + "/sub")) << "a folder is no file entry";
}

TEST(DeleteFolderTree, AFolderSwappedForALinkDuringTheWalkCannotLeadOutside) {
    DeleteFixture f;
    f.tree.Write("victim/zz/later.txt", "z");
    // At the first pump, every sub-folder not yet entered is replaced by a
    // link to the outside folder.
    bool swapped = false;
    const TDeleteHooks hooks{[&] {
                                 // The swap may run only once: on a later pump the names could
                                 // already be links or be gone, and fs::rename would throw.
                                 if (swapped)
                                     return;
                                 swapped = true;
                                 for (const char* name : {"sub", "zz", "empty"}) {
                                     const std::string p = f.victim + "/" + name;
                                     fs::rename(p, p + ".moved");
                                     ::symlink(f.outside.c_str(), p.c_str());
                                 }
                             },
                             [] { return false; },
                             {}};
    // The result is left unchecked, since it depends on what the walk makes of the replaced
    // entries. What must hold is that nothing outside is touched.
    DeleteFolderTree(f.victim, hooks);
    // Without this check the test would also pass if the pump were never called and no folder had
    // been swapped.
    EXPECT_TRUE(swapped);
    f.ExpectOutsideWhole();
}

TEST(DeleteFolderTree, OnlyInTheFolderThatHeldTheEntryWhenAsked) {
    DeleteFixture f;
    // The outside folder gets entries with the same names as the victim's, so that a path leading
    // there through a link finds something it could delete.
    f.tree.Write("outside/sub/b.txt", "b");
    f.tree.Write("outside/a.txt", "a");
    // The identity belongs to the folder that holds the entry, not to the entry. The file and the
    // sub-folder in victim therefore share one, and a path whose parent does not exist has none.
    const std::optional<TFolderId> asked = ParentFolderId(f.victim + "/a.txt");
    ASSERT_TRUE(asked);
    EXPECT_EQ(ParentFolderId(f.victim + "/sub"), asked);
    EXPECT_FALSE(ParentFolderId(f.tree.Path("missing/x.txt")));

    // The folder on the way is now a link: the same paths lead outside.
    fs::rename(f.victim, f.victim + ".moved");
    f.tree.Symlink(f.outside, "victim");
    // The path now resolves to an existing file, but its parent is the outside folder, whose
    // identity differs from the one taken before. Deletion compares the two and leaves the entry
    // alone.
    EXPECT_FALSE(DeleteFileEntry(f.victim + "/a.txt", &*asked));
    // A parent that does not match is reported as ENOENT, as if the entry were no longer there,
    // and not as a stop or a finished walk.
    EXPECT_EQ(DeleteFolderTree(f.victim + "/sub", {}, &*asked), ENOENT);
    EXPECT_TRUE(Exists(f.outside + "/a.txt"));
    EXPECT_TRUE(Exists(f.outside + "/sub/b.txt"));
    f.ExpectOutsideWhole();

    // Back in place, the same identity lets both go.
    fs::remove(f.victim);
    fs::rename(f.victim + ".moved", f.victim);
    // The identity survives the renaming back and forth, as it belongs to the folder and not to
    // its path.
    EXPECT_TRUE(DeleteFileEntry(f.victim + "/a.txt", &*asked));
    EXPECT_EQ(DeleteFolderTree(f.victim + "/sub", {}, &*asked), ERROR_NO_MORE_FILES);
    EXPECT_FALSE(Exists(f.victim + "/a.txt"));
    EXPECT_FALSE(Exists(f.victim + "/sub"));
}

TEST(DeleteFolderTree, AStopLeavesWhatItHadNotReachedAndRefusesTheNext) {
    // Files at three depths; a stop at several points of the walk, from the
    // first entry to the deepest folder.
    std::vector<std::string> files;
    for (int i = 0; i < 40; ++i)
        files.push_back('f' + std::to_string(i));
    for (int i = 0; i < 40; ++i)
        files.push_back("s/g" + std::to_string(i));
    for (int i = 0; i < 40; ++i)
        files.push_back("s/deep/h" + std::to_string(i));
    // The 120 files lie 40 to a level. The small values stop the walk almost at once, 60 and 100
    // let it get through a good part of the tree first.
    for (int stopAt : {1, 2, 20, 60, 100}) {
        SCOPED_TRACE(stopAt);
        DeleteFixture f;
        for (const std::string& rel : files)
            f.tree.Write("victim/big/" + rel, "x");
        const std::string big = f.tree.Path("victim/big");
        f.tree.Write("second/x.txt", "x");
        bool stop = false;
        int pumps = 0;
        std::set<std::string> shown;
        // The pump counter only grows, so once the limit is reached the stop request stays on,
        // also for the second call further down. The third hook collects the paths reported during
        // the walk.
        const TDeleteHooks hooks{[&] { stop = ++pumps >= stopAt; }, [&] { return stop; },
                                 [&](const std::string& p) { shown.insert(p); }};
        // Zero tells the caller that the walk began and was broken off, in contrast to
        // DeleteNotStarted below.
        EXPECT_EQ(DeleteFolderTree(big, hooks), 0);
        EXPECT_TRUE(Exists(big)) << "the folder being walked stays";
        int gone = 0;
        for (const std::string& rel : files) {
            const std::string path = big + "/" + rel;
            // Holds file by file: a path was reported exactly when it is gone. A path shown but
            // still there, or removed without being shown, would break the link between display
            // and disk.
            EXPECT_EQ(Exists(path), !shown.contains(path)) << rel;
            gone += !Exists(path);
        }
        // One entry goes per pump, but some pumps fall to folders and to the entry at which the
        // stop is seen. The allowance of five covers them: for stopAt 20, between 15 and 20 files
        // must be gone.
        EXPECT_GE(gone, stopAt - 5) << "the walk went on until the stop";
        EXPECT_LT(gone, stopAt + 1) << "and no further";
        f.ExpectOutsideWhole();
        // The stop request is still on, so the next tree is not even begun; its own code lets the
        // caller see that nothing in it was touched.
        EXPECT_EQ(DeleteFolderTree(f.tree.Path("second"), hooks), DeleteNotStarted);
        EXPECT_TRUE(Exists(f.tree.Path("second/x.txt")));
    }
}

TEST(DeleteFolderTree, DepthCostsNoDescriptorPerLevel) {
    testsupport::TempTree tree;
    std::string rel = "deep";
    // Together with "deep" this makes 301 nested folders. Holding one descriptor for each level
    // would pass the limit of 64 long before the leaf.
    for (int i = 0; i < 300; ++i)
        rel += "/d";
    tree.Write(rel + "/leaf.txt", "x");
    // Declared outside the block so that the limit covers only the deletion and the checks run
    // after its scope has ended.
    int result = 0;
    {
        const testsupport::DescriptorLimit limit(64);
        ASSERT_TRUE(limit.Set());
        result = DeleteFolderTree(tree.Path("deep"), {});
    }
    EXPECT_EQ(result, ERROR_NO_MORE_FILES);
    EXPECT_FALSE(Exists(tree.Path("deep")));
}

TEST(DeleteFolderTree, AFolderThatCannotBeListedStays) {
    testsupport::TempTree tree;
    // A missing folder must not look like a finished deletion. This check needs no permissions and
    // so comes before the skip for root.
    EXPECT_NE(DeleteFolderTree(tree.Path("missing"), {}), ERROR_NO_MORE_FILES);
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    tree.Write("locked/x.txt", "x");
    ::chmod(tree.Path("locked").c_str(), 0);
    // The result is stored first and the rights are given back before the checks: with mode 0 on
    // the folder, lstat could not reach x.txt and Exists would report it as gone although it is
    // still there.
    const int result = DeleteFolderTree(tree.Path("locked"), {});
    ::chmod(tree.Path("locked").c_str(), 0700);
    EXPECT_NE(result, 0);
    EXPECT_NE(result, ERROR_NO_MORE_FILES);
    EXPECT_TRUE(Exists(tree.Path("locked/x.txt")));
}

/// The delete command's rules on the fixture: rows are the paths given, in
/// list order.
struct CommandFixture : DeleteFixture {
    // The index is the row number. Tests also put in rows that are not selected, to see whether
    // they go along with a deleted folder.
    std::vector<std::string> rows;

    /// The selection of the given rows, all of them acted on.
    TDeleteSelection Select(const std::vector<int>& selected) const {
        std::vector<std::string> paths;
        for (int r : selected)
            paths.push_back(rows[static_cast<std::size_t>(r)]);
        // Rows and paths are matched by position. The check that nothing was refused guards the
        // tests against a mistyped path that would silently shorten the selection.
        TDeleteSelection s = CheckedSelection(selected, paths);
        EXPECT_TRUE(s.Refused.empty());
        return s;
    }
    // Works out which rows leave the list: the files deleted by themselves and, for the folders,
    // the rows at or below them that no longer exist. The callback returns views into rows, so
    // rows must not change during the call.
    std::vector<int> RowsGone(const TDeleted& deleted) const {
        return DeletedRows(
            static_cast<int>(rows.size()),
            [this](int r) { return std::string_view(rows[static_cast<std::size_t>(r)]); },
            deleted.FileRows, deleted.Folders);
    }
};

TEST(DeleteCommand, RefusedPathsAreKeptApartInListOrder) {
    // The row numbers have gaps on purpose. Leaving out refused entries must keep each path with
    // its own row, so "/d/c", the fourth path, has to come out with row 6.
    const std::vector<int> rows = {1, 3, 4, 6, 9};
    const std::vector<std::string> paths = {"/d/a.txt", "rel/b.txt", "/d/sub/..", "/d/c", "//d/e"};
    const TDeleteSelection s = CheckedSelection(rows, paths);
    EXPECT_EQ(s.Rows, (std::vector<int>{1, 6}));
    EXPECT_EQ(s.Paths, (std::vector<std::string>{"/d/a.txt", "/d/c"}));
    EXPECT_EQ(s.Refused, (std::vector<std::string>{"rel/b.txt", "/d/sub/..", "//d/e"}));
    EXPECT_TRUE(AsksBeforeDeleting(s));
    // No question is asked when all that was selected has been refused. An empty selection with
    // nothing refused is a different case and does ask.
    EXPECT_FALSE(AsksBeforeDeleting(CheckedSelection({2}, {"rel"}))) << "nothing left to ask about";
    EXPECT_TRUE(AsksBeforeDeleting(CheckedSelection({}, {})))
        << "no row selected: asked all the same";

    struct Case {
        bool stopped;
        std::vector<std::string> refused;
        QString text;
    };
    // The two parts are joined by "; " only when both are there; a run without a stop or a refused
    // path ends with a null text.
    const Case cases[] = {
        {false, {}, QString()},
        {true, {}, QStringLiteral("Löschen abgebrochen")},
        {false, {"rel"}, QStringLiteral("Pfad nicht zulässig: rel")},
        {true,
         {"rel", "/d/.."},
         QStringLiteral("Löschen abgebrochen; Pfad nicht zulässig: rel (und 1 weitere)")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeleteEndText(c.stopped, c.refused), c.text) << c.text.toStdString();
}

TEST(DeleteCommand, ParentsAreTakenPerFolderWhenAsked) {
    DeleteFixture f;
    // The result has one slot per path in the same order, with an empty one for a path whose
    // folder does not exist. Leaving that slot out would shift the identities that follow to the
    // wrong paths.
    const std::vector<std::optional<TFolderId>> ids =
        ParentIds({f.victim + "/a.txt", f.victim + "/sub", f.tree.Path("missing/x.txt"),
                   f.victim + "/sub/b.txt", f.victim + "/.hidden"});
    ASSERT_EQ(ids.size(), 5u);
    ASSERT_TRUE(ids[0]);
    EXPECT_EQ(ids[1], ids[0]);
    EXPECT_FALSE(ids[2]) << "no folder holds it";
    ASSERT_TRUE(ids[3]);
    // The parent of "sub/b.txt" is sub and not victim, so its identity has to differ although both
    // paths lie in the same tree.
    EXPECT_NE(ids[3], ids[0]);
    EXPECT_EQ(ids[4], ids[0]) << "a folder seen before, after another one";
    EXPECT_EQ(ids[0], ParentFolderId(f.victim + "/a.txt"));
}

TEST(DeleteCommand, DeletesFromTheLastToTheFirstUntilAStop) {
    // Three files after a folder tree; the stop comes before the turn
    // stopBefore (counted from the last entry), or never (4). The folder
    // comes last, so that its own stop requests come after all others.
    for (int stopBefore : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(stopBefore);
        CommandFixture f;
        f.tree.Write("other.txt", "o");
        // Row 3 lies below the folder of row 0 but is not selected. It may leave the list only
        // when that folder is deleted.
        f.rows = {f.victim + "/sub", f.victim + "/a.txt", f.tree.Path("other.txt"),
                  f.victim + "/sub/b.txt", f.victim + "/.hidden"};
        const TDeleteSelection selection = f.Select({0, 1, 2, 4});
        int asked = 0;
        // Counts the questions: with stopBefore 2 the first two get false and the third true, so
        // rows 4 and 2 go, and 1 and 0 stay. With 4 the condition fails before asked is raised,
        // and no stop is ever requested.
        const TDeleteHooks hooks{{}, [&] { return stopBefore < 4 && asked++ >= stopBefore; }, {}};
        const TDeleted deleted = DeleteSelected(selection, ParentIds(selection.Paths), hooks);

        EXPECT_EQ(deleted.Stopped, stopBefore < 4);
        const std::vector<int> order = {4, 2, 1, 0};
        const std::vector<int> done(order.begin(), order.begin() + stopBefore);
        const bool folderDone = stopBefore == 4;
        // The first three turns are files and the fourth is the folder, which is recorded in
        // Folders instead. Hence at most three file rows, in the order of deletion, such as 4, 2,
        // 1.
        EXPECT_EQ(deleted.FileRows,
                  std::vector<int>(done.begin(), done.begin() + std::min(stopBefore, 3)));
        EXPECT_EQ(deleted.Folders,
                  folderDone ? std::vector<std::string>{f.rows[0]} : std::vector<std::string>{});
        for (int r : {0, 1, 2, 4}) {
            const bool isDone = std::find(done.begin(), done.end(), r) != done.end();
            EXPECT_EQ(Exists(f.rows[static_cast<std::size_t>(r)]), !isDone) << r;
        }
        f.ExpectOutsideWhole();

        // The rows of what went, those below the deleted folder among them.
        std::vector<int> gone = done;
        // Row 3 was never deleted by itself; it goes because its file went with the folder.
        if (folderDone)
            gone.push_back(3);
        // The list so far is in deletion order, from the last row to the first, while RowsGone
        // answers in ascending order.
        std::sort(gone.begin(), gone.end());
        EXPECT_EQ(f.RowsGone(deleted), gone);
    }
}

TEST(DeleteCommand, AStopWithinAFolderKeepsTheRowsOfWhatStayed) {
    CommandFixture f;
    // With these files the tree has about thirty entries, enough for the stop at the twelfth pump
    // to fall in the middle of the walk.
    for (int i = 0; i < 20; ++i)
        f.tree.Write("victim/many/f" + std::to_string(i), "x");
    // victim.txt never existed: gone, but not below the folder.
    f.rows = {f.victim, f.victim + "/a.txt", f.tree.Path("victim.txt"), f.victim + "/sub/b.txt"};
    for (int i = 0; i < 20; ++i)
        f.rows.push_back(f.victim + "/many/f" + std::to_string(i));
    const TDeleteSelection selection = f.Select({0});
    int pumps = 0;
    bool stop = false;
    const TDeleteHooks hooks{[&] { stop = ++pumps >= 12; }, [&] { return stop; }, {}};
    const TDeleted deleted = DeleteSelected(selection, ParentIds(selection.Paths), hooks);
    EXPECT_TRUE(deleted.Stopped);
    // The folder is recorded although it still exists, because part of its content is gone and the
    // rows below it have to be looked at one by one.
    EXPECT_EQ(deleted.Folders, std::vector<std::string>{f.victim});
    ASSERT_TRUE(Exists(f.victim));

    const std::vector<int> gone = f.RowsGone(deleted);
    EXPECT_FALSE(gone.empty());
    for (std::size_t r = 0; r < f.rows.size(); ++r) {
        const bool rowGoes = std::find(gone.begin(), gone.end(), static_cast<int>(r)) != gone.end();
        // Row 2 is the exception, as it is missing but not below the folder. For the others the
        // row goes exactly when its entry is gone from the disk, so the folder's own row 0 stays.
        EXPECT_EQ(rowGoes, r != 2 && !Exists(f.rows[r])) << f.rows[r];
    }
    EXPECT_TRUE(std::is_sorted(gone.begin(), gone.end()));
}

TEST(DeleteCommand, AFolderSwappedForALinkAfterTheQuestionIsNotFollowed) {
    CommandFixture f;
    f.tree.Write("outside/sub/b.txt", "b");
    f.tree.Write("outside/a.txt", "a");
    f.rows = {f.victim + "/a.txt", f.victim + "/sub", f.victim + "/sub/b.txt"};
    const TDeleteSelection selection = f.Select({0, 1});
    // Taken before the swap, at the moment the question would be shown; the deletion later holds
    // the parents against these.
    const std::vector<std::optional<TFolderId>> parents = ParentIds(selection.Paths);

    // Between the question and the answer the folder on the way becomes a
    // link to the outside folder, whose entries have the same names.
    fs::rename(f.victim, f.victim + ".moved");
    f.tree.Symlink(f.outside, "victim");
    const TDeleted deleted = DeleteSelected(selection, parents, {});
    EXPECT_TRUE(deleted.FileRows.empty());
    EXPECT_TRUE(deleted.Folders.empty());
    // Entries passed over because their parent changed do not count as a stop, and they appear in
    // neither list, so their rows stay.
    EXPECT_FALSE(deleted.Stopped);
    EXPECT_TRUE(Exists(f.outside + "/a.txt"));
    EXPECT_TRUE(Exists(f.outside + "/sub/b.txt"));
    f.ExpectOutsideWhole();
    EXPECT_TRUE(f.RowsGone(deleted).empty());

    // The selected folder itself swapped for a link: the link goes, as a
    // link, and with it the rows below it; what it pointed to stays.
    fs::remove(f.victim);
    fs::rename(f.victim + ".moved", f.victim);
    // The identities are taken anew, this time before sub alone is replaced. Its parent victim
    // stays the same folder, so the check on the parent lets the deletion go ahead.
    const std::vector<std::optional<TFolderId>> again = ParentIds(selection.Paths);
    fs::rename(f.victim + "/sub", f.victim + "/sub.moved");
    f.tree.Symlink(f.outside + "/sub", "victim/sub");
    const TDeleted linkGone = DeleteSelected(selection, again, {});
    // The link stands under the path that was selected, so it is recorded as a deleted folder like
    // any other.
    EXPECT_EQ(linkGone.Folders, std::vector<std::string>{f.victim + "/sub"});
    EXPECT_EQ(linkGone.FileRows, std::vector<int>{0});
    EXPECT_FALSE(Exists(f.victim + "/sub"));
    EXPECT_TRUE(Exists(f.outside + "/sub/b.txt"));
    EXPECT_TRUE(Exists(f.victim + "/sub.moved/b.txt"));
    // Row 2, "sub/b.txt", was not selected. It goes because the path leads nowhere once the link
    // is removed, although the real file lives on in "sub.moved".
    EXPECT_EQ(f.RowsGone(linkGone), (std::vector<int>{0, 1, 2}));
}

TEST(DeleteCommand, RowRunsGoFromTheEnd) {
    struct Case {
        std::vector<int> rows;
        std::vector<TRowRun> runs;
    };
    // Neighbouring rows are joined into runs of first row and count, highest run first. From 0, 1,
    // 2, 5, 7, 8 come {7, 2}, {5, 1} and {0, 3}.
    const Case cases[] = {
        {{}, {}},
        {{3}, {{3, 1}}},
        {{0, 1, 2}, {{0, 3}}},
        {{0, 1, 2, 5, 7, 8}, {{7, 2}, {5, 1}, {0, 3}}},
        {{1, 3, 5}, {{5, 1}, {3, 1}, {1, 1}}},
    };
    for (const Case& c : cases) {
        const std::vector<TRowRun> runs = RowRunsFromEnd(c.rows);
        EXPECT_EQ(runs, c.runs);
        // Removed in that order from ten rows, exactly the rows given go.
        std::vector<int> list(10);
        std::iota(list.begin(), list.end(), 0);
        // Going from the end keeps the remaining numbers valid: after 7 and 8 are erased, row 5 is
        // still at 5. Erasing 0 to 2 first would have moved it to 2, and the next run would hit
        // the wrong rows.
        for (const TRowRun& run : runs)
            list.erase(list.begin() + run.First, list.begin() + run.First + run.Count);
        std::vector<int> kept;
        for (int r = 0; r < 10; ++r)
            if (std::find(c.rows.begin(), c.rows.end(), r) == c.rows.end())
                kept.push_back(r);
        // Each element equals its original row number, so what is left shows directly which rows
        // were erased.
        EXPECT_EQ(list, kept);
    }
}

} // namespace
