// SPDX-License-Identifier: GPL-3.0-or-later
// The window's folder argument on the real window offscreen: paths and file
// URLs that become the start folder, bad arguments that change nothing, and
// how the argument meets the settings file.
#include "app/StartFolder.h"
#include "app/Unit1.h"
#include "tests/TestSupport.h"
#include "tests/window/WindowSupport.h"
#include "widgets/StatusBar.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

/// Dialogs that never show.
using NoDialogs = testsupport::FakeDialogs;

/// Makes another folder the working folder for its lifetime.
class WorkingFolder {
public:
    // Saved is initialised before the body runs, so it holds the folder that was current before
    // the switch. The working folder belongs to the whole process, so everything run during this
    // object's lifetime sees the change.
    explicit WorkingFolder(const QString& folder) : Saved(QDir::currentPath()) {
        QDir::setCurrent(folder);
    }
    ~WorkingFolder() { QDir::setCurrent(Saved); }
    // A copy would carry the same Saved and set the working folder a second time when destroyed.
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    QString Saved;
};

TEST(StartFolderArgument, PathsAndFileUrlsBecomeTheStartFolderBadOnesChangeNothing) {
    testsupport::TempTree tree;
    tree.Mkdir("Ordner mit Leerzeichen/tief");
    tree.Mkdir("-strich");
    tree.Write("datei.txt", "x");
    tree.Symlink(tree.Path("Ordner mit Leerzeichen"), "verweis");
    const QString root = QString::fromStdString(tree.Root());
    const QString folder = root + "/Ordner mit Leerzeichen";
    // This path is expected to name no existing folder: the check on Button2 below counts on the
    // button staying disabled while the field holds it.
    const QString before = QStringLiteral("/aus/den/Einstellungen");
    const QString idle = QStringLiteral("Abgebrochen");

    NoDialogs dialogs;
    std::unique_ptr<TForm1> form;
    ASSERT_TRUE(testsupport::ShowWindow(form, dialogs));
    // Declared after tree, so it is destroyed first and the process is back in its former folder
    // before tree goes.
    const WorkingFolder cwd(root);

    struct Case {
        const char* what;
        QStringList args;
        QString edit1; // expected start folder
        // Expected text of status panel 0: idle where the argument is accepted or absent,
        // otherwise the message that rejects it.
        QString panel0;
    };
    // The link points to a sibling inside root, so "verweis/.." leads to root whether the dots are
    // removed from the text or followed through the link. "-strich" exists as a folder and appears
    // twice: after "--" it is a folder name, alone it is an unknown option.
    const Case cases[] = {
        {"no argument", {}, before, idle},
        {"absolute path", {folder}, folder, idle},
        {"path with dots and a trailing slash",
         {root + "/verweis/../Ordner mit Leerzeichen/"},
         folder,
         idle},
        {"relative to the working folder", {"Ordner mit Leerzeichen/tief"}, folder + "/tief", idle},
        {"a link to a folder stays the link", {root + "/verweis"}, root + "/verweis", idle},
        {"file URL", {QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded)}, folder, idle},
        {"file URL of localhost",
         {"file://localhost" + QUrl::toPercentEncoding(folder, "/")},
         folder,
         idle},
        {"after --, a name that starts with a dash", {"--", "-strich"}, root + "/-strich", idle},
        {"missing folder",
         {root + "/fehlt"},
         before,
         "Startordner nicht gefunden: " + root + "/fehlt"},
        {"a file", {"datei.txt"}, before, "Startordner ist kein Ordner: " + root + "/datei.txt"},
        {"file URL of another host",
         {"file://rechner/tmp"},
         before,
         "Kein lokaler Ordner: file://rechner/tmp"},
        {"another scheme",
         {"smb://rechner/freigabe"},
         before,
         "Kein lokaler Ordner: smb://rechner/freigabe"},
        {"an option", {"-strich"}, before, "Unbekannte Option: -strich"},
        {"an empty argument", {""}, before, "Leeres Argument: kein Startordner angegeben"},
        {"two folders",
         {folder, root},
         before,
         "Zu viele Argumente: nur ein Startordner kann angegeben werden"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both values are reset for each case, so a folder or message left by the case before
        // cannot pass for this one's result.
        form->Edit1->setText(before);
        form->StatusBar1->SetPanelText(0, idle);
        ApplyStartArguments(*form, c.args);
        EXPECT_EQ(form->Edit1->text(), c.edit1);
        EXPECT_EQ(form->StatusBar1->PanelText(0), c.panel0);
        // An accepted argument replaces the text with an existing folder, which enables the
        // button; a rejected one leaves the text at before.
        EXPECT_EQ(form->Button2->isEnabled(), c.edit1 != before) << "the start button follows";
    }
    testsupport::CloseWindow(form);
}

using StartFolderSettings = testsupport::SettingsFileTest;

TEST_F(StartFolderSettings, TheArgumentWinsForThisRunAndCloseStoresWhatTheUserHas) {
    testsupport::TempTree tree;
    tree.Mkdir("gespeichert");
    tree.Mkdir("argument");
    const QString stored = QString::fromStdString(tree.Path("gespeichert"));
    const QString given = QString::fromStdString(tree.Path("argument"));
    WriteSettings("Edit1=" + stored.toUtf8() + "\r\n");

    TForm1& bad = Open();
    ASSERT_EQ(bad.Edit1->text(), stored);
    // Only "argument" itself was created, so "fehlt" below it is missing.
    ApplyStartArguments(bad, {given + "/fehlt"});
    EXPECT_EQ(bad.Edit1->text(), stored) << "a bad argument keeps the stored folder";
    EXPECT_TRUE(bad.Button2->isEnabled());
    ASSERT_TRUE(bad.close());
    // The line ends on both sides make the match cover a whole line, so a longer path starting
    // with the stored one would not count.
    EXPECT_TRUE(ReadSettings().contains("\r\nEdit1=" + stored.toUtf8() + "\r\n"));

    // The settings file still names the stored folder here, so given can only come from the
    // argument.
    TForm1& good = Open();
    ApplyStartArguments(good, {given});
    EXPECT_EQ(good.Edit1->text(), given);
    EXPECT_TRUE(good.Button2->isEnabled());
    ASSERT_TRUE(good.close());
    // Close writes the field's text whatever its source, so the argument replaces the stored
    // folder in the file.
    EXPECT_TRUE(ReadSettings().contains("\r\nEdit1=" + given.toUtf8() + "\r\n"))
        << "the folder the window had at close";
}

} // namespace
