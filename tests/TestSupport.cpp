// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/TestSupport.h"

#include <QDateTime>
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
#include <unistd.h>

namespace testsupport {

TempTree::TempTree() {
    if (!Dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

TempTree::~TempTree() {
    // Removed by bytes first: QTemporaryDir goes by QString and leaves names
    // that are no UTF-8. Links are removed, never followed.
    std::error_code ignored;
    std::filesystem::remove_all(root(), ignored);
}

std::string TempTree::root() const {
    return Dir.path().toStdString();
}

std::string TempTree::path(const std::string& rel) const {
    return root() + "/" + rel;
}

void TempTree::mkdir(const std::string& rel) const {
    std::filesystem::create_directories(path(rel));
}

void TempTree::write(const std::string& rel, const std::string& content) const {
    const std::filesystem::path p = path(rel);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + p.string());
}

void TempTree::symlink(const std::string& target, const std::string& rel) const {
    if (::symlink(target.c_str(), path(rel).c_str()) != 0)
        throw std::runtime_error("cannot create link " + rel);
}

SwapTree::SwapTree(int Depth) {
    std::string chain = "P/c";
    for (int level = 1; level < Depth; ++level)
        chain += "/d";
    Tree.write(chain + "/" + DeepName, "x");
    Tree.write("z.txt", "x");
    const auto add = [this](const std::string& name) {
        Tree.write("P/" + name + "/inside.txt", "x");
        Outside.write(name + "/outside.txt", "x");
        FFolders.push_back(name);
    };
    for (const char* name : {"bin", "etc", "usr"})
        add(name);
    // What the swap is about is the part of P's listing after c.
    for (int extra = 0; extra < 64; ++extra) {
        bool afterC = false;
        bool seenC = false;
        if (DIR* dir = ::opendir(Tree.path("P").c_str())) {
            while (const dirent* entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                afterC = afterC || (seenC && name != "." && name != "..");
                seenC = seenC || name == "c";
            }
            ::closedir(dir);
        }
        if (afterC)
            break;
        add("x" + std::to_string(extra));
    }
}

void SwapTree::Swap(bool Link) const {
    if (std::rename(Tree.path("P/c").c_str(), Tree.path("c-moved").c_str()) != 0)
        throw std::runtime_error("cannot move P/c");
    if (!Link)
        return;
    if (std::rename(Tree.path("P").c_str(), Tree.path("P-old").c_str()) != 0)
        throw std::runtime_error("cannot move P");
    Tree.symlink(Outside.root(), "P");
}

std::int64_t BytesRead() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::int64_t value = 0;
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
    low.rlim_cur = limit;
    lowered = ::setrlimit(RLIMIT_NOFILE, &low) == 0;
}

DescriptorLimit::~DescriptorLimit() {
    if (lowered)
        ::setrlimit(RLIMIT_NOFILE, &saved);
}

int OpenDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

platform::FileTime Utc(int y, int mo, int d, int h, int mi, int s, int ns) {
    const QDateTime t(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
    return {t.toSecsSinceEpoch(), ns};
}

void SetZone(const char* zone) {
    ::setenv("TZ", zone, 1);
    ::tzset();
}

ZoneScope::ZoneScope(const char* zone) {
    if (const char* previous = std::getenv("TZ")) {
        old = previous;
        hadOld = true;
    }
    SetZone(zone);
}

ZoneScope::~ZoneScope() {
    if (hadOld)
        SetZone(old.c_str());
    else {
        ::unsetenv("TZ");
        ::tzset();
    }
}

} // namespace testsupport
