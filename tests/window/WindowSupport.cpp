// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/window/WindowSupport.h"

#include "app/Dialogs.h"
#include "app/Pump.h"
#include "app/Unit1.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "results/Delete.h"

#include <QFile>
#include <QTest>
#include <algorithm>
#include <climits>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

std::optional<QString> FakeDialogs::SelectDirectory(QWidget*, const TSelectDirectoryDialog&) {
    ++shown;
    if (throwOnShow)
        throw std::runtime_error("Ordner kann nicht gelesen werden");
    return folder;
}

std::optional<QString> FakeDialogs::OpenFile(QWidget*, const TFileDialog& dialog) {
    ++fileAsks;
    lastTitle = dialog.Title;
    return open;
}

std::optional<QString> FakeDialogs::SaveFile(QWidget*, const TFileDialog& dialog) {
    ++fileAsks;
    lastTitle = dialog.Title;
    return saveAs;
}

bool FakeDialogs::ConfirmYesNo(QWidget*, const QString& question, const QString& message) {
    ++asked;
    caption = question;
    text = message;
    if (whileAsking)
        whileAsking();
    return answer;
}

bool ShowWindow(std::unique_ptr<TForm1>& form, IDialogs& dialogs) {
    IDialogs::setInstance(&dialogs);
    form = std::make_unique<TForm1>();
    form->show();
    return QTest::qWaitForWindowExposed(form.get());
}

void CloseWindow(std::unique_ptr<TForm1>& form) {
    form.reset();
    IDialogs::setInstance(nullptr);
    platform::Clock::setInstance(nullptr);
    app::ProcessMessagesNow();
}

SettingsFileTest::~SettingsFileTest() = default;

void SettingsFileTest::SetUp() {
    path = platform::ConfigFolder() + "/dateisuche.ini";
    QFile::remove(path);
}

void SettingsFileTest::TearDown() {
    form.reset();
    QFile::remove(path);
}

void SettingsFileTest::WriteSettings(const QByteArray& bytes) {
    ASSERT_TRUE(platform::MakeFolder(platform::ConfigFolder()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray SettingsFileTest::ReadSettings() const {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TForm1& SettingsFileTest::Open() {
    form = std::make_unique<TForm1>();
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    return *form;
}

QDateTime Local(int y, int mo, int d, int h, int mi) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime);
}

void SetMTime(const std::string& path, const QDateTime& local) {
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(local.toSecsSinceEpoch());
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

namespace {

int EnterFolder(int fd, const std::string& name) {
    const int sub = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    EXPECT_GE(sub, 0) << name;
    return sub;
}

void WriteAt(int fd, const std::string& name, const std::string& content) {
    const int f = ::openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(f, 0) << name;
    EXPECT_EQ(::write(f, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ::close(f);
}

} // namespace

DeepChain::DeepChain(const std::string& root, int levels, std::size_t nameLength)
    : Root(root), Levels(levels), Name(nameLength, 'd') {
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string path = root + "/chain";
    EXPECT_EQ(::mkdirat(fd, "chain", 0755), 0);
    fd = EnterFolder(fd, "chain");
    for (int level = 0; level < Levels; ++level) {
        WriteAt(fd, "f" + std::to_string(level) + ".txt", level % 2 ? "nadel" : "heu");
        EXPECT_EQ(::mkdirat(fd, Name.c_str(), 0755), 0);
        fd = EnterFolder(fd, Name);
        path += "/" + Name;
    }
    WriteAt(fd, "unten.txt", "nadel");
    EXPECT_EQ(::mkdirat(fd, "leer", 0755), 0);
    ::close(fd);
    Bottom = path;
    EXPECT_GT(Bottom.size(), static_cast<std::size_t>(PATH_MAX));
}

DeepChain::~DeepChain() {
    results::DeleteFolderTree(Root + "/chain", {});
}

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

} // namespace testsupport
