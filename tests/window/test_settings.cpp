// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file, written and restored on the real window offscreen with
// the temporary home folder that the test main sets up.
#include "app/Unit1.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "results/ImageList.h"
#include "tests/TestSupport.h"
#include "tests/window/WindowSupport.h"
#include "widgets/PreviewPane.h"
#include "widgets/StatusBar.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <cerrno>
#include <new>
#include <stdexcept>

namespace {

using SettingsTest = testsupport::SettingsFileTest;

// Each Open() builds the window from the settings file and each close() writes it, so the test
// runs three rounds: f stores, g restores and hides the preview, h restores the hidden state. The
// values are chosen to differ from the defaults, so a setting that was never stored can't pass by
// chance.
TEST_F(SettingsTest, WhatIsStoredComesBack) {
    TForm1& f = Open();
    EXPECT_EQ(Unit1::SettingsFile, path);
    f.resize(1100, 800);
    f.move(40, 30);
    f.Edit1->setText(QDir::tempPath());
    f.CheckBox1->setChecked(false);
    f.CheckBox3->setChecked(true);
    f.ComboBox1->setCurrentIndex(4);
    // The sizes add up to 1095, 5 less than the window's width. QSplitter shares out any larger
    // difference between the panes in proportion, which would move the first one away from the 500
    // expected below.
    f.PairSplitter1->setSizes({500, 1100 - 505});
    f.DateTimePicker1->setDate(QDate(1999, 1, 2));
    f.DateTimePicker2->setDate(QDate(2041, 5, 6));
    f.ListView1->setColumnWidth(1, 77);
    // The folder part of this file name is what gets stored, as OpenDir=/home/x/suchen/. The save
    // dialog's folder below is stored as it stands.
    f.OpenDialog1.FileName = QStringLiteral("/home/x/suchen/alt.search");
    f.SaveDialog1.InitialDir = QStringLiteral("/home/x/ablage/");
    // The blanks at both ends are trimmed before writing, while the umlauts and the ß go out as
    // UTF-8.
    f.Edit2->setText(QStringLiteral("  Grüße "));
    f.CheckBox2->setChecked(true);
    f.CheckBox4->setChecked(true);
    f.MenuItem8->setChecked(true);
    // The blanks around the last mask are kept, unlike those of the search pattern: a mask line is
    // stored exactly as typed.
    f.Memo2->setPlainText(QStringLiteral("*.bak\n\n  *.tmp "));
    f.PreviewSplitter1->setSizes({330, 400});
    // Read back rather than assumed to be 330, because the splitter fits the requested sizes to
    // the height it really has.
    const int listHeight = f.PreviewSplitter1->sizes().value(0);
    f.PreviewPane1->ContextBox()->setValue(5);
    ASSERT_TRUE(f.close());

    const QByteArray written = ReadSettings();
    // Order and line ends are both part of the check: the position comes first, then the size, and
    // each line ends in CR LF. move(40, 30) takes x before y, so it becomes Left=40 and Top=30.
    EXPECT_TRUE(written.startsWith("Top=30\r\nLeft=40\r\nWidth=1100\r\nHeight=800\r\nLastdir=" +
                                   QDir::tempPath().toUtf8() + "\r\nEdit1="))
        << written.left(120).toStdString();
    // Each entry begins and ends with a line break, so a key can't match as the tail of a longer
    // one. True is written as -1 and false as 0; CheckBox5 was left alone and gives WholeWord=0.
    for (const std::string& line : std::vector<std::string>{
             "\r\nsplpos=500\r\n", "\r\nZeit1=02.01.1999\r\n", "\r\ncol2=77\r\n",
             "\r\nOpenDir=/home/x/suchen/\r\n", "\r\nSaveDir=/home/x/ablage/\r\n",
             "\r\nSearchPattern=Grüße\r\nCaseSens=-1\r\nRegEx=-1\r\nWholeWord=0\r\n",
             // a blank line is no mask, and is not written
             "\r\nMemo2_count=2\r\nMemo2_0=*.bak\r\nMemo2_1=  *.tmp \r\n",
             "\r\nNamesort=-1\r\nPreview=-1\r\nprevpos=" + std::to_string(listHeight) +
                 "\r\nprevctx=5\r\n"})
        EXPECT_TRUE(written.contains(line.c_str())) << line;
    // An empty memo still writes its count, and that line closes the file.
    EXPECT_TRUE(written.endsWith("Memo4_count=0\r\n"));

    TForm1& g = Open();
    EXPECT_EQ(g.pos(), QPoint(40, 30));
    EXPECT_EQ(g.size(), QSize(1100, 800));
    EXPECT_EQ(g.Edit1->text(), QDir::tempPath());
    EXPECT_EQ(g.SelectDirectoryDialog1.InitialDir, QDir::tempPath());
    // The button is enabled because the restored folder exists; a folder that doesn't exist leaves
    // it disabled.
    EXPECT_TRUE(g.Button2->isEnabled());
    EXPECT_FALSE(g.CheckBox1->isChecked());
    EXPECT_TRUE(g.CheckBox3->isChecked());
    EXPECT_EQ(g.ComboBox1->currentIndex(), 4);
    // The restored choice at index 4 needs both dates, so both pickers are enabled. Index 1
    // enables just the first.
    EXPECT_TRUE(g.DateTimePicker1->isEnabled());
    EXPECT_TRUE(g.DateTimePicker2->isEnabled());
    EXPECT_EQ(g.PairSplitter1->sizes().value(0), 500);
    EXPECT_EQ(g.DateTimePicker1->date(), QDate(1999, 1, 2));
    EXPECT_EQ(g.DateTimePicker2->date(), QDate(2041, 5, 6));
    EXPECT_EQ(g.ListView1->columnWidth(1), 77);
    EXPECT_EQ(g.OpenDialog1.InitialDir, QStringLiteral("/home/x/suchen/"));
    EXPECT_EQ(g.SaveDialog1.InitialDir, QStringLiteral("/home/x/ablage/"));
    EXPECT_EQ(g.Edit2->text(), QStringLiteral("Grüße"));
    EXPECT_TRUE(g.CheckBox2->isChecked());
    EXPECT_TRUE(g.CheckBox4->isChecked());
    EXPECT_FALSE(g.CheckBox5->isChecked());
    EXPECT_TRUE(g.MenuItem8->isChecked());
    // The sort order lives in a global as well as in the menu item, and restoring has to set both.
    EXPECT_TRUE(Unit1::NameSort);
    EXPECT_FALSE(g.MenuItem8->icon().isNull());
    EXPECT_EQ(g.Memo2->toPlainText(), QStringLiteral("*.bak\n  *.tmp "));
    EXPECT_TRUE(g.PreviewPane1->isVisible());
    EXPECT_EQ(g.PreviewSplitter1->sizes().value(0), listHeight);
    EXPECT_EQ(g.PreviewPane1->ContextBox()->value(), 5);

    // A hidden pane stays hidden and keeps the place it had.
    g.MenuItem10->trigger();
    // The stored position must be the last one used while the pane was visible. The size of a
    // hidden pane would lose it.
    ASSERT_TRUE(g.close());
    EXPECT_TRUE(ReadSettings().contains(
        "\r\nPreview=0\r\nprevpos=" + QByteArray::number(listHeight) + "\r\n"));
    TForm1& h = Open();
    EXPECT_FALSE(h.PreviewPane1->isVisible());
    EXPECT_FALSE(h.MenuItem10->isChecked());
    // Showing the pane again has to apply the position that was read while it was still hidden.
    h.MenuItem10->trigger();
    EXPECT_EQ(h.PreviewSplitter1->sizes().value(0), listHeight);
}

// One key is enough to make this an existing file, so every other setting falls back to the
// default for a missing key. These defaults aren't the designed state: the size is 1047 by 699
// here, but 1223 by 860 when the file can't be read at all.
TEST_F(SettingsTest, MissingKeysTakeTheirDefaults) {
    WriteSettings("Top=10\r\n");
    TForm1& f = Open();
    EXPECT_EQ(f.pos(), QPoint(581, 10));
    EXPECT_EQ(f.size(), QSize(1047, 699));
    EXPECT_EQ(f.PairSplitter1->sizes().value(0), 592);
    EXPECT_EQ(f.ListView1->columnWidth(0), 300);
    EXPECT_EQ(f.ListView1->columnWidth(1), 100);
    EXPECT_EQ(f.ListView1->columnWidth(2), 150);
    EXPECT_EQ(f.DateTimePicker1->date(), QDate::currentDate());
    EXPECT_FALSE(f.CheckBox1->isChecked()) << "a missing boolean is false when the file exists";
    EXPECT_FALSE(f.MenuItem8->isChecked());
    EXPECT_TRUE(f.MenuItem8->icon().isNull()) << "the mark has been set once: no image unchecked";
    EXPECT_TRUE(f.PreviewPane1->isVisible()) << "a file without the key shows the preview";
    // The list takes three fifths of the restored height, not of the designed one.
    const int total = f.PreviewSplitter1->height();
    // The tolerance covers the splitter's handle and rounding: at a height of 600 the target is
    // 360, and 352 to 368 would pass.
    EXPECT_NEAR(f.PreviewSplitter1->sizes().value(0), total * 3 / 5, 8);
    EXPECT_TRUE(f.MenuItem10->isChecked());
    EXPECT_EQ(f.PreviewPane1->ContextBox()->value(), 2);
}

// Fixes how forgiving the reader is: byte order mark, case of keys, repeated keys, line ends, gaps
// in numbered lists and values that don't parse.
TEST_F(SettingsTest, ValueSpellingsAndReadingRules) {
    struct Case {
        const char* value;
        bool checked;
    };
    // "yes" is the counter-example: an unknown spelling counts as false and isn't reported.
    for (const Case& c : std::initializer_list<Case>{
             {"True", true}, {"true", true}, {"1", true}, {"-1", true}, {"yes", false}}) {
        // The byte order mark must not become part of the first key. The second line repeats the
        // key in lower case with the value 0, so "True" can win only if keys ignore case and the
        // first occurrence counts.
        WriteSettings(QByteArray("\xEF\xBB\xBFUNTERORDNER=") + c.value + "\nunterordner=0\n");
        EXPECT_EQ(Open().CheckBox1->isChecked(), c.checked) << c.value;
        form.reset();
    }

    // Lines end in a lone CR here. Memo1 claims five lines but has only numbers 0 and 3, and Memo3
    // claims 999999999 but has one: the lines that are there are taken, in order, and the gaps
    // leave no blank lines.
    WriteSettings("TOP=20\rLeft =900\rZeit=1\rZeit1=03/27/2023\r"
                  "Memo1_count=5\rMemo1_0=*.txt\rMemo1_3=*.md\r"
                  "Memo3_count=999999999\rMemo3_0=*/src\r"
                  "Edit1=/gibt/es/nicht\rSearchPattern=  abc  \r");
    TForm1& f = Open();
    EXPECT_EQ(f.y(), 20);
    EXPECT_EQ(f.x(), 581) << "a blank before = makes another key";
    EXPECT_EQ(f.ComboBox1->currentIndex(), 1);
    EXPECT_TRUE(f.DateTimePicker1->isEnabled());
    EXPECT_FALSE(f.DateTimePicker2->isEnabled());
    EXPECT_EQ(f.DateTimePicker1->date(), QDate::currentDate()) << "another regional format";
    EXPECT_EQ(f.Memo1->toPlainText(), QStringLiteral("*.txt\n*.md"));
    EXPECT_EQ(f.Memo3->toPlainText(), QStringLiteral("*/src"));
    // A folder that doesn't exist is still shown, so the user can correct it; only the button is
    // held back.
    EXPECT_EQ(f.Edit1->text(), QStringLiteral("/gibt/es/nicht"));
    EXPECT_FALSE(f.Button2->isEnabled());
    EXPECT_EQ(f.Edit2->text(), QStringLiteral("abc"));
}

// Feeds negative, huge and non-numeric values. The window must end up reachable and no larger than
// the screen, whatever the file says.
TEST_F(SettingsTest, GarbageNeverHidesTheWindow) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const char* lines : {"Left=-100000\nTop=-50000\nWidth=-5\nHeight=0\n",
                              "Left=99999999\nTop=5\nWidth=99999999\nHeight=99999999\n",
                              "Left=abc\nTop=\nWidth=1e9\nsplpos=-7\ncol1=-3\ncol2=2147483647\n"}) {
        SCOPED_TRACE(lines);
        WriteSettings(lines);
        TForm1& f = Open();
        // A point 50 pixels right of and 10 below the frame's corner has to be on the screen, so
        // there is some of the top edge left to grab.
        EXPECT_TRUE(screen.contains(f.frameGeometry().topLeft() + QPoint(50, 10)));
        EXPECT_LE(f.width(), screen.width());
        EXPECT_LE(f.height(), screen.height());
        EXPECT_GE(f.width(), 320);
        EXPECT_GE(f.ListView1->columnWidth(0), 0);
        // Column keys count from 1 and columns from 0, so this is col2. In the last case it is the
        // largest 32-bit integer and must be cut down.
        EXPECT_LE(f.ListView1->columnWidth(1), 10000);
        form.reset();
    }
}

TEST_F(SettingsTest, AnUnwritableSettingsFileStillClosesTheWindow) {
    TForm1& f = Open();
    // Set after Open(), which chooses the path itself and would overwrite an earlier value. The
    // folder doesn't exist, so the write on closing fails.
    Unit1::SettingsFile = QStringLiteral("/nicht/vorhanden/dateisuche.ini");
    EXPECT_TRUE(f.close());
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(Unit1::IconCacheFreed) << "the close went on after the failed write";
}

TEST_F(SettingsTest, WithoutAUsableSettingsFolderTheProgramRunsWithoutSettings) {
    const QByteArray home = qgetenv("HOME");
    const QString blocker = QDir::tempPath() + "/dateisuche-home-is-a-file";
    // The temporary QFile creates an empty file and closes it at the end of the statement. No
    // folder can be made beneath a regular file, so creating the settings folder has to fail.
    QFile(blocker).open(QIODevice::WriteOnly);
    qputenv("HOME", blocker.toLocal8Bit());
    const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
    // HOME alone wouldn't do, since XDG_CONFIG_HOME takes precedence when it is set.
    qputenv("XDG_CONFIG_HOME", (blocker + "/.config").toLocal8Bit());

    // From here to the restoring lines the checks are EXPECT, not ASSERT: an early return would
    // leave the changed variables to the tests that follow.
    TForm1& f = Open();
    EXPECT_EQ(f.StatusBar1->PanelText(0), QStringLiteral("Abgebrochen")) << "nothing to report";
    EXPECT_TRUE(f.close());
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(Unit1::IconCacheFreed) << "the close went on after the failed write";

    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", xdg);
    QFile::remove(blocker);
}

// A splitter position that leaves either pane too narrow to use, and column
// widths of nothing, are brought into range.
TEST_F(SettingsTest, RestoredLayoutIsBroughtIntoRange) {
    // The first three leave the left pane too narrow, the last three the right one, in a window
    // 1047 wide.
    for (const char* splitter : {"0", "1", "-50", "1036", "1041", "99999"}) {
        SCOPED_TRACE(splitter);
        WriteSettings(QByteArray("Width=1047\r\nsplpos=") + splitter +
                      "\r\ncol1=0\r\ncol2=1\r\ncol3=-1\r\n");
        TForm1& f = Open();
        EXPECT_GE(f.PairSplitterSide1->width(), 100);
        // The right pane holds every control the layout rule does not size.
        QWidget* pane = f.PairSplitterSide2;
        // Each control has to end inside the pane; one that reaches past the right edge would be
        // cut off.
        for (QWidget* w :
             {static_cast<QWidget*>(f.Button2), static_cast<QWidget*>(f.Button4),
              static_cast<QWidget*>(f.DateTimePicker2), static_cast<QWidget*>(f.CheckBox2),
              static_cast<QWidget*>(f.CheckBox4), static_cast<QWidget*>(f.CheckBox5)})
            EXPECT_LE(w->x() + w->width(), pane->width()) << w->objectName().toStdString();
        const int least = f.ListView1->header()->minimumSectionSize();
        // Without this, a minimum of 0 would let the width checks below pass for a column that
        // can't be seen.
        EXPECT_GT(least, 0);
        EXPECT_GE(f.ListView1->columnWidth(0), least);
        EXPECT_GE(f.ListView1->columnWidth(1), least);
        // The two bad widths are treated differently: 0 and 1 are raised to the minimum, while -1
        // counts as no value.
        EXPECT_EQ(f.ListView1->columnWidth(2), 150) << "a negative width takes the default";
        form.reset();
    }
}

// A line break pasted into a one-line field never reaches the settings file
// as a line of its own.
TEST_F(SettingsTest, APastedLineBreakAddsNoSettingsLine) {
    TForm1& f = Open();
    f.Edit2->setFocus();
    QGuiApplication::clipboard()->setText(QStringLiteral("abc\nCaseSens=-1"));
    // A real key press takes the field's own paste path, where the line break becomes a blank.
    QTest::keyClick(f.Edit2, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(f.close());
    EXPECT_TRUE(ReadSettings().contains("\r\nSearchPattern=abc CaseSens=-1\r\nCaseSens=0\r\n"));

    TForm1& g = Open();
    // Had the break survived, the pasted CaseSens=-1 would stand before the real key, and the
    // first occurrence wins.
    EXPECT_FALSE(g.CheckBox2->isChecked());
    EXPECT_EQ(g.Edit2->text(), QStringLiteral("abc CaseSens=-1"));
}

/// Sets an environment variable for the life of the object, then puts back
/// what was there.
class ScopedEnv {
public:
    // A null value removes the variable. The old state is read in the initialisers, before the
    // body changes anything.
    ScopedEnv(const char* name, const QByteArray* value)
        : Name(name), Had(qEnvironmentVariableIsSet(name)), Old(qgetenv(name)) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv() {
        if (Had)
            qputenv(Name, Old);
        else
            qunsetenv(Name);
    }

private:
    // Only the pointer is kept, so the name has to outlive the object; a string literal does.
    const char* Name;
    // qgetenv returns an empty array both for an unset and for an empty variable, so this flag is
    // needed to tell them apart.
    bool Had;
    QByteArray Old;
};

TEST_F(SettingsTest, TheFileLivesInTheUsersConfigurationFolder) {
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    ASSERT_FALSE(config.isEmpty());
    EXPECT_EQ(path, config + "/dateisuche/dateisuche.ini");
    // Removed so that the check below proves that starting the window creates the folder.
    QDir(config + "/dateisuche").removeRecursively();

    // The folder is made when the window starts.
    TForm1& f = Open();
    EXPECT_TRUE(QFileInfo(config + "/dateisuche").isDir());
    EXPECT_EQ(Unit1::SettingsFile, path);
    f.Edit2->setText(QStringLiteral("gemerkt"));
    ASSERT_TRUE(f.close());
    EXPECT_TRUE(ReadSettings().contains("\r\nSearchPattern=gemerkt\r\n"));
    EXPECT_EQ(Open().Edit2->text(), QStringLiteral("gemerkt"));
    form.reset();

    // Without XDG_CONFIG_HOME the folder is ~/.config.
    const ScopedEnv unset("XDG_CONFIG_HOME", nullptr);
    // Opened only for the path it chooses. The variable comes back when the test body ends, before
    // the fixture is torn down.
    Open();
    EXPECT_EQ(Unit1::SettingsFile, QDir::homePath() + "/.config/dateisuche/dateisuche.ini");
}

TEST_F(SettingsTest, AnOlderFileInTheDocumentsFolderIsReadUntilANewOneIsWritten) {
    const QString documents = platform::DocumentsFolder();
    ASSERT_FALSE(documents.isEmpty());
    ASSERT_TRUE(QDir().mkpath(documents));
    const QString older = documents + "/dateisuche.ini";
    const QByteArray olderBytes = "SearchPattern=von frueher\r\nCaseSens=-1\r\n";
    {
        // The inner scope closes the file, so its bytes are on disk before the window reads them.
        QFile f(older);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(olderBytes);
    }

    TForm1& f = Open();
    EXPECT_EQ(f.Edit2->text(), QStringLiteral("von frueher"));
    EXPECT_TRUE(f.CheckBox2->isChecked());
    f.Edit2->setText(QStringLiteral("neu"));
    ASSERT_TRUE(f.close());
    EXPECT_TRUE(ReadSettings().contains("\r\nSearchPattern=neu\r\n"));

    // From now on the new file counts; the older one is left as it was.
    TForm1& g = Open();
    EXPECT_EQ(g.Edit2->text(), QStringLiteral("neu"));
    QFile olderFile(older);
    ASSERT_TRUE(olderFile.open(QIODevice::ReadOnly));
    // Compared byte for byte: closing the window must neither rewrite nor move the older file.
    EXPECT_EQ(olderFile.readAll(), olderBytes);
    olderFile.close();
    // The home folder is shared by the tests, and a leftover file would be read by the next one
    // that starts without settings.
    QFile::remove(older);
}

TEST_F(SettingsTest, ASettingsFileLinkedFromElsewhereIsWrittenThroughTheLink) {
    // A settings file kept in a dotfiles folder, linked into place.
    const testsupport::TempTree dotfiles;
    dotfiles.Write("dateisuche.ini", "SearchPattern=aus dotfiles\r\n");
    // The folder must exist before a link can be placed in it.
    ASSERT_TRUE(platform::MakeFolder(platform::ConfigFolder()));
    ASSERT_TRUE(QFile::link(QString::fromStdString(dotfiles.Path("dateisuche.ini")), path));

    TForm1& f = Open();
    EXPECT_EQ(f.Edit2->text(), QStringLiteral("aus dotfiles"));
    f.Edit2->setText(QStringLiteral("geändert"));
    ASSERT_TRUE(f.close());

    // Writing a new file and renaming it over this path would replace the link with a regular
    // file, and the target would keep its old contents.
    EXPECT_EQ(QFileInfo(path).symLinkTarget(),
              QString::fromStdString(dotfiles.Path("dateisuche.ini")))
        << "the link stays";
    QFile target(QString::fromStdString(dotfiles.Path("dateisuche.ini")));
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_TRUE(target.readAll().contains("\r\nSearchPattern=geändert\r\n"));
    EXPECT_EQ(QDir(platform::ConfigFolder()).entryList(QDir::Files | QDir::System),
              QStringList{QStringLiteral("dateisuche.ini")})
        << "no temporary file is left";
}

TEST_F(SettingsTest, NoValueCanStartANewLine) {
    TForm1& f = Open();
    // What a control may hold, pasted or set from code: line ends that would
    // otherwise make keys of their own.
    f.Edit1->setText(QStringLiteral("/gibt/es/nicht\r\nTop=5"));
    f.Edit2->setText(QStringLiteral("wort\nLeft=7"));
    f.Memo1->setPlainText(QStringLiteral("*.txt\rMemo1_count=0\n*.md"));
    // Differs from the Top=5 and Left=7 hidden in the texts above, so the position checked after
    // reopening shows whether either was taken for a key.
    f.move(40, 30);
    ASSERT_TRUE(f.close());

    const QByteArray written = ReadSettings();
    // The one-line fields themselves already take no line ends.
    EXPECT_TRUE(written.contains("\r\nEdit1=/gibt/es/nicht Top=5\r\n"));
    EXPECT_TRUE(written.contains("\r\nSearchPattern=wort Left=7\r\n"));
    // The memo makes a line of its own of each line end: a mask line that
    // reads like a key stays the value of its line key.
    EXPECT_TRUE(written.contains(
        "\r\nMemo1_count=3\r\nMemo1_0=*.txt\r\nMemo1_1=Memo1_count=0\r\nMemo1_2=*.md\r\n"));
    // If each CR and each LF is counted as part of a CR LF pair, no stray line end is left in any
    // value.
    EXPECT_EQ(written.count('\r'), written.count("\r\n"));
    EXPECT_EQ(written.count('\n'), written.count("\r\n"));

    TForm1& g = Open();
    EXPECT_EQ(g.pos(), QPoint(40, 30));
    // The key ends at the first equals sign, so Memo1_1=Memo1_count=0 gives back the whole mask.
    EXPECT_EQ(g.Memo1->toPlainText(), QStringLiteral("*.txt\nMemo1_count=0\n*.md"));
    EXPECT_EQ(g.Edit1->text(), QStringLiteral("/gibt/es/nicht Top=5"));
}

TEST_F(SettingsTest, ASettingsFileThatCannotBeReadIsReportedInGerman) {
    // A folder under the file's own name makes opening it fail with EISDIR.
    ASSERT_TRUE(QDir().mkpath(path));
    TForm1& f = Open();
    EXPECT_EQ(f.StatusBar1->PanelText(0), "Datei \"" + path + "\" kann nicht geöffnet werden: " +
                                              QString::fromStdString(platform::ErrorText(EISDIR)));
    EXPECT_EQ(f.size(), QSize(1223, 860)) << "nothing is restored";
    form.reset();
    // Without this the folder would block the settings file of later tests.
    QDir(path).removeRecursively();
}

TEST_F(SettingsTest, TheStandardLibrarysOwnErrorsReadInGerman) {
    TForm1& f = Open();
    f.CatchErr(&f, std::bad_alloc());
    EXPECT_EQ(f.StatusBar1->PanelText(0), QStringLiteral("Nicht genügend Arbeitsspeicher"));
    // Only the library's own errors are translated. The text of a runtime_error is shown
    // unchanged, as it is already meant for the user.
    f.CatchErr(&f, std::runtime_error("Datei \"x\" ist keine gespeicherte Suche"));
    EXPECT_EQ(f.StatusBar1->PanelText(0),
              QStringLiteral("Datei \"x\" ist keine gespeicherte Suche"));
}

} // namespace
