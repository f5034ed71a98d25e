// SPDX-License-Identifier: GPL-3.0-or-later
// The search engine on small trees made by the tests: walk order, verdicts and
// options, what handlers see, pause, resume and abort, unlistable folders,
// linked folders, deep trees and handlers that throw.
#include "search/zqSearchFiles.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace zq;
using testsupport::TempTree;

// An empty dir gives the bare name, so paths below the start folder carry no leading slash:
// Join("", "src") is "src" and Join("src", "util") is "src/util". PathOf returns the same form,
// which is why the two can be compared as strings.
std::string Join(const std::string& dir, const std::string& name) {
    return dir.empty() ? name : dir + "/" + name;
}

std::string Dump(const std::vector<std::string>& log) {
    std::string out;
    for (const std::string& line : log)
        out += "  " + line + "\n";
    return out;
}

// Goes by the first letter alone. Tests count entries with it, so exit, pause and resume events
// between two entries do not shift the positions they work with.
bool IsEntryEvent(const std::string& event) {
    return event[0] == 'D' || event[0] == 'F';
}

// Cuts the two characters of "<kind>:", so "F:src/main.cpp" gives "src/main.cpp". The size check
// is for "T", which has no path: substr(2) on a one-letter string would throw.
std::string PathOf(const std::string& event) {
    return event.size() > 2 ? event.substr(2) : "";
}

// A path that ends in a slash gives an empty name; one without a slash is returned whole.
std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// kinds is a set of letters, not a prefix: "PR" drops the pause and the resume events and keeps
// the order of the rest.
std::vector<std::string> Without(const std::vector<std::string>& log, const std::string& kinds) {
    std::vector<std::string> out;
    for (const std::string& event : log) {
        if (kinds.find(event[0]) == std::string::npos)
            out.push_back(event);
    }
    return out;
}

/// d/f, d/d/f, ... depth levels deep below the tree's root.
void MakeChain(const TempTree& t, int depth) {
    // rel grows by one "d" per turn. Depth 2 writes d/f and d/d/f, so the tree holds exactly depth
    // folders and depth files, the numbers the callers check.
    std::string rel;
    for (int level = 0; level < depth; ++level) {
        rel = Join(rel, "d");
        t.Write(rel + "/f");
    }
}

// Hooks every event of an engine and logs it as "<kind>:<path below the start
// folder>": D validate folder, F validate file, X exit folder, P pause,
// R resume, A abort (with the entry in hand), T terminate. Checks on the way
// what every handler must see, whatever the test.
class Recorder {
public:
    // The handlers stored in the engine capture this, so the recorder has to stay alive and in
    // place for as long as the engine may call them. base is given without a trailing slash,
    // because Rel adds one. A test that wants to step in sets Act instead of replacing a handler.
    Recorder(TzqCustomSearchFiles& engine, std::string base) : E(engine), Base(std::move(base)) {
        E.OnValidateDirectory = [this](TzqCustomSearchFiles* sender, std::string directory,
                                       bool include, bool exclude, bool& accept) {
            EXPECT_EQ(sender, &E);
            ExpectHandlingState();
            // CurrentDirectory ends in a slash and the handler's argument does not, so folder plus
            // name must give the argument exactly.
            EXPECT_EQ(directory, E.CurrentDirectory() + E.CurrentFileName());
            const std::string event = "D:" + Rel(directory);
            // Folders get two digits and files three. FolderMasksAndOptions tells the two apart by
            // that length.
            Verdicts[PathOf(event)] = std::string{Bit(include), Bit(exclude)};
            Entry(event, accept);
        };
        E.OnValidateFile = [this](TzqCustomSearchFiles* sender, bool include, bool exclude,
                                  bool attributes, bool& accept) {
            EXPECT_EQ(sender, &E);
            ExpectHandlingState();
            const std::string event = "F:" + Here();
            Verdicts[PathOf(event)] = std::string{Bit(include), Bit(exclude), Bit(attributes)};
            Entry(event, accept);
        };
        // When a folder is left, the current entry is that folder itself, seen from its parent, so
        // Here() gives the path that was logged with D.
        E.OnExitDirectory = [this](TzqCustomSearchFiles*) { Event("X:" + Here()); };
        E.OnPause = [this](TzqCustomSearchFiles*) {
            EXPECT_EQ(E.State(), ssPauseRequested);
            Event("P:" + Here());
        };
        E.OnResume = [this](TzqCustomSearchFiles*) {
            EXPECT_EQ(E.State(), ssResumeRequested);
            Event("R:" + Here());
        };
        E.OnAbort = [this](TzqCustomSearchFiles*) {
            EXPECT_EQ(E.State(), ssAbortRequested);
            EXPECT_TRUE(E.Aborted());
            Event("A:" + Here());
        };
        E.OnTerminate = [this](TzqCustomSearchFiles*) {
            // The walk is already taken down at this point: there is no record and no current
            // path, so Here() cannot be used and the event is logged as a bare "T".
            EXPECT_EQ(E.State(), ssIdle);
            EXPECT_EQ(E.CurrentRec(), nullptr);
            EXPECT_EQ(E.CurrentDirectory(), "");
            EXPECT_EQ(E.CurrentFileName(), "");
            Event("T");
        };
    }

    // Grows over several walks of the same engine; a test that checks a second walk on its own
    // clears it first.
    std::vector<std::string> Log;
    /// path -> verdicts as '0'/'1': include, exclude (and attributes for files)
    std::map<std::string, std::string> Verdicts;
    /// path -> final Accept
    std::map<std::string, bool> Accepted;
    /// path -> the entry as SearchRec gives it, when CollectRecs is set
    std::map<std::string, TSearchRec> Recs;
    bool CollectRecs = false;
    /// Called after an event is logged; may change the verdict of an entry.
    std::function<void(const std::string& event, bool& accept)> Act;

private:
    // Verdict strings read from left to right: "101" for a file means included, not excluded,
    // attributes fit.
    static char Bit(bool b) { return b ? '1' : '0'; }

    // A request made at a folder entry is looked at only after the first entry
    // of that folder, so an entry handler may see it pending.
    void ExpectHandlingState() const {
        // ssResumeRequested is not in the list: after a resume the engine has to be back in
        // ssRunning before it hands out the next entry.
        EXPECT_TRUE(E.State() == ssRunning || E.State() == ssPauseRequested ||
                    E.State() == ssAbortRequested)
            << int(E.State());
    }

    // A path outside Base is returned in full, so a wrong folder shows up in the log instead of
    // being cut to something plausible. The slash in the prefix keeps a sibling such as "/tmp/ab"
    // from passing as part of "/tmp/a".
    std::string Rel(const std::string& full) const {
        const std::string prefix = Base + "/";
        return full.starts_with(prefix) ? full.substr(prefix.size()) : full;
    }

    std::string Here() const {
        EXPECT_NE(E.CurrentRec(), nullptr);
        EXPECT_TRUE(E.CurrentDirectory().ends_with('/'));
        // The record keeps its own path; it must agree with the engine's, trailing slash included.
        EXPECT_EQ(E.CurrentRec()->Path(), E.CurrentDirectory());
        return Rel(E.CurrentDirectory() + E.CurrentFileName());
    }

    // The order matters. The record is read and the event logged before Act runs, because Act may
    // delete the entry on disk or throw: the event then still stands in the log. Accepted is
    // filled last, so it holds the verdict after Act has changed it, and gets no value from a call
    // that threw.
    void Entry(const std::string& event, bool& accept) {
        if (CollectRecs)
            Recs[PathOf(event)] = E.CurrentRec()->SearchRec();
        Log.push_back(event);
        if (Act)
            Act(event, accept);
        Accepted[PathOf(event)] = accept;
    }

    // These events carry no verdict. The dummy lets Act have one signature for all kinds, and what
    // Act writes to it has no effect.
    void Event(const std::string& event) {
        Log.push_back(event);
        bool unused = true;
        if (Act)
            Act(event, unused);
    }

    TzqCustomSearchFiles& E;
    std::string Base;
};

// What shape the walk should have, beyond the tree on disk.
struct WalkShape {
    // Paths are relative to the start folder, as PathOf gives them, for example "lib/x".
    std::set<std::string> NotEntered; ///< folders reported but not entered
    bool Files = true;                ///< file entries reported
    bool Folders = true;              ///< folder entries reported (and entered)
};

// Checks that the log (entry, exit and terminate events only) is one depth-first
// pass over the tree at base: every entry of an entered folder once and dot
// names never, a folder's subtree right after its validate event and closed by
// its exit event, linked folders not entered, and OnTerminate last. The order
// within a folder is the system's and is not checked.
void ExpectWalkOf(const std::vector<std::string>& log, const std::string& base,
                  const WalkShape& shape = {}) {
    // Remembered so that the log is dumped only for a mismatch found here, not for a failure the
    // test already had.
    const bool failedBefore = ::testing::Test::HasFailure();
    // Position of the next event not yet consumed. All levels of the recursion share it, which is
    // what ties a folder's subtree to the events right after its own. For a tree of d/f the log is
    // D:d, F:d/f, X:d, T, and the walk ends with i at 3.
    std::size_t i = 0;
    // Cleared at the first mismatch. From there on log and tree are out of step, and each further
    // comparison would only add noise.
    bool ok = true;
    // A std::function rather than auto, since the lambda calls itself by name.
    std::function<void(const std::string&)> walk = [&](const std::string& relDir) {
        // Names still awaited in this folder. Each event removes its own, so a second event for
        // the same entry finds nothing to erase and fails, while the order among the names stays
        // free.
        std::set<std::string> expected;
        for (const auto& entry : fs::directory_iterator(fs::path(base) / relDir)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with('.'))
                continue;
            // The error_code form returns false for a dangling link instead of throwing.
            // is_directory follows links, so a link to a folder is expected as a folder entry.
            std::error_code ec;
            const bool isDir = fs::is_directory(entry.path(), ec);
            if (isDir ? shape.Folders : shape.Files)
                expected.insert(Join(relDir, name));
        }
        while (ok && !expected.empty()) {
            // Entries are still awaited but the events have run out, so part of the tree was
            // passed over.
            if (i >= log.size()) {
                ADD_FAILURE() << "the log ends inside folder '" << relDir << "'";
                ok = false;
                return;
            }
            const std::string& event = log[i++];
            const std::string path = PathOf(event);
            // The set holds paths joined with relDir, so an entry of another folder fails here
            // even when its bare name fits. A stray X, P, R or A fails as well.
            if (!IsEntryEvent(event) || expected.erase(path) != 1) {
                ADD_FAILURE() << "unexpected " << event << " (#" << i - 1 << ") in folder '"
                              << relDir << "'";
                ok = false;
                return;
            }
            const fs::path full = fs::path(base) / path;
            std::error_code ec;
            const bool isDir = fs::is_directory(full, ec);
            EXPECT_EQ(event[0], isDir ? 'D' : 'F') << event;
            // Nothing below such a folder may be logged, nor an exit event for it, so the next
            // event must again belong to relDir.
            if (!isDir || fs::is_symlink(full) || shape.NotEntered.contains(path))
                continue;
            // Consumes the events of the whole subtree. For an empty folder it returns at once,
            // and X must then follow D directly.
            walk(path);
            if (!ok)
                return;
            if (i >= log.size() || log[i] != "X:" + path) {
                ADD_FAILURE() << "expected X:" << path << " at #" << i;
                ok = false;
                return;
            }
            ++i;
        }
    };
    walk("");
    // Only the T may be left, hence i + 1. After a mismatch i means nothing, so the check is left
    // out.
    if (ok) {
        EXPECT_EQ(i + 1, log.size()) << "events after the walk";
        EXPECT_EQ(log.empty() ? "" : log.back(), "T");
    }
    if (!failedBefore && ::testing::Test::HasFailure())
        ADD_FAILURE() << "log:\n" << Dump(log);
}

// For states in which a request is pending or being handled. In plain ssRunning Pause and Abort
// are accepted, so it does not fit there. A refused call must also leave the state as it was.
void ExpectAllRefused(TzqCustomSearchFiles& e) {
    const TSearchState before = e.State();
    EXPECT_FALSE(e.Execute());
    EXPECT_FALSE(e.Pause());
    EXPECT_FALSE(e.Resume());
    EXPECT_FALSE(e.Abort());
    EXPECT_EQ(e.State(), before);
}

// A tree with folders at three levels, an empty folder and dot names.
void MakeMixedTree(const TempTree& t) {
    // Without the dot names there are 6 files (a.txt, z.log, main.cpp, helper.cpp, e.txt,
    // readme.md) and 5 folders, 11 entries in all. Tests check these counts, so a new file here
    // means changing them too.
    t.Write("a.txt", "hello");
    t.Write("z.log");
    t.Write(".gitignore");
    t.Write(".git/config");
    t.Write(".git/objects/x");
    t.Write("src/main.cpp");
    t.Write("src/.hidden.cpp");
    t.Write("src/util/helper.cpp");
    t.Write("src/util/deep/e.txt");
    t.Mkdir("lib");
    t.Write("docs/readme.md");
}

// --- walk order --------------------------------------------------------------

TEST(EngineWalk, PreOrderOnePassDotNamesSkipped) {
    TempTree t;
    MakeMixedTree(t);
    // Every spelling of the start folder gives the same plain paths.
    for (const std::string& from : {t.Root(), t.Root() + "/", t.Root() + "//", t.Root() + "/./",
                                    t.Root() + "/src/..", t.Path("src") + "//util/../../."}) {
        SCOPED_TRACE(from);
        TzqSearchFiles e;
        // The base stays the plain root for each spelling, so the events come out relative only if
        // the engine has reduced "//", "/./" and "/.." by itself.
        Recorder r(e, t.Root());
        e.FromPath = from;
        ASSERT_TRUE(e.Execute());
        EXPECT_EQ(e.State(), ssIdle);
        ExpectWalkOf(r.Log, t.Root());
        // A path that kept "/./" or "/.." from the start folder would not match the base, would be
        // logged in full and be caught here. So is a dot name below the top level.
        for (const std::string& event : r.Log)
            EXPECT_EQ(event.find("/."), std::string::npos) << event;
        EXPECT_EQ(e.DirectoryCount(), 5); // src, util, deep, lib, docs
        EXPECT_EQ(e.FileCount(), 6);
        EXPECT_FALSE(e.Aborted());
        EXPECT_EQ(e.CurrentRec(), nullptr);
    }
}

TEST(EngineWalk, RelativeStartFolderIsTakenFromTheWorkingFolder) {
    TempTree t;
    MakeMixedTree(t);
    // The working folder belongs to the whole process, so it is put back at the end for the tests
    // that run after this one.
    const fs::path before = fs::current_path();
    // Seen from src, both ".." and "./../" name the root of the tree.
    fs::current_path(t.Path("src"));
    for (const std::string& from : {std::string(".."), std::string("./../")}) {
        SCOPED_TRACE(from);
        TzqSearchFiles e;
        Recorder r(e, t.Root());
        e.FromPath = from;
        ASSERT_TRUE(e.Execute());
        ExpectWalkOf(r.Log, t.Root());
    }
    fs::current_path(t.Root());
    TzqSearchFiles e;
    Recorder r(e, t.Root() + "/src");
    // From the root, "src/" must lead to the same paths as the full spelling that the recorder has
    // as its base.
    e.FromPath = "src/";
    ASSERT_TRUE(e.Execute());
    ExpectWalkOf(r.Log, t.Root() + "/src");
    fs::current_path(before);
}

TEST(EngineWalk, StartFolderThatIsALinkIsEntered) {
    TempTree t;
    t.Write("real/x.txt");
    t.Write("real/sub/y.txt");
    t.Symlink(t.Path("real"), "start");
    TzqSearchFiles e;
    // The base is the link's own path, not its target: entries have to be reported below the name
    // the caller gave. Had the engine resolved the link, Rel would leave the paths whole and the
    // walk would not match.
    Recorder r(e, t.Path("start"));
    e.FromPath = t.Path("start");
    ASSERT_TRUE(e.Execute());
    ExpectWalkOf(r.Log, t.Path("start"));
    EXPECT_EQ(e.FileCount(), 2);
}

TEST(EngineWalk, LinkedFoldersAreReportedOnceAndNeverEntered) {
    TempTree t;
    t.Write("a/b/file.txt");
    t.Symlink("../..", "a/b/loop"); // back to the start folder
    t.Symlink("/", "rootlink");
    t.Symlink("a", "alias"); // a second way into a tree that is walked anyway
    TzqSearchFiles e;
    Recorder r(e, t.Root());
    r.CollectRecs = true;
    // The patterns end in a slash, so they fit entries below a link and not the event of the link
    // itself.
    r.Act = [&](const std::string& event, bool&) {
        // Stop at once rather than walk the whole disk.
        for (const char* link : {"a/b/loop/", "rootlink/", "alias/"}) {
            if (PathOf(event).starts_with(link)) {
                ADD_FAILURE() << "entered through a link: " << event;
                e.Abort();
            }
        }
    };
    e.FromPath = t.Root();
    ASSERT_TRUE(e.Execute());
    ExpectWalkOf(r.Log, t.Root());
    for (const char* link : {"a/b/loop", "rootlink", "alias"}) {
        SCOPED_TRACE(link);
        EXPECT_EQ(std::count(r.Log.begin(), r.Log.end(), std::string("D:") + link), 1);
        // A link to a folder carries both bits, which lets a caller tell it from a real folder.
        EXPECT_EQ(r.Recs[link].Attr & (faDirectoryBit | faSymLinkBit),
                  faDirectoryBit | faSymLinkBit);
        EXPECT_EQ(r.Recs[link].Size, 0);
    }
    EXPECT_EQ(e.FileCount(), 1);
    // accepted like any folder, though not entered
    EXPECT_EQ(e.DirectoryCount(), 5);
}

// The chain is 300 folders deep and the limit is 64 descriptors, so a walk that held one
// descriptor per level would run out long before the bottom.
TEST(EngineWalk, DeepTreeNeedsNoDescriptorPerLevel) {
    constexpr int depth = 300;
    TempTree t;
    MakeChain(t, depth);

    const testsupport::DescriptorLimit limit(64);
    ASSERT_TRUE(limit.Set());

    TzqSearchFiles e;
    Recorder r(e, t.Root());
    // Counted before the walk, so that descriptors the process holds anyway are not charged to the
    // engine.
    const int openBefore = testsupport::OpenDescriptors();
    int mostOpen = 0;
    std::size_t deepest = 0;
    r.Act = [&](const std::string& event, bool&) {
        // Each level has one file f, so looking at file events alone samples the open descriptors
        // once per level.
        if (event[0] != 'F')
            return;
        mostOpen = std::max(mostOpen, testsupport::OpenDescriptors());
        deepest = std::max(deepest, e.CurrentDirectory().size());
    };
    e.FromPath = t.Root();
    ASSERT_TRUE(e.Execute());
    EXPECT_EQ(e.DirectoryCount(), depth);
    EXPECT_EQ(e.FileCount(), depth);
    // Below the root and its slash, each level adds "d/", two bytes: 300 levels make 600, plus the
    // one slash.
    EXPECT_EQ(deepest, t.Root().size() + 1 + 2 * depth);
    EXPECT_LE(mostOpen, openBefore + zq::OpenFolderLimit);
    ExpectWalkOf(r.Log, t.Root());
}

TEST(EngineWalk, FewFreeDescriptorsStillReachEveryLevel) {
    // Fewer descriptors left than the walk keeps open at most: the folders
    // further up give theirs back instead of a sub-tree being passed over.
    constexpr int depth = 40;
    TempTree t;
    MakeChain(t, depth);
    // dup hands out the lowest free number. The limit is one above the highest number allowed, so
    // lowestFree + 4 leaves four numbers at most: with 5 free first, the limit is 9 and 5 to 8 can
    // be used. The duplicate is closed again at once, as it would take one of them.
    const int lowestFree = ::dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);

    const testsupport::DescriptorLimit limit(static_cast<rlim_t>(lowestFree + 4));
    ASSERT_TRUE(limit.Set());

    TzqSearchFiles e;
    e.FromPath = t.Root();
    ASSERT_TRUE(e.Execute());
    // A sub-tree passed over for want of a descriptor would lower both counts.
    EXPECT_EQ(e.DirectoryCount(), depth);
    EXPECT_EQ(e.FileCount(), depth);
}

TEST(EngineWalk, PathsLongerThanPathMaxAreWalked) {
    // 1,200 levels of nine-byte names: the deepest path is about 12,000 bytes,
    // three times what a path-based open accepts. Made and removed relative to
    // open folders, since no path reaches the bottom.
    constexpr int depth = 1200;
    const std::string name = "ebene____";
    TempTree t;
    {
        // fd moves down with the chain: make one folder, open it relative to its parent, close the
        // parent. No more than two of these descriptors are open at once, and no call gets a path
        // longer than one name.
        int fd = ::open(t.Root().c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(fd, 0);
        for (int level = 0; level < depth; ++level) {
            ASSERT_EQ(::mkdirat(fd, name.c_str(), 0700), 0);
            const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
            ::close(fd);
            ASSERT_GE(next, 0);
            fd = next;
        }
        // Five bytes are written so that the size read at the bottom can be told from an empty
        // file.
        const int file = ::openat(fd, "tief.txt", O_WRONLY | O_CREAT, 0600);
        ASSERT_EQ(::write(file, "12345", 5), 5);
        ::close(file);
        ::close(fd);
    }
    struct Collapse {
        // Pulls the chain up one level at a time until it is gone.
        std::string root, name;
        // Declared after the tree, so this runs before the tree's own destructor, also when an
        // assertion leaves the test early. Each turn moves name/name out to "t", removes the now
        // empty outer folder and gives "t" the old name. With 1200 levels that takes 1199 turns;
        // then name/name no longer exists, renameat fails, and the last folder goes with its file.
        // The paths used stay at most two names long.
        ~Collapse() {
            const int top = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
            const std::string inner = name + "/" + name;
            while (::renameat(top, inner.c_str(), top, "t") == 0) {
                ::unlinkat(top, name.c_str(), AT_REMOVEDIR);
                ::renameat(top, "t", top, name.c_str());
            }
            ::unlinkat(top, (name + "/tief.txt").c_str(), 0);
            ::unlinkat(top, name.c_str(), AT_REMOVEDIR);
            ::close(top);
        }
    } collapse{t.Root(), name};

    TzqSearchFiles e;
    std::string foundIn;
    // No file has this size, so a handler that was not called shows up in the last check.
    std::int64_t size = -1;
    e.OnValidateFile = [&](TzqCustomSearchFiles*, bool, bool, bool, bool&) {
        foundIn = e.CurrentDirectory();
        // The size has to be right here too, where a stat by full path would fail because the path
        // is too long.
        size = e.CurrentRec()->SearchRec().Size;
    };
    e.FromPath = t.Root();
    ASSERT_TRUE(e.Execute());
    EXPECT_EQ(e.DirectoryCount(), depth);
    EXPECT_EQ(e.FileCount(), 1);
    // Nine bytes and a slash per level: 1200 times 10 is 12,000, plus the root and its slash.
    EXPECT_EQ(foundIn.size(), t.Root().size() + 1 + (name.size() + 1) * depth);
    EXPECT_EQ(size, 5);
}

// --- verdicts and options ----------------------------------------------------

TEST(EngineVerdicts, FileMasksAttributesAndOptions) {
    TempTree t;
    t.Write("a.txt");
    t.Write("b.log");
    t.Write("c.TXT");
    t.Write("ro.txt");
    // Without any write permission the file counts as read-only; the pipe in the next line counts
    // as a system file. Together they give the attribute cases something to tell apart.
    ASSERT_EQ(chmod(t.Path("ro.txt").c_str(), 0444), 0);
    ASSERT_EQ(mkfifo(t.Path("pipe").c_str(), 0644), 0);

    struct Case {
        const char* what;
        std::vector<std::string> include, exclude;
        TOptions options;
        TzqFileAttributes attributes;
        // verdicts include, exclude, attributes per file, in name order
        const char* expected;
    };
    // The default lets each file here pass. The four values stand for archive, read-only, hidden
    // and system in this order, as the cases below show.
    const TzqFileAttributes any;
    // Masks ignore case, so "*.txt" takes c.TXT, and a line without wildcards need not equal the
    // whole name: "a" takes a.txt. An ignored include mask reads as 1 and an ignored exclude mask
    // as 0, the values that let a file through. With soOnlyDirs files are not reported at all, so
    // the string is empty.
    const Case cases[] = {
        {"no masks", {}, {}, {}, any, "a.txt=101 b.log=101 c.TXT=101 pipe=101 ro.txt=101"},
        {"include", {"*.txt"}, {}, {}, any, "a.txt=101 b.log=001 c.TXT=101 pipe=001 ro.txt=101"},
        {"include, any line",
         {"*.log", "a"},
         {},
         {},
         any,
         "a.txt=101 b.log=101 c.TXT=001 pipe=001 ro.txt=001"},
        {"exclude", {}, {"*.txt"}, {}, any, "a.txt=111 b.log=101 c.TXT=111 pipe=101 ro.txt=111"},
        {"empty exclude line matches all",
         {},
         {""},
         {},
         any,
         "a.txt=111 b.log=111 c.TXT=111 pipe=111 ro.txt=111"},
        {"empty include line matches all",
         {"*.doc", ""},
         {},
         {},
         any,
         "a.txt=101 b.log=101 c.TXT=101 pipe=101 ro.txt=101"},
        {"soIgnoreMaskInclude",
         {"*.doc"},
         {},
         {soIgnoreMaskInclude},
         any,
         "a.txt=101 b.log=101 c.TXT=101 pipe=101 ro.txt=101"},
        {"soIgnoreMaskExclude",
         {},
         {"*"},
         {soIgnoreMaskExclude},
         any,
         "a.txt=101 b.log=101 c.TXT=101 pipe=101 ro.txt=101"},
        {"archive no",
         {},
         {},
         {},
         {faNo, faBoth, faBoth, faBoth},
         "a.txt=100 b.log=100 c.TXT=100 pipe=101 ro.txt=100"},
        {"read-only yes",
         {},
         {},
         {},
         {faBoth, faYes, faBoth, faBoth},
         "a.txt=100 b.log=100 c.TXT=100 pipe=100 ro.txt=101"},
        {"system yes",
         {},
         {},
         {},
         {faBoth, faBoth, faBoth, faYes},
         "a.txt=100 b.log=100 c.TXT=100 pipe=101 ro.txt=100"},
        {"hidden no",
         {},
         {},
         {},
         {faBoth, faBoth, faNo, faBoth},
         "a.txt=101 b.log=101 c.TXT=101 pipe=101 ro.txt=101"},
        {"soIgnoreAttributes",
         {},
         {},
         {soIgnoreAttributes},
         {faNo, faNo, faYes, faYes},
         "a.txt=101 b.log=101 c.TXT=101 pipe=101 ro.txt=101"},
        {"soOnlyDirs", {}, {}, {soOnlyDirs}, any, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TzqSearchFiles e;
        Recorder r(e, t.Root());
        e.FromPath = t.Root();
        e.MaskInclude = c.include;
        e.MaskExclude = c.exclude;
        e.Options = c.options;
        e.FileAttributes = c.attributes;
        ASSERT_TRUE(e.Execute());

        std::string got;
        int accepted = 0;
        // The map is sorted by path, so the string comes out in name order whatever order the
        // folder was listed in.
        for (const auto& [path, verdicts] : r.Verdicts) {
            got += (got.empty() ? "" : " ") + path + "=" + verdicts;
            // All three have to fit: "111" is excluded, "001" not included and "100" has the wrong
            // attributes, and none of these is accepted.
            const bool accept = verdicts == "101";
            EXPECT_EQ(r.Accepted[path], accept) << path;
            accepted += accept;
        }
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(e.FileCount(), accepted);
    }
}

TEST(EngineVerdicts, FolderMasksAndOptions) {
    TempTree t;
    t.Write("src/c.txt");
    t.Write("src/util/d.txt");
    t.Write("lib/e.txt");
    t.Write("lib/x/f.txt");

    struct Case {
        const char* what;
        std::vector<std::string> include, exclude;
        TOptions options;
        bool subDirectories;
        // verdicts include, exclude per reported folder, in name order
        const char* expected;
    };
    const Case cases[] = {
        {"no masks", {}, {}, {}, true, "lib=10 lib/x=10 src=10 src/util=10"},
        {"include */src", {"*/src"}, {}, {}, true, "lib=00 src=10 src/util=00"},
        {"include */src*", {"*/src*"}, {}, {}, true, "lib=00 src=10 src/util=10"},
        {"include, any line", {"*/nothing", "*/lib"}, {}, {}, true, "lib=10 lib/x=00 src=00"},
        {"exclude", {}, {"*/lib"}, {}, true, "lib=11 src=10 src/util=10"},
        {"empty exclude line matches all", {}, {""}, {}, true, "lib=11 src=11"},
        {"soIgnoreDirectoryInclude",
         {"*/nothing"},
         {},
         {soIgnoreDirectoryInclude},
         true,
         "lib=10 lib/x=10 src=10 src/util=10"},
        {"soIgnoreDirectoryExclude",
         {},
         {"*"},
         {soIgnoreDirectoryExclude},
         true,
         "lib=10 lib/x=10 src=10 src/util=10"},
        {"soOnlyDirs leaves folders alone",
         {},
         {},
         {soOnlyDirs},
         true,
         "lib=10 lib/x=10 src=10 src/util=10"},
        {"no sub-folders", {"*/src"}, {}, {}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TzqSearchFiles e;
        Recorder r(e, t.Root());
        e.FromPath = t.Root();
        e.DirectoryInclude = c.include;
        e.DirectoryExclude = c.exclude;
        e.Options = c.options;
        e.SubDirectories = c.subDirectories;
        ASSERT_TRUE(e.Execute());

        std::string got;
        // Filled from the case and the verdicts, so that besides the verdict string the order of
        // events and the exits are checked as well.
        WalkShape shape;
        shape.Files = !c.options.contains(soOnlyDirs);
        shape.Folders = c.subDirectories;
        int accepted = 0;
        for (const auto& [path, verdicts] : r.Verdicts) {
            // File entries are in the same map with three digits; this test looks at folders only.
            if (verdicts.size() != 2)
                continue;
            got += (got.empty() ? "" : " ") + path + "=" + verdicts;
            const bool accept = verdicts == "10";
            EXPECT_EQ(r.Accepted[path], accept) << path;
            accepted += accept;
            // What was refused may have neither entries nor an exit event in the log.
            if (!accept)
                shape.NotEntered.insert(path);
        }
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(e.DirectoryCount(), accepted);
        ExpectWalkOf(r.Log, t.Root(), shape);
    }
}

TEST(EngineVerdicts, HandlerHasTheLastWord) {
    TempTree t;
    t.Write("keep/a.txt");
    t.Write("skip/b.txt");
    t.Write("c.txt");
    t.Write("d.log");
    TzqSearchFiles e;
    Recorder r(e, t.Root());
    e.FromPath = t.Root();
    e.MaskInclude = {"*.txt"};
    e.DirectoryExclude = {"*/keep"};
    // Turns around four verdicts: keep is excluded and d.log not included, yet both are let in;
    // skip and c.txt would pass by the masks and are refused.
    r.Act = [](const std::string& event, bool& accept) {
        if (event == "D:keep" || event == "F:d.log")
            accept = true;
        if (event == "D:skip" || event == "F:c.txt")
            accept = false;
    };
    ASSERT_TRUE(e.Execute());
    ExpectWalkOf(r.Log, t.Root(), {.NotEntered = {"skip"}});
    // The counts follow the handler's answer, not the masks: keep counts although it is excluded,
    // skip does not.
    EXPECT_EQ(e.DirectoryCount(), 1);
    EXPECT_EQ(e.FileCount(), 2); // keep/a.txt, d.log
}

// A descendant that holds the walk on one file for a second look.
class RepeatingSearch : public TzqSearchFiles {
public:
    std::string RepeatName;

protected:
    // Continue false makes the walk stay on the file. The first time RepeatName comes up, Continue
    // is false and Repeated becomes true; the second time Repeated makes Continue true. Without
    // that flag the walk would never get past the file.
    void DoFileAccepted(bool& Continue) override {
        Continue = !(CurrentFileName() == RepeatName && !Repeated);
        Repeated = Repeated || !Continue;
    }

private:
    bool Repeated = false;
};

TEST(EngineVerdicts, FileAcceptedWithoutContinueIsHandledAgain) {
    TempTree t;
    t.Write("a.txt");
    t.Write("b.txt");
    RepeatingSearch e;
    e.RepeatName = "a.txt";
    Recorder r(e, t.Root());
    e.FromPath = t.Root();
    ASSERT_TRUE(e.Execute());
    const auto first = std::find(r.Log.begin(), r.Log.end(), "F:a.txt");
    ASSERT_NE(first, r.Log.end());
    // The repeat has to follow at once, before any other entry.
    EXPECT_EQ(*std::next(first), "F:a.txt");
    EXPECT_EQ(std::count(r.Log.begin(), r.Log.end(), "F:a.txt"), 2);
    EXPECT_EQ(std::count(r.Log.begin(), r.Log.end(), "F:b.txt"), 1);
    // Each pass over a.txt counts: two for it and one for b.txt.
    EXPECT_EQ(e.FileCount(), 3);
}

// --- what a handler sees -----------------------------------------------------

TEST(EngineEvents, HandlersSeeTheEntryAndItsState) {
    TempTree t;
    t.Write("plain.txt", "hello");
    t.Write("ro.txt", "abc");
    ASSERT_EQ(chmod(t.Path("ro.txt").c_str(), 0444), 0);
    ASSERT_EQ(mkfifo(t.Path("pipe").c_str(), 0644), 0);
    t.Symlink("nowhere", "dangling");
    t.Symlink("plain.txt", "filelink");
    t.Write("sub/inner.txt");
    t.Symlink("sub", "dirlink");
    // Access and change time, with a part below the second so that a time cut to whole seconds
    // would be noticed. Set after the file is written, since writing changes it.
    const timespec times[2] = {{1700000000, 123456789}, {1700000000, 123456789}};
    ASSERT_EQ(utimensat(AT_FDCWD, t.Path("plain.txt").c_str(), times, 0), 0);

    struct Expect {
        std::uint32_t attr;
        std::int64_t size; // -1: not checked
    };
    // A link takes its attributes and size from what it points to, with faSymLinkBit added:
    // filelink has the 5 bytes of plain.txt. A dangling link has no target to ask and counts as a
    // system entry.
    const std::map<std::string, Expect> expected = {
        {"plain.txt", {faArchiveBit, 5}},
        {"ro.txt", {faArchiveBit | faReadOnlyBit, 3}},
        {"pipe", {faSystemBit, 0}},
        {"dangling", {faSystemBit | faSymLinkBit, -1}},
        {"filelink", {faArchiveBit | faSymLinkBit, 5}},
        {"sub", {faDirectoryBit, 0}},
        {"sub/inner.txt", {faArchiveBit, 0}},
        {"dirlink", {faDirectoryBit | faSymLinkBit, 0}},
    };

    for (const std::string& from : {t.Root(), t.Root() + "/"}) {
        SCOPED_TRACE(from);
        TzqSearchFiles e;
        Recorder r(e, t.Root());
        r.CollectRecs = true;
        std::string subDirectory;
        std::string exitName;
        // The recorder's handler is wrapped, not lost: inner is copied while the lambda is being
        // built, before the assignment replaces it. Passing accept on by reference keeps the
        // verdict in force.
        e.OnValidateDirectory = [&, inner = e.OnValidateDirectory](TzqCustomSearchFiles* s,
                                                                   std::string directory, bool i,
                                                                   bool x, bool& accept) {
            if (directory.ends_with("/sub"))
                subDirectory = directory;
            inner(s, directory, i, x, accept);
        };
        // Only sub is left, as dirlink is not entered, so exitName is set once per walk.
        r.Act = [&](const std::string& event, bool&) {
            if (event[0] != 'X')
                return;
            exitName = e.CurrentFileName();
            // At the exit the engine stands in the parent again, with the folder just left as its
            // current entry.
            EXPECT_EQ(e.CurrentDirectory(), t.Root() + "/");
            EXPECT_TRUE(e.CurrentRec()->SearchRec().Attr & faDirectoryBit);
        };
        e.FromPath = from;
        ASSERT_TRUE(e.Execute());
        ExpectWalkOf(r.Log, t.Root());

        EXPECT_EQ(subDirectory, t.Root() + "/sub");
        EXPECT_EQ(exitName, "sub");
        // Checked before the loop, because looking up a missing path with [] would add an empty
        // record instead of failing.
        ASSERT_EQ(r.Recs.size(), expected.size());
        for (const auto& [path, want] : expected) {
            SCOPED_TRACE(path);
            const TSearchRec& rec = r.Recs[path];
            EXPECT_EQ(rec.Name, BaseName(path));
            EXPECT_EQ(rec.Attr, want.attr);
            if (want.size >= 0) {
                EXPECT_EQ(rec.Size, want.size);
            }
        }
        EXPECT_EQ(r.Recs["plain.txt"].Time, (platform::TFileTime{1700000000, 123456789}));
    }
}

// --- pause, resume, abort ----------------------------------------------------

// Entry events of one undisturbed walk.
std::vector<std::string> EntryEvents(const std::string& root) {
    // Callers use positions in this list to predict later walks, which holds as long as the tree
    // stays unchanged and its folders are listed in the same order each time.
    TzqSearchFiles e;
    Recorder r(e, root);
    e.FromPath = root;
    EXPECT_TRUE(e.Execute());
    std::vector<std::string> out;
    std::copy_if(r.Log.begin(), r.Log.end(), std::back_inserter(out), IsEntryEvent);
    return out;
}

TEST(EngineControl, PauseAndResumeHandleEveryEntryOnce) {
    TempTree t;
    MakeMixedTree(t);
    const std::size_t entries = EntryEvents(t.Root()).size();
    ASSERT_GT(entries, 5u);

    // Pause at every entry in turn, and at every entry after each resume.
    for (std::size_t every : {std::size_t{1}, entries}) {
        // With every at 1 the walk is paused again and again from entry first on. With every equal
        // to the number of entries it is paused once, since n - first stays below it.
        for (std::size_t first = 0; first < entries; ++first) {
            SCOPED_TRACE(testing::Message() << "pause at entry " << first << " every " << every);
            TzqSearchFiles e;
            Recorder r(e, t.Root());
            std::size_t seen = 0;
            r.Act = [&](const std::string& event, bool&) {
                if (!IsEntryEvent(event))
                    return;
                // Counts on across resumes, so n is the place of the entry in the whole walk.
                const std::size_t n = seen++;
                if (n < first || (n - first) % every != 0)
                    return;
                // A request made at a folder is acted on only after the first entry inside, so
                // that entry arrives with the pause still open. Asking again would be refused.
                if (e.State() == ssPauseRequested) {
                    ExpectAllRefused(e); // the pause asked at the folder entry still pends
                    return;
                }
                EXPECT_TRUE(e.Pause());
                EXPECT_EQ(e.State(), ssPauseRequested);
                ExpectAllRefused(e);
            };
            e.FromPath = t.Root();
            ASSERT_TRUE(e.Execute());
            int pauses = 0;
            // Resume returns when the walk pauses again or ends, so each turn of the loop stands
            // for one pause.
            while (e.State() == ssPaused) {
                ++pauses;
                EXPECT_NE(e.CurrentRec(), nullptr);
                EXPECT_FALSE(e.Execute());
                EXPECT_FALSE(e.Pause());
                ASSERT_TRUE(e.Resume());
            }
            EXPECT_EQ(e.State(), ssIdle);
            EXPECT_EQ(pauses, std::count_if(r.Log.begin(), r.Log.end(),
                                            [](const auto& ev) { return ev[0] == 'P'; }));
            if (pauses == 0) {
                EXPECT_EQ(first, entries - 1) << "only a pause at the last entry is dropped";
            }
            // Without the pause and resume events the log must be that of a walk without pauses:
            // nothing lost, nothing twice.
            ExpectWalkOf(Without(r.Log, "PR"), t.Root());

            // OnResume sees what OnPause saw, and that entry is handled next.
            for (std::size_t i = 0; i < r.Log.size(); ++i) {
                if (r.Log[i][0] != 'P')
                    continue;
                const std::string path = PathOf(r.Log[i]);
                // After each P there must be its R and at least one more event.
                ASSERT_LT(i + 2, r.Log.size());
                EXPECT_EQ(r.Log[i + 1], "R:" + path);
                // a dot entry (".." too) is passed over without an event
                if (!BaseName(path).starts_with('.')) {
                    EXPECT_EQ(PathOf(r.Log[i + 2]), path) << r.Log[i + 2];
                }
            }
        }
    }
}

// A usual pause stops at the next entry. Here the handler asks RepeatEntryAfterPause, refuses the
// file, and the walk has to stop on that same file and offer it again.
TEST(EngineControl, AFileCutShortByAPauseIsHandledAgainAfterIt) {
    TempTree t;
    MakeMixedTree(t);
    const std::vector<std::string> all = EntryEvents(t.Root());
    std::vector<std::size_t> files;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i][0] == 'F')
            files.push_back(i);
    }
    ASSERT_GT(files.size(), 2u);

    // Cut short at every file in turn, the last one included.
    for (const std::size_t at : files) {
        SCOPED_TRACE(all[at]);
        TzqSearchFiles e;
        Recorder r(e, t.Root());
        std::size_t seen = 0;
        bool cut = false;
        r.Act = [&](const std::string& event, bool& accept) {
            if (!IsEntryEvent(event))
                return;
            // Without a pending pause the answer must be no, so a handler that merely refuses a
            // file does not get it twice.
            EXPECT_FALSE(e.RepeatEntryAfterPause()) << "no pause asked";
            if (seen++ != at || cut)
                return;
            cut = true;
            ASSERT_TRUE(e.Pause());
            EXPECT_TRUE(e.RepeatEntryAfterPause());
            accept = false;
        };
        e.FromPath = t.Root();
        ASSERT_TRUE(e.Execute());
        // Holds for the last file too: unlike a plain pause at the end of the walk, this one is
        // not dropped, since the file itself is still to be done.
        ASSERT_EQ(e.State(), ssPaused);
        EXPECT_EQ(e.CurrentDirectory() + e.CurrentFileName(), t.Root() + "/" + PathOf(all[at]));
        ASSERT_TRUE(e.Resume());
        EXPECT_EQ(e.State(), ssIdle);

        // The file once more right after the resume, and every other entry once.
        std::vector<std::string> entries;
        std::copy_if(r.Log.begin(), r.Log.end(), std::back_inserter(entries), IsEntryEvent);
        std::vector<std::string> expected = all;
        // Puts the same event in a second time right after the first: cut at 1, the list D, F1, F2
        // becomes D, F1, F1, F2.
        expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at) + 1, all[at]);
        EXPECT_EQ(entries, expected);
        const auto pause = std::find(r.Log.begin(), r.Log.end(), "P:" + PathOf(all[at]));
        ASSERT_NE(pause, r.Log.end()) << Dump(r.Log);
        ASSERT_LT(pause + 2, r.Log.end());
        // The order around the pause is F, P, R, F, all for the same file.
        EXPECT_EQ(*(pause - 1), all[at]);
        EXPECT_EQ(*(pause + 2), all[at]);
    }
}

TEST(EngineControl, AbortWhileRunningStopsAfterTheEntryInHand) {
    TempTree t;
    MakeMixedTree(t);
    const std::vector<std::string> all = EntryEvents(t.Root());

    for (std::size_t at = 0; at < all.size(); ++at) {
        SCOPED_TRACE(testing::Message() << "abort at entry " << at);
        TzqSearchFiles e;
        Recorder r(e, t.Root());
        std::size_t seen = 0;
        r.Act = [&](const std::string& event, bool&) {
            // The kind is tested first, so seen moves on for entry events only and stays in step
            // with the positions in all.
            if (IsEntryEvent(event) && seen++ == at) {
                EXPECT_TRUE(e.Abort());
                EXPECT_EQ(e.State(), ssAbortRequested);
                ExpectAllRefused(e);
            }
            if (event[0] == 'A') {
                EXPECT_NE(e.CurrentRec(), nullptr);
                ExpectAllRefused(e);
            }
        };
        e.FromPath = t.Root();
        // An aborted walk still returns true: the result says that the walk was started, and
        // Aborted() tells how it ended.
        ASSERT_TRUE(e.Execute());
        EXPECT_EQ(e.State(), ssIdle);
        EXPECT_TRUE(e.Aborted());

        std::vector<std::string> entries;
        std::copy_if(r.Log.begin(), r.Log.end(), std::back_inserter(entries), IsEntryEvent);
        // An abort asked at a folder entry is looked at after the first entry
        // of that folder, and so on down.
        ASSERT_GT(entries.size(), at);
        // What was handled must be the beginning of the undisturbed walk, with nothing skipped or
        // reordered.
        EXPECT_EQ(entries, std::vector<std::string>(all.begin(), all.begin() + entries.size()));
        // Entries after the abort are allowed only as a chain of first entries, each inside the
        // folder before it. An abort at src may still see src/util, and then the first entry of
        // util, but not a second one in either.
        for (std::size_t j = at + 1; j < entries.size(); ++j) {
            EXPECT_EQ(entries[j - 1][0], 'D');
            EXPECT_TRUE(PathOf(entries[j]).starts_with(PathOf(entries[j - 1]) + "/"));
        }
        ASSERT_GE(r.Log.size(), 2u);
        EXPECT_EQ(r.Log.back(), "T");
        // At the last entry the abort event is left open: whether it comes depends on dot entries
        // that may still follow in a listing.
        const bool last = at + 1 == all.size();
        const std::string& beforeTerminate = r.Log[r.Log.size() - 2];
        if (!last) {
            EXPECT_EQ(beforeTerminate[0], 'A') << Dump(r.Log);
        }
        EXPECT_LE(
            std::count_if(r.Log.begin(), r.Log.end(), [](const auto& ev) { return ev[0] == 'A'; }),
            1);
    }
}

TEST(EngineControl, AbortWhilePausedActsAtOnceThenExecuteStartsAfresh) {
    TempTree t;
    MakeMixedTree(t);
    TzqSearchFiles e;
    Recorder r(e, t.Root());
    std::size_t seen = 0;
    r.Act = [&](const std::string& event, bool&) {
        // Pauses at the third entry, whatever its kind. Eight more follow, so the request is not
        // at the end of the walk.
        if (IsEntryEvent(event) && ++seen == 3)
            e.Pause();
    };
    e.FromPath = t.Root();
    ASSERT_TRUE(e.Execute());
    ASSERT_EQ(e.State(), ssPaused);
    const std::string paused = e.CurrentDirectory() + e.CurrentFileName();
    // Marks where the events of the abort begin; the event before it is the P.
    const std::size_t before = r.Log.size();
    ASSERT_EQ(r.Log.back()[0], 'P');

    ASSERT_TRUE(e.Abort());
    EXPECT_EQ(e.State(), ssIdle);
    EXPECT_TRUE(e.Aborted());
    EXPECT_EQ(e.CurrentRec(), nullptr);
    const std::vector<std::string> tail(r.Log.begin() + before, r.Log.end());
    // The abort names the entry the pause stopped at, and no further entry is handled before the
    // end.
    EXPECT_EQ(tail, (std::vector<std::string>{"A:" + PathOf(r.Log[before - 1]), "T"}));
    EXPECT_FALSE(e.Pause()); // idle now: nothing to pause, resume or abort ...
    EXPECT_FALSE(e.Resume());
    EXPECT_FALSE(e.Abort());
    r.Act = nullptr;
    // Emptied so that the check sees the second walk alone.
    r.Log.clear();
    ASSERT_TRUE(e.Execute()); // ... but a fresh walk starts
    EXPECT_FALSE(e.Aborted());
    ExpectWalkOf(r.Log, t.Root());
    EXPECT_EQ(e.FileCount(), 6);
}

TEST(EngineControl, Refusals) {
    TempTree t;
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"})
        t.Write(name); // so that neither request falls on the last entry
    TzqSearchFiles e;
    Recorder r(e, t.Root());

    // idle
    EXPECT_FALSE(e.Pause());
    EXPECT_FALSE(e.Resume());
    EXPECT_FALSE(e.Abort());
    // A start path that names a file or nothing at all makes Execute return false without any
    // event, not even OnTerminate, as the empty log below shows.
    for (const std::string& from : {std::string(), t.Path("a.txt"), t.Path("missing")}) {
        e.FromPath = from;
        EXPECT_FALSE(e.Execute()) << from;
    }
    EXPECT_TRUE(r.Log.empty());

    // running, pause requested, paused, resume requested, abort requested
    std::vector<TSearchState> checked;
    r.Act = [&](const std::string& event, bool&) {
        switch (event[0]) {
        case 'F':
            // A file that comes while a request is pending is left out, so each branch below
            // starts from plain ssRunning.
            if (e.State() != ssRunning)
                return;
            EXPECT_FALSE(e.Execute());
            EXPECT_FALSE(e.Resume());
            // The first file asks for the pause, the first one after the resume for the abort.
            // Both are accepted only once per walk, so one walk passes through all the states.
            if (checked.empty()) {
                ASSERT_TRUE(e.Pause());
                ExpectAllRefused(e);
            } else {
                ASSERT_TRUE(e.Abort());
                ExpectAllRefused(e);
            }
            // The state is written as a constant, because the request just made has already
            // changed it.
            checked.push_back(ssRunning);
            break;
        case 'P':
        case 'R':
        case 'A':
            checked.push_back(e.State());
            ExpectAllRefused(e);
            break;
        }
    };
    e.FromPath = t.Root();
    ASSERT_TRUE(e.Execute());
    ASSERT_EQ(e.State(), ssPaused);
    EXPECT_FALSE(e.Execute());
    EXPECT_FALSE(e.Pause());
    ASSERT_TRUE(e.Resume());
    EXPECT_EQ(e.State(), ssIdle);
    // In order: the first file, OnPause, OnResume, the second file, OnAbort.
    EXPECT_EQ(checked, (std::vector<TSearchState>{ssRunning, ssPauseRequested, ssResumeRequested,
                                                  ssRunning, ssAbortRequested}));
}

// Creates a file or folder in the folder rel whose name the listing delivers
// last, and returns the name; empty when no such name was found.
std::string CreateListedLast(const TempTree& t, const std::string& rel, bool folder) {
    // Tries n0 to n99: creates the entry, lists the folder again and keeps the name if it came
    // last, otherwise removes it and goes on. The result is relative to the tree, with rel in
    // front, and rel must already exist.
    for (int n = 0; n < 100; ++n) {
        const std::string name = Join(rel, 'n' + std::to_string(n));
        folder ? t.Mkdir(name) : t.Write(name);
        platform::TDirectoryListing listing;
        if (platform::ListDirectory(t.Path(rel), listing) &&
            listing.Name(listing.Count() - 1) == BaseName(name))
            return name;
        fs::remove(t.Path(name));
    }
    return {};
}

TEST(EngineControl, RequestAtTheVeryLastEntryIsDropped) {
    // The two strings choose only the level of the file; the names on disk come from
    // CreateListedLast.
    for (const char* file : {"only", "sub/only"}) {
        for (bool pause : {true, false}) {
            SCOPED_TRACE(testing::Message() << file << (pause ? " pause" : " abort"));
            TempTree t;
            // The request is dropped only if no dot entry follows in a listing,
            // and the order of a listing is the file system's: pick names that
            // come last.
            std::string folder;
            if (std::string(file).starts_with("sub/")) {
                // The folder has to be last in the root as well as the file last in the folder, or
                // an entry of the root would follow and take up the request.
                folder = CreateListedLast(t, "", true);
                ASSERT_FALSE(folder.empty());
            }
            ASSERT_FALSE(CreateListedLast(t, folder, false).empty());

            TzqSearchFiles e;
            Recorder r(e, t.Root());
            r.Act = [&](const std::string& event, bool&) {
                if (event[0] == 'F') {
                    EXPECT_TRUE(pause ? e.Pause() : e.Abort());
                }
            };
            e.FromPath = t.Root();
            ASSERT_TRUE(e.Execute());
            EXPECT_EQ(e.State(), ssIdle);
            EXPECT_EQ(e.CurrentRec(), nullptr);
            // ExpectWalkOf accepts no P or A event, so it also shows that the dropped request left
            // no trace.
            ExpectWalkOf(r.Log, t.Root()); // no P, no A
        }
    }
}

TEST(EngineControl, DestroyingAPausedEngineReleasesItsFolders) {
    TempTree t;
    t.Write("a/b/c/file.txt");
    t.Write("a/b/c/other.txt");
    auto e = std::make_unique<TzqSearchFiles>();
    // Asks for a pause at the first file it meets. The second file is there so that this is not
    // the last entry, where the request would be dropped.
    e->OnValidateFile = [](TzqCustomSearchFiles* s, bool, bool, bool, bool&) { s->Pause(); };
    e->FromPath = t.Root();
    ASSERT_TRUE(e->Execute());
    ASSERT_EQ(e->State(), ssPaused);
    // Three folders below the start are being walked at this moment, which gives the destructor
    // something to release.
    EXPECT_EQ(e->CurrentDirectory(), t.Root() + "/a/b/c/");
    e.reset(); // a leak checker reports records left behind
}

// --- folders that cannot be listed -------------------------------------------

TEST(EngineFailures, SubFolderThatVanishedIsPassedOver) {
    TempTree t;
    t.Write("gone/x.txt");
    t.Write("stay/y.txt");
    TzqSearchFiles e;
    Recorder r(e, t.Root());
    // The folder disappears between its entry being reported and being opened, the moment when the
    // listing no longer matches the disk.
    r.Act = [&](const std::string& event, bool&) {
        if (event == "D:gone")
            fs::remove_all(t.Path("gone"));
    };
    e.FromPath = t.Root();
    ASSERT_TRUE(e.Execute());
    t.Mkdir("gone"); // so the walk can be compared with the disk
    ExpectWalkOf(r.Log, t.Root(), {.NotEntered = {"gone"}});
    // gone was accepted before it vanished, so it counts although nothing in it was walked.
    EXPECT_EQ(e.DirectoryCount(), 2);
}

TEST(EngineFailures, FolderChangedAfterItsListing) {
    // The test that opens a folder for entering must say what the state read
    // says, and only a folder that is still one is entered.
    struct Case {
        // Exists is the answer ExistsAsFolder has to give after the change, for both ways of
        // asking. Entered says whether sub/inner.txt is reached. They differ for the link, which
        // leads to a folder but is not walked.
        const char* Name;
        std::function<void(const TempTree&)> Change;
        bool Exists;
        bool Entered;
    };
    const Case cases[] = {
        {"unchanged", [](const TempTree&) {}, true, true},
        {"removed", [](const TempTree& t) { fs::remove_all(t.Path("sub")); }, false, false},
        {"now a file",
         [](const TempTree& t) {
             fs::remove_all(t.Path("sub"));
             t.Write("sub", "x");
         },
         false, false},
        // links followed for the test, but a link is never entered
        {"now a link to a folder",
         [](const TempTree& t) {
             fs::remove_all(t.Path("sub"));
             // The target has a dot name, so the walk passes over it. Its inner.txt could be
             // reached only through the link, under the path sub/inner.txt.
             t.Write(".ziel/inner.txt");
             t.Symlink(".ziel", "sub");
         },
         true, false},
    };
    for (const Case& c : cases) {
        for (const bool forEntering : {true, false}) {
            SCOPED_TRACE(std::string(c.Name) + (forEntering ? ", opened" : ", state read"));
            TempTree t;
            t.Write("sub/inner.txt");
            t.Write("top.txt");
            TzqSearchFiles e;
            std::optional<bool> exists;
            std::set<std::string> files;
            e.OnValidateDirectory = [&](TzqCustomSearchFiles*, std::string, bool, bool,
                                        bool& accept) {
                c.Change(t);
                // Asked after the change, so an answer taken from the earlier listing would be
                // wrong. The answer becomes the verdict; for the link the folder is thus accepted,
                // and the engine itself has to stay out.
                exists = e.CurrentRec()->ExistsAsFolder(forEntering);
                accept = *exists;
            };
            e.OnValidateFile = [&](TzqCustomSearchFiles*, bool, bool, bool, bool&) {
                files.insert(e.CurrentDirectory() + e.CurrentFileName());
            };
            e.FromPath = t.Root();
            ASSERT_TRUE(e.Execute());
            // exists is an optional, so a handler that was not called leaves it empty, which
            // equals neither true nor false and fails.
            EXPECT_EQ(exists, c.Exists);
            EXPECT_EQ(files.count(t.Path("sub/inner.txt")), c.Entered ? 1u : 0u);
            EXPECT_EQ(files.count(t.Path("top.txt")), 1u);
        }
    }
}

TEST(EngineFailures, FolderSwappedForALinkAboveTheWalkIsNeverEntered) {
    // Deep below P, P/c is moved away, so P cannot be found again through the
    // ".." of its child. With P still in place it is found again as itself,
    // down from the start folder, and the rest of its listing is walked; with
    // P swapped for a link, the rest counts as gone and nothing of the link's
    // target is reached.
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "P swapped for a link" : "only P/c moved");
        const testsupport::SwapTree t;
        TzqSearchFiles e;
        std::vector<std::string> files;
        e.OnValidateDirectory = [&](TzqCustomSearchFiles*, std::string directory, bool, bool,
                                    bool&) {
            EXPECT_EQ(directory.find("outside"), std::string::npos) << directory;
        };
        e.OnValidateFile = [&](TzqCustomSearchFiles*, bool, bool, bool, bool&) {
            const std::string name = e.CurrentFileName();
            files.push_back(e.CurrentDirectory() + name);
            // The change is made from the handler of the deep file, while the walk stands far
            // below P and still has to come back to it.
            if (name == testsupport::SwapTree::DeepName)
                t.Swap(link);
        };
        e.FromPath = t.Root();
        ASSERT_TRUE(e.Execute());
        const auto count = [&](const std::string& path) {
            return std::count(files.begin(), files.end(), path);
        };
        for (const std::string& f : files)
            EXPECT_EQ(BaseName(f) == "outside.txt", false) << f;
        // z.txt lies beside P. It must be reached once in both cases: trouble with P does not end
        // the walk of the start folder.
        EXPECT_EQ(count(t.Root() + "/z.txt"), 1);
        std::size_t insideP = 0;
        // Counts how many of the folders in P had their inside.txt reported, by its path through
        // P.
        for (const std::string& folder : t.Folders())
            insideP += static_cast<std::size_t>(count(t.Root() + "/P/" + folder + "/inside.txt"));
        if (link)
            EXPECT_LT(insideP, t.Folders().size());
        else
            EXPECT_EQ(insideP, t.Folders().size());
    }
}

TEST(EngineFailures, FoldersWithoutReadPermission) {
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    TempTree t;
    t.Write("locked/x.txt");
    t.Write("open/y.txt");
    t.Write("z.txt");
    // Gives the permissions back before the tree is removed. It is declared after the tree, so it
    // is destroyed first, also when an assertion ends the test early.
    struct Unlock {
        std::string path;
        ~Unlock() { chmod(path.c_str(), 0755); }
    } unlock{t.Path("locked")};
    ASSERT_EQ(chmod(t.Path("locked").c_str(), 0), 0);

    {
        SCOPED_TRACE("sub-folder");
        TzqSearchFiles e;
        Recorder r(e, t.Root());
        e.FromPath = t.Root();
        ASSERT_TRUE(e.Execute());
        ExpectWalkOf(r.Log, t.Root(), {.NotEntered = {"locked"}});
        // Both folders count: locked was accepted, and that it could not be listed afterwards does
        // not change this.
        EXPECT_EQ(e.DirectoryCount(), 2);
    }
    {
        SCOPED_TRACE("start folder");
        TzqSearchFiles e;
        Recorder r(e, t.Path("locked"));
        e.FromPath = t.Path("locked");
        // Differs from a start folder that is missing, which Execute refuses: this one exists, so
        // the walk starts, finds nothing and ends with its T.
        ASSERT_TRUE(e.Execute());
        EXPECT_EQ(r.Log, std::vector<std::string>{"T"});
        EXPECT_EQ(e.State(), ssIdle);
        EXPECT_EQ(e.DirectoryCount(), 0);
    }
}

// --- handlers that throw -----------------------------------------------------

struct HandlerError : std::runtime_error {
    // A type of its own, so that EXPECT_THROW accepts this exception and no other runtime_error.
    HandlerError() : std::runtime_error("handler failed") {}
};

TEST(EngineFailures, HandlerExceptionLeavesTheWalkAndCanBeAbortedOrResumed) {
    TempTree t;
    t.Write("a.txt");
    t.Write("s/b.txt");
    t.Write("s/t/c.txt");
    t.Write("z.txt");

    struct Site {
        const char* what;
        const char* throwAt; ///< event whose handler throws, once
        bool pauseFirst;     ///< pause at the first entry; Resume is the call that throws
        const char* request; ///< "pause" or "abort" at the first entry, or ""
        TSearchState after;  ///< state once the exception is out
        const char* current; ///< CurrentDirectory + CurrentFileName then, "" unchecked
        bool resumable;      ///< whether the walk is later resumed rather than aborted
        std::set<std::string> notEntered;
    };
    // The exception must leave the walk paused at the entry in hand, save for OnTerminate, where
    // the walk is over already. A folder whose handler threw never got its verdict, so s is not
    // entered after a resume.
    const Site sites[] = {
        {"file handler", "F:s/b.txt", false, "", ssPaused, "s/b.txt", true, {}},
        {"folder handler", "D:s", false, "", ssPaused, "s", true, {"s"}},
        {"exit handler", "X:s/t", false, "", ssPaused, "s/t", true, {}},
        {"pause handler", "P", false, "pause", ssPaused, "", true, {}},
        {"resume handler", "R", true, "pause", ssPaused, "", true, {}},
        {"abort handler", "A", false, "abort", ssPaused, "", false, {}},
        {"terminate handler", "T", false, "", ssIdle, "", false, {}},
    };

    for (const Site& site : sites) {
        for (bool viaAbort : {true, false}) {
            if (!viaAbort && !site.resumable)
                continue;
            SCOPED_TRACE(testing::Message() << site.what << (viaAbort ? ", aborted" : ", resumed"));
            TzqSearchFiles e;
            Recorder r(e, t.Root());
            bool thrown = false;
            bool requested = false;
            r.Act = [&](const std::string& event, bool&) {
                // The request is made once, at the first entry. Sites with an empty request skip
                // this.
                if (IsEntryEvent(event) && !requested && *site.request) {
                    requested = true;
                    EXPECT_TRUE(std::string(site.request) == "pause" ? e.Pause() : e.Abort());
                }
                const std::string throwAt = site.throwAt;
                // A single letter stands for the first event of that kind, whatever its path;
                // anything longer has to match the whole event, as "F:s/b.txt" does.
                const bool here = throwAt.size() == 1 ? event[0] == throwAt[0] : event == throwAt;
                if (here && !thrown) {
                    // Set before the throw, so that the Abort, Resume or Execute that follows can
                    // run the same handlers to the end.
                    thrown = true;
                    throw HandlerError();
                }
            };
            e.FromPath = t.Root();
            const auto run = [&] {
                // For the resume handler Execute returns normally at the pause, and the exception
                // comes out of Resume. In the other cases it leaves Execute itself.
                if (e.Execute() && site.pauseFirst && e.State() == ssPaused)
                    e.Resume();
            };
            EXPECT_THROW(run(), HandlerError);
            ASSERT_TRUE(thrown);
            ASSERT_EQ(e.State(), site.after);
            if (*site.current) {
                EXPECT_EQ(e.CurrentDirectory() + e.CurrentFileName(), t.Path(site.current));
            }
            if (site.after == ssIdle) {
                EXPECT_EQ(e.CurrentRec(), nullptr);
                EXPECT_FALSE(e.Abort());
            } else {
                EXPECT_NE(e.CurrentRec(), nullptr);
                EXPECT_FALSE(e.Execute()); // refused until the walk is ended
                EXPECT_FALSE(e.Pause());
            }

            if (site.after == ssPaused && viaAbort) {
                const std::size_t before = r.Log.size();
                ASSERT_TRUE(e.Abort());
                EXPECT_EQ(e.State(), ssIdle);
                EXPECT_EQ(e.CurrentRec(), nullptr);
                // Ending the walk adds the abort and the terminate event and nothing else. For the
                // abort handler it is the second A, the first having thrown.
                const std::vector<std::string> tail(r.Log.begin() + before, r.Log.end());
                ASSERT_EQ(tail.size(), 2u) << Dump(r.Log);
                EXPECT_EQ(tail[0][0], 'A');
                EXPECT_EQ(tail[1], "T");
            }
            // Resume goes on behind the entry whose handler threw. Its event was logged before the
            // exception, so it is still in the log once.
            if (!viaAbort) {
                ASSERT_TRUE(e.Resume());
                EXPECT_EQ(e.State(), ssIdle);
                // Every entry once; the one whose handler threw is not handled again.
                ExpectWalkOf(Without(r.Log, "PRA"), t.Root(), {.NotEntered = site.notEntered});
            }

            // Whichever way the first walk ended, the engine has to be as good as new: a full
            // walk, s included, and a file count that starts again at zero.
            r.Act = nullptr;
            r.Log.clear();
            ASSERT_TRUE(e.Execute());
            EXPECT_FALSE(e.Aborted());
            ExpectWalkOf(r.Log, t.Root());
            EXPECT_EQ(e.FileCount(), 4);
        }
    }
}

} // namespace
