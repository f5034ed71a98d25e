// SPDX-License-Identifier: GPL-3.0-or-later
// Bad files and bad file systems on the real window: saving onto a full or
// read-only file system, opening a binary or truncated saved search, and a
// settings file full of garbage. Each ends with the window running, the old
// file unchanged and the reason in status panel 0.
#include "app/Pump.h"
#include "app/Unit1.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "results/ResultModel.h"
#include "tests/TestSupport.h"
#include "tests/window/WindowSupport.h"
#include "widgets/StatusBar.h"

#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using FileDialogs = testsupport::FakeDialogs;

// An unreadable or missing file gives a marker instead of empty bytes, so a comparison before and
// after tells a file that vanished from one that was emptied.
QByteArray Contents(const std::string& path) {
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

/// A small tmpfs of its own, for a file system that fills up or turns
/// read-only. Needs the right to mount (root in CI); Mounted() says whether
/// it worked.
class SmallFileSystem {
public:
    // The mount hides whatever the folder held before, so tests write their files after
    // constructing this. The result of mkdir is not looked at: a folder that exists already will
    // do, and without one the mount fails and Ok stays false.
    SmallFileSystem(const std::string& dir, const char* size) : Dir(dir) {
        ::mkdir(dir.c_str(), 0755);
        const std::string options = std::string("size=") + size + ",mode=0755";
        Ok = ::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
        Options = options;
    }
    ~SmallFileSystem() {
        // Only a mount made here is undone. MNT_DETACH takes it out of the tree at once, even if
        // some file on it is still open.
        if (Ok)
            ::umount2(Dir.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return Ok; }
    bool MakeReadOnly() const {
        // The remount passes the same size and mode as the first mount and adds MS_RDONLY; files
        // already written stay readable.
        return ::mount("tmpfs", Dir.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, Options.c_str()) == 0;
    }
    /// Fills the file system to the last byte.
    void Fill() const {
        const std::string filler = Dir + "/filler";
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'f');
        // Whole blocks first, until write takes nothing more and returns 0 or an error.
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        // Then single bytes, for a remainder too small for a block. The filler stays in place, so
        // a test can delete it to get room back.
        while (::write(fd, block.data(), 1) > 0) {
        }
        ::close(fd);
    }

private:
    std::string Dir;
    std::string Options;
    bool Ok = false;
};

// Starts each test with a shown window holding known fields and 2000 rows, so a failed command can
// be checked for having changed nothing. The members are declared so that the window would go
// before the dialogs it asks, and both before the tree.
class BadFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::ShowWindow(form, dialogs));
        // Edit1 and Edit2 get values that a wrongly loaded search would overwrite; the test of
        // binary files compares both.
        form->Edit1->setText(QString::fromStdString(tree.Root()));
        form->Edit2->setText(QStringLiteral("bleibt"));
        // The paths alone come to more than 80,000 characters, so a save needs many blocks and yet
        // fits easily into the 1m file system once the filler is gone.
        for (int i = 0; i < 2000; ++i)
            form->ListModel->Add("/ein/recht/langer/pfad/zu/einer/datei-" + std::to_string(i),
                                 "123", "01.02.2024 10:00:00", 0);
    }
    void TearDown() override { testsupport::CloseWindow(form); }
    QString panel(int i) const { return form->StatusBar1->PanelText(i); }

    /// Saves onto path, which must fail; the old file stays as it was, no
    /// temporary file is left and the window goes on.
    void ExpectSaveFails(const std::string& dir, const std::string& path, int err) {
        // Read before the click, since this is the state the failed save has to leave behind.
        const QByteArray before = Contents(path);
        dialogs.saveAs = QString::fromStdString(path);
        QTest::mouseClick(form->Button5, Qt::LeftButton);
        // The system's own error text must reach the panel, so each caller passes the errno it
        // provokes: ENOSPC, EROFS or EACCES.
        EXPECT_EQ(panel(0), "Datei \"" + *dialogs.saveAs + "\" kann nicht gespeichert werden: " +
                                QString::fromStdString(platform::ErrorText(err)));
        EXPECT_EQ(panel(1), QString()) << "no state word of an earlier command beside the error";
        EXPECT_EQ(Contents(path), before);
        // The dot at the end of the prefix matters: a leftover with something appended to the name
        // is caught, while alt.search itself and the filler are let through.
        const QStringList left = QDir(QString::fromStdString(dir)).entryList(QDir::Files);
        for (const QString& name : left)
            EXPECT_FALSE(name.startsWith(QStringLiteral("alt.search."))) << name.toStdString();
        EXPECT_TRUE(form->isVisible());
        EXPECT_TRUE(form->Button5->isEnabled() && form->Button6->isEnabled());
        EXPECT_EQ(form->ListModel->Count(), 2000);
    }

    testsupport::TempTree tree;
    FileDialogs dialogs;
    std::unique_ptr<TForm1> form;
};

// Holds one row that the window's list does not have, so even a partly written save would differ
// from it.
const char OldSearch[] = "Edit1=/alt\r\nListItemCount=1\r\nListItem0=/alt/a|1|x\r\n";

TEST_F(BadFilesTest, SavingOntoAFullFileSystemKeepsTheOldFile) {
    const std::string dir = tree.Path("voll");
    const SmallFileSystem fs(dir, "1m");
    if (!fs.Mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    const std::string path = dir + "/alt.search";
    // The order counts: written before the mount the file would be hidden by it, and after Fill
    // there would be no room for it.
    tree.Write("voll/alt.search", OldSearch);
    fs.Fill();
    ExpectSaveFails(dir, path, ENOSPC);

    // With room again the same save goes through.
    ASSERT_EQ(::unlink((dir + "/filler").c_str()), 0);
    // The fake dialogs still hold the path set in ExpectSaveFails, so this click saves to the same
    // file.
    QTest::mouseClick(form->Button5, Qt::LeftButton);
    EXPECT_EQ(panel(0), *dialogs.saveAs);
    // Rows count from 0, so ListItem1999 is the last of the 2000 and shows that the list was
    // written to its end.
    EXPECT_TRUE(Contents(path).contains("ListItem1999="));
}

TEST_F(BadFilesTest, SavingOntoAReadOnlyFileSystemKeepsTheOldFile) {
    const std::string dir = tree.Path("nurlesen");
    const SmallFileSystem fs(dir, "1m");
    if (!fs.Mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    tree.Write("nurlesen/alt.search", OldSearch);
    // Only now, as the old file could not be written onto a read-only file system.
    ASSERT_TRUE(fs.MakeReadOnly());
    ExpectSaveFails(dir, dir + "/alt.search", EROFS);
}

TEST_F(BadFilesTest, SavingIntoAFolderWithoutWriteAccessKeepsTheOldFile) {
    // Root may write anywhere; CI covers the read-only case above.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root ignores permissions";
    tree.Write("gesperrt/alt.search", OldSearch);
    const std::string dir = tree.Path("gesperrt");
    // Mode 0555 lets the folder be read and entered, but no file can be created or renamed in it.
    // The old file's own mode is untouched here.
    ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
    ExpectSaveFails(dir, dir + "/alt.search", EACCES);

    // A file without write permission is not replaced either.
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    // The folder is writable again, and on POSIX systems that is enough to rename a new file over
    // an old one whatever the old one's mode. The EACCES expected here therefore has to come from
    // a look at the file's own permission.
    ASSERT_EQ(::chmod((dir + "/alt.search").c_str(), 0444), 0);
    ExpectSaveFails(dir, dir + "/alt.search", EACCES);
}

TEST_F(BadFilesTest, ABinaryFileIsNoSavedSearch) {
    std::string binary;
    // 7919 is odd, so each run of 256 bytes holds every byte value once: 0, 239, 222 and so on.
    // The 4096 bytes are 16 such runs, with a NUL at the very start.
    for (int i = 0; i < 4096; ++i)
        binary += static_cast<char>((i * 7919) % 256);
    // Well-formed lines followed by three control bytes: valid keys at the start must not be
    // enough to accept a file. The length is given because the literal begins with a NUL and would
    // otherwise count as empty.
    const std::string withKeys =
        std::string("Edit1=/anders\r\nListItemCount=1\r\nListItem0=/x|1|y\r\n")
            .append("\0\x01\x02", 3);
    // The last one is a UTF-16 byte order mark followed by a single NUL character, again with its
    // length given so the zero bytes are kept.
    for (const std::string& bytes : {binary, withKeys, std::string("\xFF\xFE\0\0", 4)}) {
        tree.Write("kaputt.search", bytes);
        dialogs.open = QString::fromStdString(tree.Path("kaputt.search"));
        QTest::mouseClick(form->Button6, Qt::LeftButton);
        EXPECT_EQ(panel(0), "Datei \"" + *dialogs.open + "\" ist keine gespeicherte Suche");
        EXPECT_EQ(Contents(tree.Path("kaputt.search")), QByteArray::fromStdString(bytes));
        // The fields and the list keep what SetUp put there, so the file has to be turned down
        // before anything is taken from it.
        EXPECT_EQ(form->Edit2->text(), QStringLiteral("bleibt"));
        EXPECT_EQ(form->Edit1->text(), QString::fromStdString(tree.Root()));
        EXPECT_EQ(form->ListModel->Count(), 2000);
        EXPECT_TRUE(form->Edit2->isEnabled() && form->Button6->isEnabled());
        EXPECT_FALSE(form->Button4->isEnabled());
    }
}

TEST_F(BadFilesTest, ATruncatedSavedSearchOpensWhatItHoldsAndSaysSo) {
    const std::string full =
        "Edit1=/da\r\nSearchPattern=neu\r\nListItemCount=3\r\n"
        "ListItem0=/da/a|1|x\r\nListItem1=/da/b|2|y\r\nListItem2=/da/c|3|z\r\n";
    // Little-endian UTF-16 with its byte order mark. Putting a zero byte after each character is
    // right for ASCII only, which is all these texts contain.
    auto utf16 = [](const std::string& text) {
        std::string out = "\xFF\xFE";
        for (const char c : text)
            out += std::string{c, '\0'};
        return out;
    };
    // Rows with real dates, the last without a line end, as another program
    // may write them: every row is whole.
    const std::string unended = "Edit1=/da\r\nListItemCount=2\r\nListItem0=/da/a|1|24.12.2023 "
                                "18:05:09\r\nListItem1=/da/b|2|03.05.2024 09:12:44";
    // Turns CR LF into a single CR: replacing gives two CRs in a row, and unique drops the second.
    // Its predicate matches only CR pairs, so doubled digits as in "2 \| 00" of a date or time
    // stay.
    std::string unendedCr = unended;
    std::replace(unendedCr.begin(), unendedCr.end(), '\n', '\r');
    unendedCr.erase(std::unique(unendedCr.begin(), unendedCr.end(),
                                [](char a, char b) { return a == '\r' && b == '\r'; }),
                    unendedCr.end());
    // rows is the count expected in the list, with a cut row included if its key and equals sign
    // survived; cut says whether panel 0 must mention the loss.
    struct Case {
        const char* what;
        std::string bytes;
        int rows;
        bool cut;
    };
    // Taking 5 characters off the end leaves "ListItem2=/da/c\|", which still counts as a row.
    // Cutting at "ListIt" leaves no key, so 2 rows remain. Taking 9 bytes off the UTF-16 text
    // removes four characters and half of the "3", leaving an odd length. A missing line end alone
    // is no cut when the row has all its fields.
    const Case cases[] = {
        {"cut inside the last row", full.substr(0, full.size() - 5), 3, true},
        {"cut inside a key", full.substr(0, full.find("ListItem2") + 6), 2, true},
        {"UTF-16 cut at an odd byte", utf16(full).substr(0, utf16(full).size() - 9), 3, true},
        {"whole rows, no line end at the end", unended, 2, false},
        {"UTF-16, CR line ends, none at the end", utf16(unendedCr), 2, false},
        {"whole", full, 3, false},
        {"empty", "", 0, false},
    };
    // One window serves all cases, so each opening must replace the rows of the one before,
    // starting with the 2000 from SetUp.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tree.Write("kurz.search", c.bytes);
        dialogs.open = QString::fromStdString(tree.Path("kurz.search"));
        QTest::mouseClick(form->Button6, Qt::LeftButton);
        EXPECT_EQ(form->ListModel->Count(), c.rows);
        EXPECT_EQ(panel(1), QStringLiteral("Geöffnet"));
        const QString opened = "\"" + *dialogs.open + "\" geöffnet";
        EXPECT_EQ(panel(0),
                  c.cut ? opened + " (Datei unvollständig: letzte Zeile abgeschnitten)" : opened);
        // Opening must leave even an incomplete file as it is on disk.
        EXPECT_EQ(Contents(tree.Path("kurz.search")), QByteArray::fromStdString(c.bytes));
        EXPECT_TRUE(form->Button6->isEnabled());
    }
}

class BadSettingsTest : public testsupport::SettingsFileTest {
protected:
    // fromStdString goes by the string's length, so bytes after a NUL reach the file as well.
    void Write(const std::string& bytes) { WriteSettings(QByteArray::fromStdString(bytes)); }
};

TEST_F(BadSettingsTest, ABinarySettingsFileIsReportedAndNothingRestored) {
    // Two valid settings come before the garbage, so a reader that took lines until the first bad
    // byte would be caught by the checks of Edit1 and the width below.
    std::string garbage = "Edit1=/von/der/platte\r\nWidth=400\r\n";
    for (int i = 0; i < 10000; ++i)
        garbage += static_cast<char>((i * 131) % 256);
    Write(garbage);
    TForm1& f = Open();
    EXPECT_EQ(f.StatusBar1->PanelText(0),
              "Einstellungsdatei \"" + path + "\" ist beschädigt und wurde nicht gelesen");
    EXPECT_TRUE(f.Edit1->text().isEmpty()) << "nothing is restored";
    EXPECT_NE(f.width(), 400);
    EXPECT_TRUE(f.isVisible());
}

TEST_F(BadSettingsTest, TextGarbageTakesTheDefaultsSilently) {
    // Invalid UTF-8, but no NUL byte. The first count is the largest signed 64-bit number and the
    // second exceeds 32 bits, each with just its last entry present, so counting through all the
    // indexes would practically never end. A count of -1 must give an empty memo.
    Write("Top=\xFF\xFE\r\n=====\r\nMemo1_count=9223372036854775807\r\n"
          "Memo1_9223372036854775806=x\r\nMemo2_count=99999999999\r\nMemo2_99999999998=y\r\n"
          "Memo3_count=-1\r\nZeit=\xC3\r\nWidth=\r\nZeit1=99.99.9999\r\n\xC3\xA4\xFF=1");
    TForm1& f = Open();
    const QString status = f.StatusBar1->PanelText(0);
    EXPECT_FALSE(status.contains(QStringLiteral("Einstellungsdatei")) ||
                 status.contains(QStringLiteral("kann nicht")))
        << status.toStdString();
    EXPECT_EQ(f.Memo1->toPlainText(), QStringLiteral("x"));
    EXPECT_EQ(f.Memo2->toPlainText(), QStringLiteral("y"));
    EXPECT_TRUE(f.Memo3->toPlainText().isEmpty());
    // An empty Width gives the default size, and the impossible date 99.99.9999 gives today.
    EXPECT_EQ(f.size(), QSize(1047, 699));
    EXPECT_EQ(f.DateTimePicker1->date(), QDate::currentDate());
}

TEST_F(BadSettingsTest, AFullFileSystemKeepsTheOldSettingsFile) {
    Write("Edit1=/alt\r\n");
    TForm1& f = Open();
    const testsupport::TempTree tree;
    const std::string dir = tree.Path("voll");
    // Declared after the tree, so it is unmounted before the tree is destroyed.
    const SmallFileSystem fs(dir, "64k");
    if (!fs.Mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    const std::string ini = dir + "/dateisuche.ini";
    {
        // The inner block closes the file and so flushes it; the 12 bytes must be on the file
        // system before Fill takes the rest.
        QFile old(QString::fromStdString(ini));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("Edit1=/alt\r\n");
    }
    fs.Fill();
    // Redirected only after the window has opened, so it starts from the usual file and its
    // closing writes to the full one.
    Unit1::SettingsFile = QString::fromStdString(ini);
    f.Memo1->setPlainText(QString(20000, QLatin1Char('m')));
    // A failed write of the settings must not keep the window from closing.
    EXPECT_TRUE(f.close());
    EXPECT_FALSE(f.isVisible());
    // The closing window's abort writes its own status after the failed
    // write; what counts is the file.
    EXPECT_EQ(Contents(ini), QByteArray("Edit1=/alt\r\n"));
}

} // namespace
