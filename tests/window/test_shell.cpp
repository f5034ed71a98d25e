// SPDX-License-Identifier: GPL-3.0-or-later
// The shell layer: file URLs made from path bytes, the file-list formats of
// the clipboard, the file manager's call, the program's own properties dialog,
// and the desktop shell's fallbacks when there is no session bus. URLs that
// the desktop would open are caught by a URL handler, so no program starts.
#include "app/PropertiesDialog.h"
#include "app/Shell.h"
#include "platform/FileUrl.h"
#include "platform/Shell.h"
#include "results/Clipboard.h"
#include "results/Properties.h"
#include "tests/TestSupport.h"

#include <QDesktopServices>
#include <QDialog>
#include <QLabel>
#include <QMimeData>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/// Sets or removes an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    // Old is filled before the body calls Set, so it holds the state from before the change. An
    // empty optional means the variable wasn't set, which is different from set to nothing.
    ScopedEnv(const char* name, std::optional<QByteArray> value)
        : Name(name),
          Old(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt) {
        Set(value);
    }
    ~ScopedEnv() { Set(Old); }

private:
    // Serves both directions: the constructor passes the new value, the destructor the remembered
    // one.
    void Set(const std::optional<QByteArray>& v) {
        if (v)
            qputenv(Name, *v);
        else
            qunsetenv(Name);
    }
    // Not a copy: the name must stay valid until the destructor has run.
    const char* Name;
    std::optional<QByteArray> Old;
};

// A path is a string of bytes that need not be valid UTF-8. The lone 0xFF has to come out as %FF,
// since a detour through QString would replace it and the URL would name another file.
TEST(FileUrl, KeepsThePathsBytes) {
    struct Case {
        std::string path;
        QByteArray url;
    };
    // In the second path #, ? and % would start a fragment, a query and an escape if left alone,
    // so they become %23, %3F and %25.
    const Case cases[] = {
        {"/daten/a.txt", "file:///daten/a.txt"},
        {"/daten/c d#?%.txt", "file:///daten/c%20d%23%3F%25.txt"},
        {"/daten/\xc3\xa4rger.txt", "file:///daten/%C3%A4rger.txt"},
        {"/daten/a\xff.txt", "file:///daten/a%FF.txt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::EncodedFileUrl(c.path), c.url) << c.path;
        const QUrl url = platform::FileUrl(c.path);
        EXPECT_TRUE(url.isValid()) << c.path;
        // Checked again on the QUrl, because parsing and encoding once more could change the
        // escapes.
        EXPECT_EQ(url.toEncoded(), c.url) << "no byte lost in the QUrl: " << c.path;
    }
    EXPECT_EQ(platform::FileUrl("/daten/c d#?%.txt").toLocalFile(),
              QStringLiteral("/daten/c d#?%.txt"));
}

// The same list is offered in two formats with different line rules: text/uri-list ends each line,
// the last included, in CR LF, while the GNOME format starts with the word copy and puts a single
// LF between entries, with none at the end.
TEST(ClipboardFormats, FileListAndPathText) {
    const std::vector<std::string> paths = {"/d/b b.txt", "/d/ordner", "/d/x\xfe"};
    // The caller owns the returned object, hence the unique_ptr.
    std::unique_ptr<QMimeData> data(results::FileListData(paths));
    EXPECT_EQ(data->formats(), results::FileListFormats());
    EXPECT_EQ(data->data(QStringLiteral("text/uri-list")),
              "file:///d/b%20b.txt\r\nfile:///d/ordner\r\nfile:///d/x%FE\r\n");
    EXPECT_EQ(data->data(QStringLiteral("x-special/gnome-copied-files")),
              "copy\nfile:///d/b%20b.txt\nfile:///d/ordner\nfile:///d/x%FE");
    EXPECT_EQ(data->urls().size(), 3);

    EXPECT_EQ(results::PathListText({"/d/a.txt", "/d/b c"}),
              QStringLiteral("/d/a.txt\r\n/d/b c\r\n"));
    EXPECT_EQ(results::PathListText({}), QString());
}

// Only builds the message and never sends it, so no bus is needed.
TEST(FileManager, TheCallCarriesTheItemsUrls) {
    const QDBusMessage m =
        platform::FileManagerMessage(platform::ShowItemProperties, {"/d/a b", "/d/\xc3\xa4"});
    EXPECT_EQ(m.type(), QDBusMessage::MethodCallMessage);
    EXPECT_EQ(m.service(), QStringLiteral("org.freedesktop.FileManager1"));
    EXPECT_EQ(m.path(), QStringLiteral("/org/freedesktop/FileManager1"));
    EXPECT_EQ(m.interface(), QStringLiteral("org.freedesktop.FileManager1"));
    EXPECT_EQ(m.member(), QStringLiteral("ShowItemProperties"));
    const QList<QVariant> args = m.arguments();
    ASSERT_EQ(args.size(), 2);
    // The type is checked apart from the contents: D-Bus derives the signature from it, and
    // toStringList() would also convert other types without complaint.
    EXPECT_EQ(args[0].metaType(), QMetaType::fromType<QStringList>());
    EXPECT_EQ(args[0].toStringList(),
              QStringList({QStringLiteral("file:///d/a%20b"), QStringLiteral("file:///d/%C3%A4")}));
    EXPECT_EQ(args[1].metaType(), QMetaType::fromType<QString>());
    EXPECT_EQ(args[1].toString(), QString());
}

// The answer rests on signs of a bus, not on a connection: an address in the environment, or an
// entry named bus in the runtime folder.
TEST(FileManager, ASessionBusIsUsedOnlyWhereOneIsFound) {
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    {
        // The inner scope puts this variable back before the outer dir sets it again.
        const ScopedEnv dir("XDG_RUNTIME_DIR", std::nullopt);
        EXPECT_FALSE(platform::SessionBusAvailable());
    }
    const ScopedEnv dir("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    EXPECT_FALSE(platform::SessionBusAvailable()) << "no socket in the runtime folder";
    // A regular file is enough here, which shows that the entry isn't opened as a socket.
    QFile bus(runtime.path() + "/bus");
    ASSERT_TRUE(bus.open(QIODevice::WriteOnly));
    bus.close();
    EXPECT_TRUE(platform::SessionBusAvailable());
    // Stacks on the address object above. Destruction runs backwards, so this one removes the
    // variable again and the first then restores the original value.
    const ScopedEnv set("DBUS_SESSION_BUS_ADDRESS", QByteArray("unix:path=/nirgends"));
    EXPECT_TRUE(platform::SessionBusAvailable());
}

TEST(PropertiesTexts, SizesAndPermissions) {
    // Units step at 1024, and the exact count follows in brackets from KB upwards. For example
    // 1234567 / 1048576 is 1.177, shown as 1,18 MB with a decimal comma.
    const std::pair<std::int64_t, const char*> sizes[] = {
        {0, "0 Bytes"},
        {1023, "1.023 Bytes"},
        {1024, "1,00 KB (1.024 Bytes)"},
        {1234567, "1,18 MB (1.234.567 Bytes)"},
        {5000000000, "4,66 GB (5.000.000.000 Bytes)"},
    };
    for (const auto& [size, text] : sizes)
        EXPECT_EQ(results::SizeDisplay(size), QString::fromUtf8(text)) << size;

    // The file type bits are dropped. A special bit takes the place of x and adds a fourth digit:
    // 04755 gives s for the owner, while 02640 gives a capital S because the group has no right to
    // execute.
    const std::pair<std::uint32_t, const char*> modes[] = {
        {S_IFREG | 0644, "rw-r--r-- (644)"}, {S_IFDIR | 0755, "rwxr-xr-x (755)"},
        {04755, "rwsr-xr-x (4755)"},         {02640, "rw-r-S--- (2640)"},
        {01777, "rwxrwxrwt (1777)"},         {0, "--------- (000)"},
    };
    for (const auto& [mode, text] : modes)
        EXPECT_EQ(results::PermissionText(mode), QString::fromUtf8(text)) << std::oct << mode;
}

class PropertiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The change time is shown in local time, so the zone has to be fixed for the expected
        // text to hold everywhere.
        testsupport::SetZone("UTC");
        tree.Write("a.txt", "hello");
        tree.Write("big.bin", std::string(2048, 'x'));
        tree.Mkdir("ordner");
        ::chmod(tree.Path("a.txt").c_str(), 0640);
        // Done after the file is written, since writing would set the time anew. UTIME_OMIT leaves
        // the access time alone.
        const timespec times[2] = {{0, UTIME_OMIT}, {1703441109, 0}}; // 24.12.2023 18:05:09
        ::utimensat(AT_FDCWD, tree.Path("a.txt").c_str(), times, 0);
    }
    // Asks the MIME database for the description, because its wording depends on the system's data
    // and language.
    static QString Comment(const char* type) {
        const QMimeType t = QMimeDatabase().mimeTypeForName(QString::fromLatin1(type));
        return t.comment() + " (" + t.name() + ")";
    }
    using Lines = std::vector<results::TPropertyLine>;
    testsupport::TempTree tree;
};

// Covers the three shapes of a single item: a file with all its lines, a folder without a size and
// a missing path with only name, folder and state.
TEST_F(PropertiesTest, OneItem) {
    const QString root = QString::fromStdString(tree.Root());
    // Taken from the running process, which created the files.
    const QString user = QString::fromLocal8Bit(getpwuid(getuid())->pw_name);
    const QString group = QString::fromLocal8Bit(getgrgid(getgid())->gr_name);

    EXPECT_EQ(results::PropertyLines({tree.Path("a.txt")}),
              (Lines{{"Name", "a.txt"},
                     {"Ordner", root},
                     {"Typ", Comment("text/plain")},
                     {"Größe", "5 Bytes"},
                     {"Geändert", "24.12.2023 18:05:09"},
                     {"Rechte", "rw-r----- (640)"},
                     {"Besitzer", user},
                     {"Gruppe", group}}));
    EXPECT_EQ(results::PropertiesTitle({tree.Path("a.txt")}),
              QStringLiteral("Eigenschaften von a.txt"));

    // A folder has no size of its own to show.
    const Lines folder = results::PropertyLines({tree.Path("ordner")});
    // Guards the access to folder[2] below.
    ASSERT_GE(folder.size(), 3u);
    EXPECT_EQ(folder[2], (results::TPropertyLine{"Typ", Comment("inode/directory")}));
    for (const results::TPropertyLine& line : folder)
        EXPECT_NE(line.Label, QStringLiteral("Größe"));

    EXPECT_EQ(results::PropertyLines({tree.Path("weg.txt")}),
              (Lines{{"Name", "weg.txt"}, {"Ordner", root}, {"Zustand", "nicht vorhanden"}}));
    // The parent of an entry directly under the root is "/", not an empty text.
    EXPECT_EQ(results::PropertyLines({"/datei"})[1].Value, QStringLiteral("/"));
}

// Only files count towards the sum: 5 + 2048 = 2053 bytes, and 2053 / 1024 rounds to 2,00 KB. The
// second call shows that the line for missing items is left out when there are none.
TEST_F(PropertiesTest, SeveralItems) {
    EXPECT_EQ(results::PropertyLines({tree.Path("a.txt"), tree.Path("ordner"), tree.Path("weg"),
                                      tree.Path("big.bin")}),
              (Lines{{"Elemente", "4"},
                     {"davon Ordner", "1"},
                     {"davon nicht vorhanden", "1"},
                     {"Größe der Dateien", "2,00 KB (2.053 Bytes)"}}));
    EXPECT_EQ(results::PropertyLines({tree.Path("a.txt"), tree.Path("ordner")}),
              (Lines{{"Elemente", "2"}, {"davon Ordner", "1"}, {"Größe der Dateien", "5 Bytes"}}));
    EXPECT_EQ(results::PropertiesTitle({tree.Path("a.txt"), tree.Path("ordner")}),
              QStringLiteral("Eigenschaften"));
}

TEST_F(PropertiesTest, TheDialogShowsTheLinesWithoutBlocking) {
    const std::vector<std::string> paths = {tree.Path("a.txt"), tree.Path("weg")};
    // Without a parent widget the dialog belongs to this unique_ptr alone.
    std::unique_ptr<QDialog> dialog(CreatePropertiesDialog(nullptr, paths));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Eigenschaften"));
    EXPECT_FALSE(dialog->isModal());
    EXPECT_FALSE(dialog->isVisible());
    const Lines lines = results::PropertyLines(paths);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto* label = dialog->findChild<QLabel*>(QStringLiteral("Label%1").arg(i));
        const auto* value = dialog->findChild<QLabel*>(QStringLiteral("Value%1").arg(i));
        // findChild returns null for an unknown name, so this has to stop the test before the
        // texts are read.
        ASSERT_TRUE(label && value) << i;
        EXPECT_EQ(label->text(), lines[i].Label + ":");
        EXPECT_EQ(value->text(), lines[i].Value);
    }
    // No label may follow the last line, or the dialog would show more than PropertyLines gave.
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("Label%1").arg(lines.size())), nullptr);
}

/// Takes the URLs the desktop would open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QByteArray> urls;
public Q_SLOTS:
    // Has to be a slot: QDesktopServices calls it by its name. The encoded form keeps bytes that
    // aren't valid UTF-8 comparable.
    void Catch(const QUrl& url) { urls.append(url.toEncoded()); }
};

// Member order matters: the two variables are removed before shell is built and come back only
// after it is gone, so it never sees a session bus.
class DesktopShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Catch");
    }
    // Runs before the members are destroyed, so the desktop services never hold a handler whose
    // object is gone.
    void TearDown() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    // Not even the user's own bus: tests never reach a file manager.
    ScopedEnv address{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
    ScopedEnv runtime{"XDG_RUNTIME_DIR", std::nullopt};
    UrlCatcher catcher;
    TDesktopShell shell;
    QWidget parent;
};

// The fallback opens the folder that contains the item, so even /daten/ordner leads to /daten/.
// None of the paths exists, and fail must not be called.
TEST_F(DesktopShellTest, WithoutAFileManagerTheFolderIsOpened) {
    int failed = 0;
    const auto fail = [&] { ++failed; };
    shell.Open(&parent, "/daten/a\xff b.txt", fail);
    shell.ShowInFolder(&parent, "/daten/unter/c d.txt", fail);
    shell.ShowInFolder(&parent, "/daten/ordner", fail);
    EXPECT_EQ(catcher.urls, (QList<QByteArray>{"file:///daten/a%FF%20b.txt", "file:///daten/unter/",
                                               "file:///daten/"}));
    EXPECT_EQ(failed, 0);
}

TEST_F(DesktopShellTest, WithNoProgramToAskTheCallerIsTold) {
    // No handler and no launcher to be found: the desktop services give up.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // With an empty search path no launcher such as xdg-open can be found; the two browser
    // variables are cleared because Qt also tries the programs they name.
    const ScopedEnv path("PATH", QByteArray("/nirgends"));
    const ScopedEnv browser("BROWSER", std::nullopt);
    const ScopedEnv defaultBrowser("DEFAULT_BROWSER", std::nullopt);
    std::vector<std::string> failed;
    shell.Open(&parent, "/daten/a.txt", [&] { failed.push_back("open"); });
    shell.ShowInFolder(&parent, "/daten/b.txt", [&] { failed.push_back("show"); });
    // Each callback runs exactly once, and before its call returns.
    EXPECT_EQ(failed, (std::vector<std::string>{"open", "show"}));
    EXPECT_TRUE(catcher.urls.isEmpty());
}

TEST_F(DesktopShellTest, WithoutAFileManagerTheOwnPropertiesDialogShows) {
    testsupport::TempTree tree;
    tree.Write("a.txt", "a");
    // Returns while the dialog is still open; the dialog is found afterwards as a child of parent.
    shell.ShowProperties(&parent, {tree.Path("a.txt")});
    auto* dialog = parent.findChild<QDialog*>(QStringLiteral("PropertiesDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Eigenschaften von a.txt"));
    EXPECT_TRUE(catcher.urls.isEmpty());

    // Closed, it goes away.
    dialog->reject();
    QTest::qWait(0);
    // Deferred deletions aren't carried out by ordinary event processing outside a running event
    // loop, so they are sent explicitly. After this the dialog pointer is dangling, and the check
    // searches parent again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(parent.findChild<QDialog*>(QStringLiteral("PropertiesDialog")), nullptr);
}

} // namespace

#include "test_shell.moc"
