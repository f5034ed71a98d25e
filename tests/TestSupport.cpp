// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

// Throws rather than recording a test failure, because every path the other methods build starts
// from this folder.
TempTree::TempTree() {
    if (!Dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

TempTree::~TempTree() {
    // Removed by bytes first: QTemporaryDir goes by QString and leaves names
    // that are no UTF-8. Links are removed, never followed.
    std::error_code ignored;
    // The overload with an error code reports a failed removal without throwing, which would end
    // the program from inside a destructor.
    std::filesystem::remove_all(Root(), ignored);
}

std::string TempTree::Root() const {
    return Dir.path().toStdString();
}

std::string TempTree::Path(const std::string& rel) const {
    return Root() + "/" + rel;
}

void TempTree::Mkdir(const std::string& rel) const {
    std::filesystem::create_directories(Path(rel));
}

void TempTree::Write(const std::string& rel, const std::string& content) const {
    const std::filesystem::path p = Path(rel);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << content;
    // A failed open leaves the stream in a failed state that the write does not clear, so this one
    // test covers both.
    if (!out)
        throw std::runtime_error("cannot write " + p.string());
}

// The target is not checked and may be missing; a relative one is resolved from the link's own
// folder. Unlike Write, this creates no parent folders.
void TempTree::Symlink(const std::string& target, const std::string& rel) const {
    if (::symlink(target.c_str(), Path(rel).c_str()) != 0)
        throw std::runtime_error("cannot create link " + rel);
}

SwapTree::SwapTree(int Depth) {
    // The folder c counts as the first level, so Depth 20 gives c and 19 times d. That is more
    // than OpenFolderLimit (16), so P is no longer among the innermost open folders at the end of
    // the chain.
    std::string chain = "P/c";
    for (int level = 1; level < Depth; ++level)
        chain += "/d";
    Tree.Write(chain + "/" + DeepName, "x");
    Tree.Write("z.txt", "x");
    // Both sides get the same folder names but different file names, so a reported inside.txt or
    // outside.txt tells which side a walk entered.
    const auto add = [this](const std::string& name) {
        Tree.Write("P/" + name + "/inside.txt", "x");
        Outside.Write(name + "/outside.txt", "x");
        FFolders.push_back(name);
    };
    for (const char* name : {"bin", "etc", "usr"})
        add(name);
    // What the swap is about is the part of P's listing after c.
    for (int extra = 0; extra < 64; ++extra) {
        // The order of a listing is the file system's choice, so it is read back after each
        // addition; at most 64 folders are added.
        bool afterC = false;
        bool seenC = false;
        if (DIR* dir = ::opendir(Tree.Path("P").c_str())) {
            while (const dirent* entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                // Tested before seenC is updated, so that c does not count as an entry after
                // itself.
                afterC = afterC || (seenC && name != "." && name != "..");
                seenC = seenC || name == "c";
            }
            ::closedir(dir);
        }
        if (afterC)
            break;
        add('x' + std::to_string(extra));
    }
}

void SwapTree::Swap(bool Link) const {
    // c moves first, while P/c still names it. Afterwards ".." of c leads to the start folder
    // instead of P, although a descriptor open on c stays valid.
    if (std::rename(Tree.Path("P/c").c_str(), Tree.Path("c-moved").c_str()) != 0)
        throw std::runtime_error("cannot move P/c");
    if (!Link)
        return;
    if (std::rename(Tree.Path("P").c_str(), Tree.Path("P-old").c_str()) != 0)
        throw std::runtime_error("cannot move P");
    // From here on the path P/bin leads to the outside folder of that name, while the real one is
    // under P-old.
    Tree.Symlink(Outside.Root(), "P");
}

std::int64_t BytesRead() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::int64_t value = 0;
    // Each line is a key and a number; the key keeps its colon, as extraction stops only at white
    // space.
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    ADD_FAILURE() << "no read count in /proc/self/io";
    return 0;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// With a newline as end, "a\n\nb\n" gives "a", "" and "b", and an empty text gives no parts.
// "a\nb" fails the test and returns only "a".
std::vector<std::string> Split(const std::string& text, char end) {
    std::vector<std::string> parts;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t at = text.find(end, begin);
        EXPECT_NE(at, std::string::npos) << "the output ends in the middle of a row";
        if (at == std::string::npos)
            break;
        parts.push_back(text.substr(begin, at - begin));
        begin = at + 1;
    }
    return parts;
}

std::vector<std::string> Sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

DescriptorLimit::DescriptorLimit(rlim_t limit) {
    if (::getrlimit(RLIMIT_NOFILE, &saved) != 0)
        return;
    rlimit low = saved;
    // Only the soft limit changes. The hard limit stays, so the destructor can raise the soft one
    // again without privileges.
    low.rlim_cur = limit;
    lowered = ::setrlimit(RLIMIT_NOFILE, &low) == 0;
}

DescriptorLimit::~DescriptorLimit() {
    if (lowered)
        ::setrlimit(RLIMIT_NOFILE, &saved);
}

int OpenDescriptors() {
    int count = 0;
    // Reading the folder takes a descriptor that is itself listed, so the count is one higher than
    // without the call; compare two counts rather than relying on one.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

platform::TFileTime Utc(int y, int mo, int d, int h, int mi, int s, int ns) {
    // The nanoseconds bypass QDateTime, which resolves no finer than milliseconds.
    const QDateTime t(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
    return {t.toSecsSinceEpoch(), ns};
}

void SetZone(const char* zone) {
    ::setenv("TZ", zone, 1);
    ::tzset();
}

ZoneScope::ZoneScope(const char* zone) {
    if (const char* previous = std::getenv("TZ")) {
        // Copied before SetZone runs, since setenv may invalidate the pointer from getenv.
        old = previous;
        hadOld = true;
    }
    SetZone(zone);
}

ZoneScope::~ZoneScope() {
    // An empty TZ is not the same as an unset one, hence the flag instead of a test for an empty
    // string.
    if (hadOld)
        SetZone(old.c_str());
    else {
        ::unsetenv("TZ");
        ::tzset();
    }
}

// The instant depends on the process's time zone, so SetZone or ZoneScope must come first.
QDateTime Local(int y, int mo, int d, int h, int mi) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime);
}

void SetMTime(const std::string& path, const QDateTime& local) {
    timespec times[2];
    // Sets the access time as well. Dates before 1970 give negative seconds, as for old.txt in
    // CliTree.
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(local.toSecsSinceEpoch());
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

namespace {

// Takes over fd and closes it even when the open fails, so a descent holds one descriptor at a
// time. The caller owns the result; a -1 makes the next calls on it fail too.
int EnterFolder(int fd, const std::string& name) {
    const int sub = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    EXPECT_GE(sub, 0) << name;
    return sub;
}

void WriteAt(int fd, const std::string& name, const std::string& content) {
    const int f = ::openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    // ASSERT leaves only this function; the caller goes on and still owns fd.
    ASSERT_GE(f, 0) << name;
    EXPECT_EQ(::write(f, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ::close(f);
}

/// Removes name below the folder fd and everything in it, relative to
/// descriptors, so that a tree deeper than the path limit goes too.
void RemoveAt(int fd, const std::string& name) {
    // O_NOFOLLOW makes a link fail to open, so it is unlinked itself below and its target stays
    // untouched.
    const int sub = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub >= 0) {
        // On success the stream owns sub, and closedir closes it; only the failure branch closes
        // it directly.
        if (DIR* dir = ::fdopendir(sub)) {
            // The names are collected first, so that removals do not disturb the running listing.
            // Each level keeps its folder open during the recursion: at the bottom of a default
            // chain that is 26 (chain, 24 levels, leer), so a lowered descriptor limit must be
            // lifted before.
            std::vector<std::string> names;
            while (const dirent* e = ::readdir(dir)) {
                const std::string n = e->d_name;
                if (n != "." && n != "..")
                    names.push_back(n);
            }
            for (const std::string& n : names)
                RemoveAt(::dirfd(dir), n);
            ::closedir(dir);
        } else {
            ::close(sub);
        }
        ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
    } else {
        ::unlinkat(fd, name.c_str(), 0);
    }
}

} // namespace

DeepChain::DeepChain(const std::string& root, int levels, std::size_t nameLength)
    : Root(root), Levels(levels), Name(nameLength, 'd') {
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Kept only as text for Bottom; the folders are made relative to fd.
    std::string path = root + "/chain";
    EXPECT_EQ(::mkdirat(fd, "chain", 0755), 0);
    fd = EnterFolder(fd, "chain");
    // Level 0 is chain itself, so f0.txt lies there and f1.txt one folder further down.
    for (int level = 0; level < Levels; ++level) {
        WriteAt(fd, 'f' + std::to_string(level) + ".txt", level % 2 ? "nadel" : "heu");
        EXPECT_EQ(::mkdirat(fd, Name.c_str(), 0755), 0);
        fd = EnterFolder(fd, Name);
        path += "/" + Name;
    }
    WriteAt(fd, "unten.txt", "nadel");
    EXPECT_EQ(::mkdirat(fd, "leer", 0755), 0);
    ::close(fd);
    Bottom = path;
    // The defaults add 24 * (200 + 1) = 4824 bytes, beyond Linux's PATH_MAX of 4096. Smaller
    // arguments can fail here.
    EXPECT_GT(Bottom.size(), static_cast<std::size_t>(PATH_MAX));
}

// The root must still exist now, so a DeepChain has to be declared after the TempTree it lives in.
DeepChain::~DeepChain() {
    const int fd = ::open(Root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    RemoveAt(fd, "chain");
    ::close(fd);
}

// Repeats the constructor's naming and must change with it. With the defaults it returns 25 files,
// or 13 with a text: the 12 odd levels and unten.txt.
std::vector<std::string> DeepChain::Files(bool withText) const {
    std::vector<std::string> files;
    std::string path = Root + "/chain";
    for (int level = 0; level < Levels; ++level) {
        if (!withText || level % 2)
            files.push_back(path + "/f" + std::to_string(level) + ".txt");
        path += "/" + Name;
    }
    files.push_back(Bottom + "/unten.txt");
    std::sort(files.begin(), files.end());
    return files;
}

// home must outlive the QApplication, since the variables set here point into it.
void PrepareTestRun(const QTemporaryDir& home) {
    // Qt aborts without a display, and gtest_discover_tests runs the binaries
    // too, so the platform defaults to offscreen; the offscreen platform's
    // default screen would squeeze windows.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    // A plain "offscreen" gets the screen file too; any other named platform is left as it is.
    if ((platform.isEmpty() || platform == "offscreen") && home.isValid()) {
        QFile config(home.path() + "/screens.json");
        if (config.open(QIODevice::WriteOnly))
            config.write(R"({"screens":[{"name":"screen","x":0,"y":0,"width":1920,)"
                         R"("height":1200,"logicalDpi":96}]})");
        config.close();
        qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.fileName()).toLocal8Bit());
    } else if (platform.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (home.isValid()) {
        qputenv("HOME", home.path().toLocal8Bit());
        // Set explicitly, because inherited XDG variables would take precedence over the new HOME.
        qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
        qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toLocal8Bit());
        qputenv("XDG_CACHE_HOME", (home.path() + "/.cache").toLocal8Bit());
    }
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // A test that needs another locale sets QLocale's default itself.
    if (qEnvironmentVariableIsEmpty("DATEISUCHE_TEST_KEEP_LOCALE")) {
        // LC_ALL overrides every other LC_ variable. Programs started by the tests inherit it, so
        // the companion writes German formats too.
        qputenv("LC_ALL", "de_DE.UTF-8");
        qputenv("LANG", "de_DE.UTF-8");
    }
}

} // namespace testsupport
