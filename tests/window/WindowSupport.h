// The real window for tests: shown offscreen, its dialogs answered by the test.
#pragma once

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>
#include <memory>

class IDialogs;
class TForm1;

namespace testsupport {

/// Makes the window with dialogs answering its questions and shows it; false
/// when it never got exposed.
bool ShowWindow(std::unique_ptr<TForm1>& form, IDialogs& dialogs);

/// Closes the window, lets go of the dialogs and of any test clock, and hands
/// out what its closing left queued, so the next test starts clean.
void CloseWindow(std::unique_ptr<TForm1>& form);

/// The window over a settings file of the test's making in the settings
/// folder; the file is removed before and after each test.
class SettingsFileTest : public ::testing::Test {
protected:
    ~SettingsFileTest() override;
    void SetUp() override;
    void TearDown() override;

    void WriteSettings(const QByteArray& bytes);
    QByteArray ReadSettings() const;
    /// Makes and shows the window, which reads the settings file as it starts.
    TForm1& Open();

    QString path;
    std::unique_ptr<TForm1> form;
};

} // namespace testsupport
