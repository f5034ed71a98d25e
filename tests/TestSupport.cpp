#include "tests/TestSupport.h"

#include <QDateTime>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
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
