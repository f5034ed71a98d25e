// `cmake --install` of this build into an empty folder tree (DESTDIR): every
// file in its place and nothing else, the desktop entry and the metainfo
// accepted by their validators, the manual page rendered with every option of
// the program, and the installed programs running from there.
#include "app/BuiltinImages.h"
#include "tests/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <set>

namespace {

using testsupport::TempTree;

// The defaults describe a run that never ended. ExitCode says something only when Finished is
// true, so callers check Finished first; a program that ends normally with a nonzero code still
// counts as finished.
struct TRun {
    bool Finished = false;
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// Waiting also drains both output channels into the process object's buffers, so a talkative child
// cannot stall on a full pipe, and the texts are complete once it has ended.
TRun RunProgram(const QString& program, const QStringList& args,
                const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    TRun r;
    // False for a program that could not be started, one that crashed and one still running after
    // two minutes, which is how the tests below notice a missing validator.
    r.Finished = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit;
    r.ExitCode = p.exitCode();
    r.Out = QString::fromUtf8(p.readAllStandardOutput());
    r.Err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Paths relative to the install folder, in the form that relativeFilePath gives for the files
// found there.
const QStringList ExpectedFiles = [] {
    QStringList files{
        QStringLiteral("usr/bin/dateisuche"),
        QStringLiteral("usr/bin/dateisuche-cli"),
        QStringLiteral("usr/share/applications/dateisuche.desktop"),
        QStringLiteral("usr/share/metainfo/de.dateisuche.dateisuche.metainfo.xml"),
        QStringLiteral("usr/share/icons/hicolor/scalable/apps/dateisuche.svg"),
        QStringLiteral("usr/share/man/man1/dateisuche-cli.1.gz"),
    };
    // One arg call fills both places of %1, so a size of 48 would give 48x48.
    for (int size : images::ApplicationIconSizes)
        files << QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/dateisuche.png").arg(size);
    // The comparison is one of lists, order included, so both sides are sorted the same way.
    files.sort();
    return files;
}();

// One install for all the tests of this file: it is what they look at.
class Installed : public ::testing::Test {
protected:
    // Runs once before the first test. The outcome is only stored here, and SetUp turns a failed
    // install into a failure of each test.
    static void SetUpTestSuite() {
        Dest = new QTemporaryDir;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // DESTDIR goes in front of the prefix: with /usr the files land in usr below the temporary
        // folder, and the system's own /usr stays untouched.
        env.insert(QStringLiteral("DESTDIR"), Dest->path());
        const TRun r = RunProgram(QStringLiteral(CMAKE_COMMAND),
                                  {QStringLiteral("--install"), QStringLiteral(BUILD_DIR),
                                   QStringLiteral("--prefix"), QStringLiteral("/usr")},
                                  env);
        InstallOk = r.Finished && r.ExitCode == 0;
        InstallLog = r.Out + r.Err;
    }
    // Deleting the QTemporaryDir removes the installed tree from the disk as well.
    static void TearDownTestSuite() {
        delete Dest;
        Dest = nullptr;
    }
    // A fatal failure in SetUp keeps the test body from running, so no test looks at a half-made
    // install.
    void SetUp() override { ASSERT_TRUE(InstallOk) << InstallLog.toStdString(); }

    // Valid only between SetUpTestSuite and TearDownTestSuite, while Dest points to a folder.
    static QString At(const QString& rel) { return Dest->path() + QLatin1Char('/') + rel; }

    // Static because googletest makes a new fixture object for each test, while the install is
    // shared.
    static inline QTemporaryDir* Dest = nullptr;
    static inline bool InstallOk = false;
    static inline QString InstallLog;
};

TEST_F(Installed, EveryFileInItsPlaceAndNothingElse) {
    QStringList found;
    // Hidden and System bring in dot files and special files too, so that these count as
    // unexpected. Folders themselves are not listed.
    QDirIterator it(Dest->path(), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(Dest->path()).relativeFilePath(it.next());
    found.sort();
    EXPECT_EQ(found, ExpectedFiles);

    for (const char* program : {"usr/bin/dateisuche", "usr/bin/dateisuche-cli"})
        EXPECT_TRUE(QFileInfo(At(QString::fromLatin1(program))).isExecutable()) << program;
    for (int size : images::ApplicationIconSizes) {
        const QImage icon(
            At(QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/dateisuche.png").arg(size)));
        // An image that is missing or cannot be read loads as a null image of size 0x0, so it
        // fails here as well.
        EXPECT_EQ(icon.size(), QSize(size, size)) << size;
    }
}

TEST_F(Installed, DesktopEntryIsValidAndStartsTheInstalledWindow) {
    const QString entry = At(QStringLiteral("usr/share/applications/dateisuche.desktop"));
    const TRun check = RunProgram(QStringLiteral("desktop-file-validate"), {entry});
    ASSERT_TRUE(check.Finished) << "desktop-file-validate is missing";
    EXPECT_EQ(check.ExitCode, 0);
    // Remarks that leave the exit code at 0 also fail the test.
    EXPECT_EQ(check.Out + check.Err, QString());

    QSettings desktop(entry, QSettings::IniFormat);
    desktop.beginGroup(QStringLiteral("Desktop Entry"));
    EXPECT_EQ(desktop.value(QStringLiteral("Name")).toString(),
              QStringLiteral("Erweiterte Suche nach Dateien"));
    EXPECT_EQ(desktop.value(QStringLiteral("Exec")).toString(), QStringLiteral("dateisuche"));
    EXPECT_TRUE(QFileInfo(At(QStringLiteral("usr/bin/dateisuche"))).isExecutable());
    EXPECT_EQ(desktop.value(QStringLiteral("Icon")).toString(), QStringLiteral("dateisuche"));
}

TEST_F(Installed, MetainfoIsValid) {
    // With --no-net the result does not depend on a network connection.
    const TRun check = RunProgram(
        QStringLiteral("appstreamcli"),
        {QStringLiteral("validate"), QStringLiteral("--no-net"),
         At(QStringLiteral("usr/share/metainfo/de.dateisuche.dateisuche.metainfo.xml"))});
    ASSERT_TRUE(check.Finished) << "appstreamcli is missing";
    EXPECT_EQ(check.ExitCode, 0) << (check.Out + check.Err).toStdString();
}

// The manual page renders without a warning and names every option that the
// installed program's --help names.
TEST_F(Installed, ManualPageRendersWithEveryOptionOfTheProgram) {
    const QString page = At(QStringLiteral("usr/share/man/man1/dateisuche-cli.1.gz"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A fixed width and a UTF-8 locale make the rendered text independent of the caller's terminal
    // and language; the heading with an umlaut looked for below needs the latter.
    env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // Keeps the formatter's messages on standard error, without which the check for an empty Err
    // could pass despite warnings.
    env.insert(QStringLiteral("MAN_KEEP_STDERR"), QStringLiteral("1"));
    const TRun man = RunProgram(QStringLiteral("man"), {QStringLiteral("-l"), page}, env);
    ASSERT_TRUE(man.Finished) << "man is missing";
    EXPECT_EQ(man.ExitCode, 0);
    EXPECT_EQ(man.Err, QString());
    EXPECT_TRUE(man.Out.contains(QStringLiteral("ÜBERSICHT")));

    const TRun help =
        RunProgram(At(QStringLiteral("usr/bin/dateisuche-cli")), {QStringLiteral("--help")});
    ASSERT_TRUE(help.Finished);
    EXPECT_EQ(help.ExitCode, 0);
    ASSERT_TRUE(help.Out.startsWith(QStringLiteral("Aufruf: dateisuche-cli")));
    // man hyphenates long words at the line's end; options are never split.
    std::set<QString> options;
    // The lookbehind refuses a hyphen that follows a word character or another hyphen. In
    // "dateisuche-cli --help" the "-cli" is skipped, and "--help" is taken once as a whole, not
    // again as "-help".
    const QRegularExpression option(QStringLiteral("(?<![\\w-])(--?[a-z][a-z-]*)"));
    for (auto m = option.globalMatch(help.Out); m.hasNext();)
        options.insert(m.next().captured(1));
    // Guards the loop below, which would pass without checking anything if the expression matched
    // nothing.
    EXPECT_TRUE(options.count(QStringLiteral("--check")) && options.count(QStringLiteral("-q")));
    for (const QString& name : options)
        EXPECT_TRUE(man.Out.contains(name)) << name.toStdString();
}

TEST_F(Installed, CompanionSearchesFromTheInstalledPlace) {
    TempTree tree;
    tree.write("a/Brief.txt", "Angebot");
    tree.write("a/Notiz.txt", "nichts");
    const TRun r = RunProgram(At(QStringLiteral("usr/bin/dateisuche-cli")),
                              {QStringLiteral("-q"), QStringLiteral("--contains"),
                               QStringLiteral("Angebot"), QString::fromStdString(tree.root())});
    ASSERT_TRUE(r.Finished);
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    // The line starts with path and size: "Angebot" is 7 bytes long.
    EXPECT_TRUE(
        r.Out.startsWith(QString::fromStdString(tree.path("a/Brief.txt")) + QStringLiteral("|7|")))
        << r.Out.toStdString();
    // Exactly one line, so Notiz.txt, which lacks the text, was not listed.
    EXPECT_EQ(r.Out.count(QLatin1Char('\n')), 1);
}

// The window starts from its installed place: it gets as far as setting up
// its form, which makes the settings folder of a fresh home, and is still
// running then. It has no command to quit, so it is ended.
TEST_F(Installed, WindowStartsFromTheInstalledPlace) {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    // The XDG variables take precedence over HOME, so inherited values would lead the program to
    // the real user's folders.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));
    QProcess window;
    window.setProcessEnvironment(env);
    window.start(At(QStringLiteral("usr/bin/dateisuche")), {});
    ASSERT_TRUE(window.waitForStarted());
    const QString settings = home.path() + QStringLiteral("/.config/dateisuche");
    // Polls for at most 600 times 100 ms, one minute. waitForFinished serves as the pause and
    // returns early if the window ends, which also ends the loop.
    for (int i = 0; i < 600 && !QFileInfo::exists(settings) && window.state() == QProcess::Running;
         ++i)
        window.waitForFinished(100);
    EXPECT_TRUE(QFileInfo(settings).isDir());
    // Another half second catches a program that dies right after making the folder.
    EXPECT_FALSE(window.waitForFinished(500)) << window.readAllStandardError().toStdString();
    EXPECT_EQ(window.state(), QProcess::Running);
    window.kill();
    // Waits for the killed process to be gone before its home folder is removed.
    window.waitForFinished();
}

} // namespace
