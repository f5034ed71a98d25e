// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers shared by the tests: temporary folder trees and small file tools.
#pragma once

#include "platform/Clock.h"
#include "platform/FileSystem.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace testsupport {

/// A temporary folder that is removed again, with helpers to fill it.
class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;
    /// The folder's path, without a trailing "/".
    std::string Root() const;
    /// path below the root, joined with "/".
    std::string Path(const std::string& rel) const;
    /// Creates a folder (and its parents) below the root.
    void Mkdir(const std::string& rel) const;
    /// Creates a file (and its folders) below the root with the given content.
    void Write(const std::string& rel, const std::string& content = {}) const;
    /// Creates a symbolic link at rel pointing to target (taken as it stands).
    void Symlink(const std::string& target, const std::string& rel) const;

private:
    QTemporaryDir Dir;
};

/// A clock that moves 20 ms on at every reading, so that every pump of a long
/// command really processes events. It starts where the system's clock
/// stands, by which the last pump was timed.
class RunningClock : public platform::TClock {
public:
    std::int64_t MonotonicMs() const override { return now += 20; }
    mutable std::int64_t now = platform::TClock::Instance().MonotonicMs() + 1000;
};

/// A start folder whose sub-folder P is swapped while a walk is deep below it.
/// P holds folders named like those of "/" (bin, etc, usr, and more until
/// one of them comes after c in P's listing), each with a file inside.txt,
/// and a chain c/d/d/... Depth levels deep ending in deep.txt, deep enough
/// that the walk no longer holds P open when it reaches the end. Swap() moves
/// P/c beside P, then (with Link) P aside and puts a link in its place to a
/// folder outside the start folder that holds folders of the same names, each
/// with a file outside.txt.
class SwapTree {
public:
    explicit SwapTree(int Depth = 20);
    /// The start folder.
    std::string Root() const { return Tree.Root(); }
    /// The file at the end of the chain; the walk is below P while it is in hand.
    static constexpr const char* DeepName = "deep.txt";
    /// The swap, done from a handler of the walk while deep.txt is in hand.
    void Swap(bool Link) const;
    /// The folders of P besides c.
    const std::vector<std::string>& Folders() const { return FFolders; }

private:
    TempTree Tree;
    TempTree Outside;
    std::vector<std::string> FFolders;
};

/// Lowers the limit of open descriptors for its lifetime.
class DescriptorLimit {
public:
    explicit DescriptorLimit(rlim_t limit);
    ~DescriptorLimit();
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;
    bool Set() const { return lowered; }

private:
    rlimit saved{};
    bool lowered = false;
};

/// How many descriptors the process holds open now.
int OpenDescriptors();

/// Bytes this process has read so far, by every thread, sparse holes
/// included.
std::int64_t BytesRead();

/// A file's bytes; empty when it cannot be read.
std::string ReadAll(const std::string& path);

/// Output split into the parts that end with end; a last part without it
/// fails the test (a row cut in two).
std::vector<std::string> Split(const std::string& text, char end);

/// The lines in order, for output whose order is the system's.
std::vector<std::string> Sorted(std::vector<std::string> lines);

/// A file time from a UTC calendar date and time of day.
platform::TFileTime Utc(int y, int mo, int d, int h, int mi, int s, int ns = 0);

/// Central European time with its daylight-saving rule, without tzdata.
constexpr const char* BerlinZone = "CET-1CEST,M3.5.0,M10.5.0/3";

/// Sets the process's time zone (TZ) for the rest of the run.
void SetZone(const char* zone);

/// Sets the time zone for its lifetime and restores the previous one after.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone);
    ~ZoneScope();
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;

private:
    std::string old;
    bool hadOld = false;
};

/// A local date and time of day, as the window's date filter reads days.
QDateTime Local(int y, int mo, int d, int h = 12, int mi = 0);

/// Sets the time of last change of path (links followed).
void SetMTime(const std::string& path, const QDateTime& local);

/// A chain of folders below root/chain whose lower end lies beyond the
/// system's path limit, made and removed relative to descriptors as no path
/// reaches it. Each level holds one file, "nadel" on the odd levels and "heu"
/// on the even ones; the lowest also "unten.txt" ("nadel") and a folder.
class DeepChain {
public:
    explicit DeepChain(const std::string& root, int levels = 24, std::size_t nameLength = 200);
    ~DeepChain();
    DeepChain(const DeepChain&) = delete;
    DeepChain& operator=(const DeepChain&) = delete;

    /// The rows of the files whose content passes, sorted; all files without
    /// a text.
    std::vector<std::string> Files(bool withText) const;

    std::string Root, Bottom;
    int Levels;
    std::string Name; ///< every level's folder name
};

/// Settles the environment of a test program before its QApplication: the
/// offscreen platform with one screen of a desktop's size (unless the run
/// names another platform), home in a fresh folder so that no settings file or
/// documents folder of the user is read or written, no session bus, and German
/// regional formats unless DATEISUCHE_TEST_KEEP_LOCALE is set.
void PrepareTestRun(const QTemporaryDir& home);

} // namespace testsupport
