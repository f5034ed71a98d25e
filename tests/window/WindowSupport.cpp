// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/window/WindowSupport.h"

#include "app/Dialogs.h"
#include "app/Pump.h"
#include "app/Unit1.h"
#include "platform/Clock.h"
#include "platform/Paths.h"

#include <QFile>
#include <QTest>
#include <algorithm>
#include <stdexcept>

#include <unistd.h>

namespace testsupport {

// Counts the call before it may throw, so a picker that fails still shows up in shown.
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

// Records the question before whileAsking runs, so the hook can already look at caption and text.
// The answer is read after the hook, which may therefore still change it.
bool FakeDialogs::ConfirmYesNo(QWidget*, const QString& question, const QString& message) {
    ++asked;
    caption = question;
    text = message;
    if (whileAsking)
        whileAsking();
    return answer;
}

// The dialogs are set before the window is made, so a question asked during its construction
// reaches them too. They must outlive the window.
bool ShowWindow(std::unique_ptr<TForm1>& form, IDialogs& dialogs) {
    IDialogs::SetInstance(&dialogs);
    form = std::make_unique<TForm1>();
    form->show();
    return QTest::qWaitForWindowExposed(form.get());
}

// The window goes first, while the dialogs and the clock are still in place for its destructor.
// Messages are handed out last, to catch what the destruction queued.
void CloseWindow(std::unique_ptr<TForm1>& form) {
    form.reset();
    IDialogs::SetInstance(nullptr);
    platform::TClock::SetInstance(nullptr);
    app::ProcessMessagesNow();
}

SettingsFileTest::~SettingsFileTest() = default;

void SettingsFileTest::SetUp() {
    path = platform::ConfigFolder() + "/dateisuche.ini";
    QFile::remove(path);
}

void SettingsFileTest::TearDown() {
    // Destroyed before the file is removed, so that nothing the window writes on its way out stays
    // behind.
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
    // EXPECT, because ASSERT returns without a value and cannot stand in a function that returns a
    // reference.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    return *form;
}

} // namespace testsupport
