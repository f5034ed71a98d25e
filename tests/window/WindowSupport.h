// SPDX-License-Identifier: GPL-3.0-or-later
// The real window for tests: shown offscreen, its dialogs answered by the test.
#pragma once

#include "app/Dialogs.h"
#include "saved/Criteria.h"

#include <QByteArray>
#include <QChar>
#include <QDateTime>
#include <QString>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TForm1;

namespace testsupport {

/// Dialogs that answer from what the test set and count what was asked.
class FakeDialogs : public IDialogs {
public:
    std::optional<QString> SelectDirectory(QWidget*, const TSelectDirectoryDialog&) override;
    std::optional<QString> OpenFile(QWidget*, const TFileDialog& dialog) override;
    std::optional<QString> SaveFile(QWidget*, const TFileDialog& dialog) override;
    bool ConfirmYesNo(QWidget*, const QString& caption, const QString& text) override;

    /// The folder picker's answer; throws instead when throwOnShow is set.
    std::optional<QString> folder;
    bool throwOnShow = false;
    int shown = 0; ///< folder pickers shown
    /// The file dialogs' answers, the title of the last one, and how many.
    std::optional<QString> open;
    std::optional<QString> saveAs;
    QString lastTitle;
    int fileAsks = 0;
    /// The yes/no question's answer, what it asked last, and how often;
    /// whileAsking runs while the question is open.
    bool answer = false;
    QString caption, text;
    int asked = 0;
    std::function<void()> whileAsking;
};

/// The criteria of a test table's case, for the window's ShowCriteria: the
/// case names them memo1 to memo4 (each memo's text, one mask a line),
/// subFolders, showFolders, mode, date1, date2, text and caseSensitive;
/// folder is the start folder.
template <class Case> saved::TCriteria CriteriaOf(const Case& c, const QString& folder) {
    saved::TCriteria criteria;
    criteria.Folder = folder;
    criteria.SubFolders = c.subFolders;
    criteria.ShowFolders = c.showFolders;
    criteria.DateMode = c.mode;
    criteria.Date1 = c.date1;
    criteria.Date2 = c.date2;
    criteria.Text = c.text;
    criteria.CaseSensitive = c.caseSensitive;
    criteria.Masks = {c.memo1.split(QLatin1Char('\n')), c.memo2.split(QLatin1Char('\n')),
                      c.memo3.split(QLatin1Char('\n')), c.memo4.split(QLatin1Char('\n'))};
    return criteria;
}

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
