// SPDX-License-Identifier: GPL-3.0-or-later
// Saving a search with its rows and opening it again, on the real window.
#include "app/Pump.h"
#include "app/Unit1.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "results/ResultModel.h"
#include "saved/KeyValueFile.h"
#include "tests/TestSupport.h"
#include "tests/window/WindowSupport.h"
#include "widgets/StatusBar.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <cerrno>

namespace {

using FileDialogs = testsupport::FakeDialogs;

// Drives the real window offline: a temporary directory holds the files, and fake dialogs hand out
// the paths that a user would pick. A test puts a path in dialogs.saveAs or dialogs.open, clicks
// Button5 to save or Button6 to open, and then reads the status panels, the fields, ListModel and
// sometimes the bytes on disk. The path has to be set before the click, because the click runs the
// whole command. Opened files come either from an earlier save in the same test or from text
// written by hand, which reaches forms that a save does not write.
class SaveOpenTest : public ::testing::Test {
protected:
    // A failed assertion here ends the test before its body runs, so no test goes on without a
    // window or with a disabled Button2. Edit1 gets the temporary root first, which the saved file
    // later shows as SaveDir.
    void SetUp() override {
        ASSERT_TRUE(testsupport::ShowWindow(form, dialogs));
        form->Edit1->setText(QString::fromStdString(tree.Root()));
        ASSERT_TRUE(form->Button2->isEnabled());
    }
    void TearDown() override { testsupport::CloseWindow(form); }
    QString panel(int i) const { return form->StatusBar1->PanelText(i); }
    QString file(const char* name) const { return QString::fromStdString(tree.Path(name)); }
    // Opened without text translation, so the checks see each CR LF as it was written. A file that
    // can't be opened gives an empty array, which makes the content checks fail instead of
    // stopping the test.
    QByteArray contents(const QString& path) const {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Members are destroyed in reverse order, so the window goes before the dialogs and the
    // directory it works with.
    testsupport::TempTree tree;
    FileDialogs dialogs;
    std::unique_ptr<TForm1> form;
};

TEST_F(SaveOpenTest, ASavedSearchOpensWithItsCriteriaAndCheckedRows) {
    // Two of the three rows below exist on disk and the third does not, which decides the images
    // checked at the end.
    tree.Write("da.txt", "x");
    tree.Mkdir("ordner");
    TForm1& f = *form;
    // The state set from here on is what must come back. Several of these values are turned round
    // or cleared after the save, so that a field the opening skips shows up as a failure.
    f.CheckBox1->setChecked(false);
    f.CheckBox3->setChecked(true);
    f.ComboBox1->setCurrentIndex(4);
    f.DateTimePicker1->setDate(QDate(2020, 1, 2));
    // The spaces must be gone in the file and in the field afterwards: the key reads
    // SearchPattern=suche.
    f.Edit2->setText(QStringLiteral(" suche "));
    f.CheckBox2->setChecked(true);
    f.CheckBox5->setChecked(true);
    f.Memo1->setPlainText(QStringLiteral("*.txt\n*.md"));
    f.Memo4->setPlainText(QStringLiteral("*/.git"));
    // The third path holds both characters that structure a row line.
    // ListItem2=...weg|mit=zeichen.pdf|7|kein Datum comes back whole only if the key ends at the
    // first equals sign and the size and date are split off at the last two bars.
    const std::string rows[][3] = {{tree.Path("da.txt"), "1", "01.02.2024 10:00:00"},
                                   {tree.Path("ordner"), "0", "01.02.2024"},
                                   {tree.Path("weg|mit=zeichen.pdf"), "7", "kein Datum"}};
    for (const auto& r : rows)
        f.ListModel->Add(r[0], r[1], r[2], 0);

    dialogs.saveAs = file("gespeichert.search");
    QTest::mouseClick(f.Button5, Qt::LeftButton);
    EXPECT_EQ(dialogs.lastTitle, QStringLiteral("Suche speichern"));
    EXPECT_EQ(panel(1), QStringLiteral("Gespeichert"));
    EXPECT_EQ(panel(0), *dialogs.saveAs);
    EXPECT_EQ(panel(2), QStringLiteral("3 Einträge"));
    EXPECT_TRUE(f.Button2->isEnabled() && f.Button5->isEnabled() && f.Button6->isEnabled());
    const QByteArray written = contents(*dialogs.saveAs);
    // The line breaks on both sides tie the match to a whole line, so a longer key or a longer
    // path can't satisfy it.
    EXPECT_TRUE(written.contains("\r\nSaveDir=" + QFile::encodeName(file("")) + "\r\n"));
    // Checked boxes are written as -1 and unchecked ones as 0. Matching four lines as one string
    // fixes their order as well.
    EXPECT_TRUE(
        written.contains("\r\nSearchPattern=suche\r\nCaseSens=-1\r\nRegEx=0\r\nWholeWord=-1\r\n"));
    // Rows are numbered from 0, so the last of three is ListItem2, and nothing may follow it.
    EXPECT_TRUE(written.endsWith("ListItem2=" + QByteArray::fromStdString(rows[2][0]) +
                                 "|7|kein Datum\r\n"));

    // Change everything, then open the file again.
    f.CheckBox1->setChecked(true);
    f.CheckBox4->setChecked(true);
    f.CheckBox5->setChecked(false);
    f.ComboBox1->setCurrentIndex(0);
    f.Memo1->clear();
    // Checked only after the save, so opening has to take it back along with Unit1::NameSort.
    f.MenuItem8->setChecked(true);
    f.ListModel->Clear();
    // This row must be replaced, not added to: a count of 4 after opening would mean that it
    // stayed.
    f.ListModel->Add("/alt", "1", "x", 0);

    dialogs.open = *dialogs.saveAs;
    QTest::mouseClick(f.Button6, Qt::LeftButton);
    EXPECT_EQ(dialogs.lastTitle, QStringLiteral("Vorhandene .search Datei öffnen"));
    EXPECT_EQ(panel(1), QStringLiteral("Geöffnet"));
    EXPECT_EQ(panel(0), "\"" + *dialogs.open + "\" geöffnet");
    // Opening counts all rows as Dateien, the folder and the vanished file included, where saving
    // called them Einträge.
    EXPECT_EQ(panel(2), QStringLiteral("3 Dateien"));
    EXPECT_FALSE(f.CheckBox1->isChecked());
    EXPECT_TRUE(f.CheckBox3->isChecked());
    EXPECT_EQ(f.ComboBox1->currentIndex(), 4);
    EXPECT_TRUE(f.DateTimePicker1->isEnabled() && f.DateTimePicker2->isEnabled());
    EXPECT_EQ(f.DateTimePicker1->date(), QDate(2020, 1, 2));
    EXPECT_EQ(f.Edit2->text(), QStringLiteral("suche"));
    EXPECT_TRUE(f.CheckBox2->isChecked());
    EXPECT_FALSE(f.CheckBox4->isChecked());
    EXPECT_TRUE(f.CheckBox5->isChecked());
    EXPECT_EQ(f.Memo1->toPlainText(), QStringLiteral("*.txt\n*.md"));
    EXPECT_EQ(f.Memo4->toPlainText(), QStringLiteral("*/.git"));
    EXPECT_FALSE(f.MenuItem8->isChecked());
    EXPECT_FALSE(Unit1::NameSort);
    // Button4 is enabled only while rows are being read, as the Escape test below sees, so it has
    // to be off again by now.
    EXPECT_FALSE(f.Button4->isEnabled());
    EXPECT_TRUE(f.Button2->isEnabled());

    ASSERT_EQ(f.ListModel->Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(f.ListModel->Caption(i), rows[i][0]);
        EXPECT_EQ(f.ListModel->SizeText(i), rows[i][1]);
        EXPECT_EQ(f.ListModel->DateText(i), rows[i][2]);
    }
    // A row line carries path, size and date but no image, so the images have to be found anew
    // from what is on disk at the time of opening. All three rows were added with image 0.
    EXPECT_GE(f.ListModel->ImageIndex(0), 0);
    EXPECT_NE(f.ListModel->ImageIndex(0), 1) << "a readable file gets its icon";
    EXPECT_EQ(f.ListModel->ImageIndex(1), 2) << "a folder";
    EXPECT_EQ(f.ListModel->ImageIndex(2), 1) << "gone: the prohibition sign";
}

TEST_F(SaveOpenTest, HandMadeFilesAndEmptyLists) {
    dialogs.saveAs = file("leer.search");
    QTest::mouseClick(form->Button5, Qt::LeftButton);
    // With no rows the count is the last line, and no ListItem line comes after it.
    EXPECT_TRUE(contents(*dialogs.saveAs).endsWith("\r\nListItemCount=0\r\n"));
    EXPECT_EQ(panel(2), QStringLiteral("0 Einträge"));

    // Keys in other case and lines that end in LF alone are read too. Of the three rows counted,
    // ListItem1 has no value, so two remain.
    tree.Write("hand.search", "namesort=-1\nZEIT=0\nListItemCount=3\nListItem0=/a|1|x\n"
                              "ListItem1=\nListItem2=/c|2|y\n");
    dialogs.open = file("hand.search");
    // Starts away from 0, so that index 0 afterwards can only come from the ZEIT line.
    form->ComboBox1->setCurrentIndex(4);
    QTest::mouseClick(form->Button6, Qt::LeftButton);
    EXPECT_TRUE(form->MenuItem8->isChecked());
    EXPECT_TRUE(Unit1::NameSort);
    EXPECT_EQ(form->ComboBox1->currentIndex(), 0);
    EXPECT_FALSE(form->DateTimePicker1->isEnabled());
    EXPECT_EQ(form->ListModel->Count(), 2) << "an empty row value makes no row";
    EXPECT_EQ(panel(2), QStringLiteral("2 Dateien"));

    // Without a ListItemCount there are no rows, and the two from the file before must still go.
    tree.Write("ohne.search", "Edit1=/x\r\nZeit=7\r\n");
    dialogs.open = file("ohne.search");
    form->ComboBox1->setCurrentIndex(2);
    QTest::mouseClick(form->Button6, Qt::LeftButton);
    EXPECT_EQ(form->ListModel->Count(), 0);
    EXPECT_EQ(panel(2), QStringLiteral("0 Dateien"));
    EXPECT_EQ(form->ComboBox1->currentIndex(), 2) << "a mode of 7 keeps the one selected";
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("/x"));
}

// A day written under other regional settings (the C locale writes ISO) is
// read as well as the regional short form; one that neither form reads, where
// the date mode needs it, shows as today, and panel 0 says so.
TEST_F(SaveOpenTest, DaysFromOtherRegionalSettingsAreReadOrNamed) {
    const QDate today = QDate::currentDate();
    // date1 and date2 are what the pickers must show, and note is the key and text that panel 0
    // has to name, empty where it names none.
    struct Case {
        int mode;
        const char* day1;
        const char* day2;
        QDate date1, date2;
        QString note;
    };
    // Mode 3 needs the first day only and mode 4 needs both, while modes 0 and 1 need neither. So
    // "morgen" as the second day is reported in mode 4 but passes silently in mode 1, though the
    // picker shows today in both. 27/03/2023 is neither ISO nor the dotted short form, so it
    // counts as unreadable.
    const Case cases[] = {
        {3, "2023-03-27", "", QDate(2023, 3, 27), today, {}},
        {4, "2023-03-01", "27.03.2023", QDate(2023, 3, 1), QDate(2023, 3, 27), {}},
        {3, "27/03/2023", "", today, today, QStringLiteral("Zeit1=27/03/2023")},
        {4, "2023-03-01", "morgen", QDate(2023, 3, 1), today, QStringLiteral("Zeit2=morgen")},
        {1, "2023-03-01", "morgen", QDate(2023, 3, 1), today, {}},
        {0, "kaputt", "", today, today, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.day1 + " " + c.day2);
        // No case expects a day in 2000, so a picker that opening leaves untouched fails the
        // check.
        form->DateTimePicker1->setDate(QDate(2000, 1, 1));
        form->DateTimePicker2->setDate(QDate(2000, 1, 1));
        tree.Write("tage.search", "Edit1=" + tree.Root() + "\r\nZeit=" + std::to_string(c.mode) +
                                      "\r\nZeit1=" + c.day1 + "\r\nZeit2=" + c.day2 +
                                      "\r\nListItemCount=0\r\n");
        dialogs.open = file("tage.search");
        QTest::mouseClick(form->Button6, Qt::LeftButton);
        EXPECT_EQ(form->ComboBox1->currentIndex(), c.mode);
        EXPECT_EQ(form->DateTimePicker1->date(), c.date1);
        EXPECT_EQ(form->DateTimePicker2->date(), c.date2);
        QString expected = "\"" + *dialogs.open + "\" geöffnet";
        if (!c.note.isEmpty())
            expected += " (Ungültiges Datum: " + c.note + ", stattdessen heute)";
        EXPECT_EQ(panel(0), expected);
    }
}

TEST_F(SaveOpenTest, RowsOpenByTheirIndexWhereverTheKeysStand) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* edit1;
        // The captions of all rows joined in list order, so one string checks their number and
        // their order.
        std::string captions;
    };
    // In the first case a count of 2 cuts off /c, although all three rows stand before the count.
    // In the second the first of two ListItem1 lines wins, so /zweite is dropped. In the third the
    // byte-order mark must not become part of the first key. Its literal ends before Edit1 because
    // a hex escape takes in every hex digit that follows, and E and d are such digits.
    const Case cases[] = {
        {"count and criteria after the rows",
         "ListItem0=/a|1|x\r\nListItem1=/b|2|y\r\nListItem2=/c|3|z\r\nEdit1=/nach\r\n"
         "ListItemCount=2\r\n",
         "/nach", "/a/b"},
        {"rows out of order, repeated and in other case",
         "Edit1=/vor\r\nListItemCount=4\r\nListItem3=/d|4|w\r\nlistitem1=/b|2|y\r\n"
         "ListItem0=/a|1|x\r\nLISTITEM1=/zweite|2|y\r\nListItem2=/c|3|z\r\n",
         "/vor", "/a/b/c/d"},
        {"byte-order mark and CR alone",
         "\xEF\xBB\xBF"
         "Edit1=/cr\rListItemCount=2\r"
         "ListItem0=/a|1|x\rListItem1=/b|2|y\r",
         "/cr", "/a/b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tree.Write("hand.search", c.bytes);
        dialogs.open = file("hand.search");
        QTest::mouseClick(form->Button6, Qt::LeftButton);
        EXPECT_EQ(panel(0), "\"" + *dialogs.open + "\" geöffnet");
        EXPECT_EQ(form->Edit1->text(), QString::fromUtf8(c.edit1));
        std::string captions;
        for (int i = 0; i < form->ListModel->Count(); ++i)
            captions += form->ListModel->Caption(i);
        EXPECT_EQ(captions, c.captions);
    }
}

TEST_F(SaveOpenTest, OpenedRowsSortBySizeAndDateAsTheirTextsRead) {
    // Rows are opened over a list that was sorted before, so the sort sees
    // what the file holds, not what the rows it replaced held.
    form->ListModel->Add("/alt/b", "1", "01.01.2000", 0);
    form->ListModel->Add("/alt/a", "2", "02.01.2000", 0);
    // The first click on the size column sorts ascending, and a second one would turn the order
    // round.
    form->ListView1ColumnClick(form->ListView1, 1);
    // The sizes cover a text that is no number, a negative one and one beyond 32 bits. The dates
    // cover a missing one, a day alone and the same day written with midnight.
    tree.Write("sortieren.search", "ListItemCount=5\r\n"
                                   "ListItem0=/a|30|01.02.2024 10:00:00\r\n"
                                   "ListItem1=/b|x|kein Datum\r\n"
                                   "ListItem2=/c|-5|31.12.2099\r\n"
                                   "ListItem3=/d|5000000000|01.02.2024\r\n"
                                   "ListItem4=/e|0|01.02.2024 00:00:00\r\n");
    dialogs.open = file("sortieren.search");
    QTest::mouseClick(form->Button6, Qt::LeftButton);
    ASSERT_EQ(form->ListModel->Count(), 5);
    const auto captions = [&] {
        std::string out;
        for (int i = 0; i < form->ListModel->Count(); ++i)
            out += form->ListModel->Caption(i);
        return out;
    };
    // Ascending although this column was clicked before, so opening has to forget the earlier
    // sort. The sizes read -5, 0, 0, 30 and 5000000000, and /b stays before /e as in the file.
    form->ListView1ColumnClick(form->ListView1, 1); // ascending again
    EXPECT_EQ(captions(), "/c/b/e/a/d") << "no number counts as 0; equal sizes keep their order";
    // The date column starts descending. 2099 comes first, then /b as now, then /a at ten o'clock.
    // /e and /d are the same moment and keep the order the size sort gave them.
    form->ListView1ColumnClick(form->ListView1, 2); // descending
    EXPECT_EQ(captions(), "/c/b/a/e/d") << "no date counts as now";
    // Turning the direction round must not turn equal rows round: /e still stands before /d.
    form->ListView1ColumnClick(form->ListView1, 2);
    EXPECT_EQ(captions(), "/e/d/a/b/c") << "a date alone is midnight";
}

TEST_F(SaveOpenTest, FailuresShowTheirMessageAndChangeNothing) {
    form->ListModel->Add("/a", "1", "x", 0);
    // A folder with the right ending can be picked, but reading it as a file fails with EISDIR.
    tree.Mkdir("ein-ordner.search");
    // A save that went through leaves its state word; a failed one after it
    // must not stand beside that word.
    dialogs.saveAs = file("gut.search");
    QTest::mouseClick(form->Button5, Qt::LeftButton);
    ASSERT_EQ(panel(1), QStringLiteral("Gespeichert"));
    // The folder fehlt does not exist, so creating a file in it fails with ENOENT.
    dialogs.saveAs = file("fehlt/x.search");
    QTest::mouseClick(form->Button5, Qt::LeftButton);
    // The reason is built with the same function the window's text is compared to, so the check
    // holds in any message language.
    EXPECT_EQ(panel(0), "Datei \"" + *dialogs.saveAs + "\" kann nicht gespeichert werden: " +
                            QString::fromStdString(platform::ErrorText(ENOENT)));
    EXPECT_EQ(panel(1), QString());
    EXPECT_TRUE(form->Button5->isEnabled());
    EXPECT_EQ(form->ProgressBar1->value(), 0);

    // Opening would overwrite this text and the row above, so both show whether a failed attempt
    // touched anything.
    form->Edit2->setText(QStringLiteral("bleibt"));
    dialogs.open = file("ein-ordner.search");
    QTest::mouseClick(form->Button6, Qt::LeftButton);
    EXPECT_EQ(panel(0), "Datei \"" + *dialogs.open + "\" kann nicht geöffnet werden: " +
                            QString::fromStdString(platform::ErrorText(EISDIR)));
    EXPECT_EQ(form->Edit2->text(), QStringLiteral("bleibt"));
    EXPECT_EQ(form->ListModel->Count(), 1);
    EXPECT_TRUE(form->Edit2->isEnabled());
    EXPECT_FALSE(form->Button4->isEnabled());

    // Cancelled dialogs change nothing.
    dialogs.saveAs.reset();
    dialogs.open.reset();
    QTest::mouseClick(form->Button5, Qt::LeftButton);
    QTest::mouseClick(form->Button6, Qt::LeftButton);
    EXPECT_EQ(form->ListModel->Count(), 1);
}

TEST_F(SaveOpenTest, TheSystemsReasonComesInTheUsersLanguage) {
    // Run by ctest once more with a German message language (LANGUAGE=de on
    // the C.UTF-8 locale, which every system has), and skipped otherwise.
    if (!qgetenv("LANGUAGE").startsWith("de"))
        GTEST_SKIP() << "needs LANGUAGE=de";
    // Without this catalogue the C library answers in English, whatever LANGUAGE says.
    if (!QFile::exists(QStringLiteral("/usr/share/locale/de/LC_MESSAGES/libc.mo")))
        GTEST_SKIP() << "the C library's German messages are not installed";
    tree.Mkdir("ein-ordner.search");
    dialogs.open = file("ein-ordner.search");
    QTest::mouseClick(form->Button6, Qt::LeftButton);
    // Spelled out here, because a text taken from platform::ErrorText would match in any language.
    EXPECT_EQ(panel(0), "Datei \"" + *dialogs.open + "\" kann nicht geöffnet werden: " +
                            QStringLiteral("Ist ein Verzeichnis"));
}

TEST_F(SaveOpenTest, RowsLeftOutForALineBreakAreCountedInGerman) {
    struct Case {
        int broken;
        const char* text;
    };
    // One case for the singular and one for the plural.
    for (const Case& c : {Case{1, " (1 Eintrag mit Zeilenumbruch im Pfad nicht gespeichert)"},
                          Case{2, " (2 Einträge mit Zeilenumbruch im Pfad nicht gespeichert)"}}) {
        SCOPED_TRACE(c.broken);
        form->ListModel->Clear();
        form->ListModel->Add("/ganz", "1", "x", 0);
        for (int i = 0; i < c.broken; ++i)
            form->ListModel->Add("/zeilen\numbruch" + std::to_string(i), "1", "x", 0);
        dialogs.saveAs = file("umbruch.search");
        QTest::mouseClick(form->Button5, Qt::LeftButton);
        EXPECT_EQ(panel(0), *dialogs.saveAs + QString::fromUtf8(c.text));
        // Panel 2 counts the rows in the list, not the lines written: with two broken rows it says
        // 3 Einträge, though only /ganz is saved.
        EXPECT_EQ(panel(2), QString::number(c.broken + 1) + " Einträge");
    }
}

TEST_F(SaveOpenTest, EscapeStopsOpeningAndKeepsTheRowsReadSoFar) {
    // Enough rows that Escape can arrive while most of them are still unread.
    std::string lines = "ListItemCount=500\r\n";
    for (int i = 0; i < 500; ++i)
        lines += "ListItem" + std::to_string(i) + "=/nirgends/" + std::to_string(i) + "|1|x\r\n";
    tree.Write("gross.search", lines);
    dialogs.open = file("gross.search");

    testsupport::RunningClock clock;
    platform::TClock::SetInstance(&clock);
    // Stays -1 until the key is pressed, and afterwards holds the number of rows at that moment.
    int rowsWhenPressed = -1;
    QTimer esc;
    // An interval of 0 fires each time events are processed, so the key can be pressed in the
    // middle of opening, provided that opening lets events through.
    esc.setInterval(0);
    QObject::connect(&esc, &QTimer::timeout, form.get(), [&] {
        // Waits for some rows and then presses only once, since the timer goes on firing until it
        // is stopped.
        if (form->ListModel->Count() < 20 || rowsWhenPressed >= 0)
            return;
        EXPECT_TRUE(form->Button4->isEnabled());
        rowsWhenPressed = form->ListModel->Count();
        QTest::keyClick(form.get(), Qt::Key_Escape);
    });
    esc.start();
    QTest::mouseClick(form->Button6, Qt::LeftButton);
    esc.stop();

    // Also proves that the key was pressed at all: the initial -1 fails here.
    ASSERT_GE(rowsWhenPressed, 20);
    EXPECT_LT(form->ListModel->Count(), 500);
    // A few more rows may be added between the key press and the stop, but none may be taken away.
    EXPECT_GE(form->ListModel->Count(), rowsWhenPressed);
    EXPECT_EQ(panel(1), QStringLiteral("Geöffnet"));
    EXPECT_FALSE(form->Button4->isEnabled());
}

} // namespace
