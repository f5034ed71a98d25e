// SPDX-License-Identifier: GPL-3.0-or-later
// `cmake --install` of this build into an empty folder tree (DESTDIR): every
// file in its place and nothing else, each in the package of its program, the
// desktop entry and the metainfo accepted by their validators, folders left to
// the file manager with "search here" in the file managers' own menus, the
// manual pages rendered (the companion's with every option of the program),
// license, copyright and changelog, the bash completion, the installed
// programs running from there, and the install removed again by its manifest.
#include "app/BuiltinImages.h"
#include "tests/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace {

using testsupport::TempTree;

struct TRun {
    bool Finished = false;
    int ExitCode = -1;
    QString Out;
    QString Err;
};

TRun RunProgram(const QString& program, const QStringList& args,
                const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    TRun r;
    r.Finished = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit;
    r.ExitCode = p.exitCode();
    r.Out = QString::fromUtf8(p.readAllStandardOutput());
    r.Err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

/// What the companion's package holds: the program on Qt Core and its texts.
const QStringList CompanionFiles = [] {
    QStringList files{
        QStringLiteral("usr/bin/dateisuche-cli"),
        QStringLiteral("usr/share/man/man1/dateisuche-cli.1.gz"),
        QStringLiteral("usr/share/bash-completion/completions/dateisuche-cli"),
    };
    files.sort();
    return files;
}();

/// What the window's package holds besides its copyright and changelog.
const QStringList WindowFiles = [] {
    QStringList files{
        QStringLiteral("usr/bin/dateisuche"),
        QStringLiteral("usr/share/applications/dateisuche.desktop"),
        QStringLiteral("usr/share/metainfo/de.dateisuche.dateisuche.metainfo.xml"),
        QStringLiteral("usr/share/icons/hicolor/scalable/apps/dateisuche.svg"),
        QStringLiteral("usr/share/kio/servicemenus/dateisuche.desktop"),
        QStringLiteral("usr/share/nemo/actions/dateisuche.nemo_action"),
        QStringLiteral("usr/share/nemo/actions/dateisuche-hier.nemo_action"),
        QStringLiteral("usr/share/file-manager/actions/dateisuche.desktop"),
        QStringLiteral("usr/share/man/man1/dateisuche.1.gz"),
    };
    for (int size : images::ApplicationIconSizes)
        files << QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/dateisuche.png").arg(size);
    files.sort();
    return files;
}();

/// The copyright and changelog of one package, in its own documents folder.
QStringList PackageDocs(const QString& package) {
    return {QStringLiteral("usr/share/doc/%1/changelog.Debian.gz").arg(package),
            QStringLiteral("usr/share/doc/%1/copyright").arg(package)};
}

/// A plain install: both programs, the copyright and changelog once.
const QStringList ExpectedFiles = [] {
    QStringList files = CompanionFiles + WindowFiles + PackageDocs(QStringLiteral("dateisuche"));
    files.sort();
    return files;
}();

/// Every file below a folder, relative to it, sorted.
QStringList FilesBelow(const QString& root) {
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(root).relativeFilePath(it.next());
    found.sort();
    return found;
}

/// A list of files as lines, for a readable comparison.
std::string Listing(const QStringList& files) {
    return files.join(QLatin1Char('\n')).toStdString();
}

/// Runs `cmake --install` of this build into destdir, with the prefix the
/// package uses; extra arguments choose a component.
TRun InstallInto(const QString& destdir, const QStringList& extra = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DESTDIR"), destdir);
    return RunProgram(QStringLiteral(CMAKE_COMMAND),
                      QStringList{QStringLiteral("--install"), QStringLiteral(BUILD_DIR),
                                  QStringLiteral("--prefix"), QStringLiteral("/usr")} +
                          extra,
                      env);
}

// One install for all the tests of this file: it is what they look at.
class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Dest = new QTemporaryDir;
        const TRun r = InstallInto(Dest->path());
        InstallOk = r.Finished && r.ExitCode == 0;
        InstallLog = r.Out + r.Err;
    }
    static void TearDownTestSuite() {
        delete Dest;
        Dest = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(InstallOk) << InstallLog.toStdString(); }

    static QString At(const QString& rel) { return Dest->path() + QLatin1Char('/') + rel; }

    static inline QTemporaryDir* Dest = nullptr;
    static inline bool InstallOk = false;
    static inline QString InstallLog;
};

TEST_F(Installed, EveryFileInItsPlaceAndNothingElse) {
    EXPECT_EQ(Listing(FilesBelow(Dest->path())), Listing(ExpectedFiles));

    for (const char* program : {"usr/bin/dateisuche", "usr/bin/dateisuche-cli"})
        EXPECT_TRUE(QFileInfo(At(QString::fromLatin1(program))).isExecutable()) << program;
    for (int size : images::ApplicationIconSizes) {
        const QImage icon(
            At(QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/dateisuche.png").arg(size)));
        EXPECT_EQ(icon.size(), QSize(size, size)) << size;
    }
}

/// The keys of one group of a desktop entry (or a file of its form), as
/// written; the first of a key wins, as the readers take it.
std::map<QString, QString>
DesktopEntryKeys(const QString& path, const QString& group = QStringLiteral("Desktop Entry")) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << path.toStdString();
    std::map<QString, QString> keys;
    bool inGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')))
            inGroup = line == QLatin1Char('[') + group + QLatin1Char(']');
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (inGroup && eq > 0)
            keys.emplace(line.left(eq), line.mid(eq + 1));
    }
    return keys;
}

// The entry starts the installed window, with a folder as its argument when
// it is given one, and claims no type: a folder opened anywhere stays with
// the file manager.
TEST_F(Installed, DesktopEntryIsValidAndClaimsNoFolders) {
    const QString entry = At(QStringLiteral("usr/share/applications/dateisuche.desktop"));
    const TRun check = RunProgram(QStringLiteral("desktop-file-validate"), {entry});
    ASSERT_TRUE(check.Finished) << "desktop-file-validate is missing";
    EXPECT_EQ(check.ExitCode, 0);
    EXPECT_EQ(check.Out + check.Err, QString());

    std::map<QString, QString> keys = DesktopEntryKeys(entry);
    EXPECT_EQ(keys[QStringLiteral("Name")], QStringLiteral("Erweiterte Suche nach Dateien"));
    EXPECT_EQ(keys[QStringLiteral("Exec")], QStringLiteral("dateisuche %f"));
    EXPECT_TRUE(QFileInfo(At(QStringLiteral("usr/bin/dateisuche"))).isExecutable());
    EXPECT_EQ(keys[QStringLiteral("Icon")], QStringLiteral("dateisuche"));
    EXPECT_EQ(keys.count(QStringLiteral("MimeType")), 0u);
    EXPECT_EQ(keys.count(QStringLiteral("InitialPreference")), 0u);
}

/// A scratch desktop for xdg-mime: system and local data folders, a home,
/// no desktop named, so xdg-mime answers by the freedesktop rules alone.
struct TScratchDesktop {
    QTemporaryDir Root;
    QString System() const { return Root.path() + QStringLiteral("/usr/share"); }
    QString Local() const { return Root.path() + QStringLiteral("/usr/local/share"); }

    /// Writes a file manager's entry that opens folders into the system's
    /// applications, as its package installs it.
    void AddFileManager(const QString& id) const {
        QDir().mkpath(System() + QStringLiteral("/applications"));
        QFile entry(System() + QStringLiteral("/applications/") + id);
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Dateimanager\nExec=fm %U\n"
                    "MimeType=inode/directory;\n");
    }

    /// Copies the installed menu entries into the applications of a data folder.
    void AddOurs(const QString& installedApplications, const QString& dataFolder) const {
        const QString target = dataFolder + QStringLiteral("/applications/");
        QDir().mkpath(target);
        for (const QString& name : QDir(installedApplications).entryList(QDir::Files))
            ASSERT_TRUE(
                QFile::copy(installedApplications + QLatin1Char('/') + name, target + name));
    }

    /// Builds the MIME cache of every applications folder, as the package
    /// system's trigger of update-desktop-database does.
    void UpdateCaches() const {
        for (const QString& data : {System(), Local()}) {
            const QString applications = data + QStringLiteral("/applications");
            if (!QFileInfo(applications).isDir())
                continue;
            const TRun r = RunProgram(QStringLiteral("update-desktop-database"), {applications});
            ASSERT_TRUE(r.Finished) << "update-desktop-database is missing";
            ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        }
    }

    /// What `xdg-mime query default inode/directory` answers here.
    std::string DefaultForFolders() const {
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        env.insert(QStringLiteral("HOME"), Root.path() + QStringLiteral("/home"));
        env.insert(QStringLiteral("XDG_DATA_HOME"),
                   Root.path() + QStringLiteral("/home/.local/share"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"),
                   Root.path() + QStringLiteral("/home/.config"));
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), Root.path() + QStringLiteral("/etc/xdg"));
        // /usr/local/share before /usr/share, as the systems set it.
        env.insert(QStringLiteral("XDG_DATA_DIRS"), Local() + QLatin1Char(':') + System());
        const TRun r = RunProgram(
            QStringLiteral("xdg-mime"),
            {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("inode/directory")},
            env);
        EXPECT_TRUE(r.Finished) << "xdg-mime is missing (xdg-utils)";
        return r.Out.trimmed().toStdString();
    }
};

// Where the desktop sets no default program for folders, the file manager's
// entry stays the default after ours is installed, whether ours lies beside
// it (the package) or in /usr/local (cmake --install), with or without the
// MIME cache; and with no file manager at all, ours is no default either.
TEST_F(Installed, FoldersStayWithTheFileManager) {
    const QString ours = At(QStringLiteral("usr/share/applications"));
    const QStringList fileManagers{
        QStringLiteral("thunar.desktop"), QStringLiteral("pcmanfm.desktop"),
        QStringLiteral("org.gnome.Nautilus.desktop"), QStringLiteral("nemo.desktop"),
        QStringLiteral("org.kde.dolphin.desktop")};
    for (const QString& fileManager : fileManagers) {
        for (const bool local : {false, true}) {
            for (const bool cached : {false, true}) {
                SCOPED_TRACE(fileManager.toStdString() + (local ? " local" : " beside") +
                             (cached ? " cached" : " uncached"));
                TScratchDesktop desktop;
                desktop.AddFileManager(fileManager);
                desktop.AddOurs(ours, local ? desktop.Local() : desktop.System());
                if (cached)
                    desktop.UpdateCaches();
                EXPECT_EQ(desktop.DefaultForFolders(), fileManager.toStdString());
            }
        }
    }
    TScratchDesktop bare;
    bare.AddOurs(ours, bare.System());
    bare.UpdateCaches();
    EXPECT_EQ(bare.DefaultForFolders(), std::string());
}

// "Hier nach Dateien suchen" in the menus of Dolphin, Nemo and the file
// managers of FileManager-Actions: each runs the installed window with the
// folder as its one argument (a field code the file manager fills, no shell),
// shows the window's icon, and is offered for folders only.
TEST_F(Installed, FileManagersOfferSearchHere) {
    struct TKey {
        const char* group;
        const char* key;
        const char* value;
    };
    const struct {
        const char* file;
        const char* labelGroup; // of Name and the icon
        const char* iconKey;
        const char* execGroup;
        std::vector<TKey> folderKeys;
        bool executable;
    } menus[] = {
        {"usr/share/kio/servicemenus/dateisuche.desktop",
         "Desktop Action dateisuche",
         "Icon",
         "Desktop Action dateisuche",
         {{"Desktop Entry", "Type", "Service"},
          {"Desktop Entry", "X-KDE-ServiceTypes", "KonqPopupMenu/Plugin"},
          {"Desktop Entry", "MimeType", "inode/directory;"},
          {"Desktop Entry", "Actions", "dateisuche;"},
          {"Desktop Entry", "X-KDE-MaxNumberOfUrls", "1"}},
         true},
        {"usr/share/nemo/actions/dateisuche.nemo_action",
         "Nemo Action",
         "Icon-Name",
         "Nemo Action",
         {{"Nemo Action", "Selection", "s"},
          {"Nemo Action", "Extensions", "dir;"},
          {"Nemo Action", "Quote", "double"}},
         false},
        {"usr/share/nemo/actions/dateisuche-hier.nemo_action",
         "Nemo Action",
         "Icon-Name",
         "Nemo Action",
         {{"Nemo Action", "Selection", "none"},
          {"Nemo Action", "Extensions", "any;"},
          {"Nemo Action", "Quote", "double"}},
         false},
        {"usr/share/file-manager/actions/dateisuche.desktop",
         "Desktop Entry",
         "Icon",
         "X-Action-Profile ordner",
         {{"Desktop Entry", "Type", "Action"},
          {"Desktop Entry", "Profiles", "ordner;"},
          {"Desktop Entry", "TargetLocation", "true"},
          {"X-Action-Profile ordner", "MimeTypes", "inode/directory;"},
          {"X-Action-Profile ordner", "SelectionCount", "=1"}},
         false},
    };
    const QStringList folderCodes{QStringLiteral("%f"), QStringLiteral("%F"), QStringLiteral("%u"),
                                  QStringLiteral("%U"), QStringLiteral("%P")};
    for (const auto& m : menus) {
        SCOPED_TRACE(m.file);
        const QString path = At(QString::fromLatin1(m.file));
        ASSERT_TRUE(QFileInfo(path).isFile());
        EXPECT_EQ(QFileInfo(path).isExecutable(), m.executable);

        std::map<QString, QString> label =
            DesktopEntryKeys(path, QString::fromLatin1(m.labelGroup));
        EXPECT_EQ(label[QStringLiteral("Name")], QStringLiteral("Hier nach Dateien suchen"));
        EXPECT_EQ(label[QString::fromLatin1(m.iconKey)], QStringLiteral("dateisuche"));

        std::map<QString, QString> run = DesktopEntryKeys(path, QString::fromLatin1(m.execGroup));
        const QStringList exec = run[QStringLiteral("Exec")].split(QLatin1Char(' '));
        ASSERT_EQ(exec.size(), 2) << run[QStringLiteral("Exec")].toStdString();
        EXPECT_EQ(exec[0], QStringLiteral("dateisuche"));
        EXPECT_TRUE(QFileInfo(At(QStringLiteral("usr/bin/") + exec[0])).isExecutable());
        EXPECT_TRUE(folderCodes.contains(exec[1])) << exec[1].toStdString();

        for (const TKey& k : m.folderKeys) {
            SCOPED_TRACE(k.key);
            std::map<QString, QString> group = DesktopEntryKeys(path, QString::fromLatin1(k.group));
            EXPECT_EQ(group[QString::fromLatin1(k.key)], QString::fromUtf8(k.value));
        }
    }
}

TEST_F(Installed, MetainfoIsValid) {
    const TRun check = RunProgram(
        QStringLiteral("appstreamcli"),
        {QStringLiteral("validate"), QStringLiteral("--no-net"),
         At(QStringLiteral("usr/share/metainfo/de.dateisuche.dateisuche.metainfo.xml"))});
    ASSERT_TRUE(check.Finished) << "appstreamcli is missing";
    EXPECT_EQ(check.ExitCode, 0) << (check.Out + check.Err).toStdString();
}

/// A manual page of the install as man shows it on an 80-column terminal.
TRun ManualPage(const QString& page) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("MAN_KEEP_STDERR"), QStringLiteral("1"));
    return RunProgram(QStringLiteral("man"), {QStringLiteral("-l"), page}, env);
}

// Both manual pages render without a warning, each with its synopsis.
TEST_F(Installed, ManualPagesRender) {
    const struct {
        const char* page;
        const char* synopsis;
    } pages[] = {
        {"usr/share/man/man1/dateisuche.1.gz", "dateisuche [ORDNER]"},
        {"usr/share/man/man1/dateisuche-cli.1.gz", "dateisuche-cli --check DATEI"},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.page);
        const TRun man = ManualPage(At(QString::fromLatin1(p.page)));
        ASSERT_TRUE(man.Finished) << "man is missing";
        EXPECT_EQ(man.ExitCode, 0);
        EXPECT_EQ(man.Err, QString());
        EXPECT_TRUE(man.Out.contains(QStringLiteral("ÜBERSICHT")));
        EXPECT_TRUE(man.Out.contains(QString::fromLatin1(p.synopsis))) << man.Out.toStdString();
    }
}

// The companion's manual page names every option that the installed
// program's --help names.
TEST_F(Installed, ManualPageHasEveryOptionOfTheCompanion) {
    const TRun man = ManualPage(At(QStringLiteral("usr/share/man/man1/dateisuche-cli.1.gz")));
    ASSERT_TRUE(man.Finished) << "man is missing";

    const TRun help =
        RunProgram(At(QStringLiteral("usr/bin/dateisuche-cli")), {QStringLiteral("--help")});
    ASSERT_TRUE(help.Finished);
    EXPECT_EQ(help.ExitCode, 0);
    ASSERT_TRUE(help.Out.startsWith(QStringLiteral("Aufruf: dateisuche-cli")));
    // man hyphenates long words at the line's end; options are never split.
    std::set<QString> options;
    const QRegularExpression option(QStringLiteral("(?<![\\w-])(--?[a-z0-9][a-z-]*)"));
    for (auto m = option.globalMatch(help.Out); m.hasNext();)
        options.insert(m.next().captured(1));
    EXPECT_TRUE(options.count(QStringLiteral("--check")) && options.count(QStringLiteral("-q")) &&
                options.count(QStringLiteral("-0")));
    for (const QString& name : options)
        EXPECT_TRUE(man.Out.contains(name)) << name.toStdString();
}

// The copyright is in Debian's machine-readable form, and the changelog's
// newest entry is the version being built.
TEST_F(Installed, CopyrightAndChangelogOfThisVersion) {
    QFile copyright(At(QStringLiteral("usr/share/doc/dateisuche/copyright")));
    ASSERT_TRUE(copyright.open(QIODevice::ReadOnly));
    EXPECT_TRUE(copyright.readLine().startsWith(
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"));

    QTemporaryDir dir;
    const QString changelog = dir.path() + QStringLiteral("/changelog");
    QProcess gunzip;
    gunzip.setStandardOutputFile(changelog);
    gunzip.start(QStringLiteral("gzip"),
                 {QStringLiteral("-dc"),
                  At(QStringLiteral("usr/share/doc/dateisuche/changelog.Debian.gz"))});
    ASSERT_TRUE(gunzip.waitForFinished());
    ASSERT_EQ(gunzip.exitCode(), 0);
    const TRun version = RunProgram(
        QStringLiteral("dpkg-parsechangelog"),
        {QStringLiteral("-l"), changelog, QStringLiteral("-S"), QStringLiteral("Version")});
    ASSERT_TRUE(version.Finished) << "dpkg-parsechangelog is missing";
    EXPECT_EQ(version.Err, QString());
    EXPECT_EQ(version.Out, QStringLiteral(PROJECT_VERSION "-1\n"));
}

/// The paragraphs of a Debian copyright file, each as its fields; a field's
/// value is its first line.
std::vector<std::map<QString, QString>> CopyrightParagraphs(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << path.toStdString();
    std::vector<std::map<QString, QString>> paragraphs(1);
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).chopped(1);
        if (line.trimmed().isEmpty()) {
            if (!paragraphs.back().empty())
                paragraphs.emplace_back();
            continue;
        }
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (!line.startsWith(QLatin1Char(' ')) && colon > 0)
            paragraphs.back().emplace(line.left(colon), line.mid(colon + 1).trimmed());
    }
    if (paragraphs.back().empty())
        paragraphs.pop_back();
    return paragraphs;
}

// The project is GPL-3.0-or-later, and says so in every place that is read:
// LICENSE at the root holds the GPL's text, the copyright file gives the
// license of all files with its text, the metainfo names it for AppStream.
TEST_F(Installed, LicenseIsGplThreeOrLater) {
    QFile license(QStringLiteral(SOURCE_DIR "/LICENSE"));
    ASSERT_TRUE(license.open(QIODevice::ReadOnly));
    const QByteArray text = license.readAll();
    EXPECT_TRUE(text.contains("GNU GENERAL PUBLIC LICENSE") &&
                text.contains("Version 3, 29 June 2007") &&
                text.contains("END OF TERMS AND CONDITIONS"));
    QFile system(QStringLiteral("/usr/share/common-licenses/GPL-3"));
    if (system.open(QIODevice::ReadOnly)) {
        EXPECT_EQ(text, system.readAll());
    }

    const auto paragraphs =
        CopyrightParagraphs(At(QStringLiteral("usr/share/doc/dateisuche/copyright")));
    ASSERT_FALSE(paragraphs.empty());
    bool allFiles = false;
    bool licenseText = false;
    for (const auto& p : paragraphs) {
        const auto files = p.find(QStringLiteral("Files"));
        const auto name = p.find(QStringLiteral("License"));
        if (files != p.end() && files->second == QStringLiteral("*"))
            allFiles = name != p.end() && name->second == QStringLiteral("GPL-3.0-or-later");
        if (files == p.end() && name != p.end() &&
            name->second == QStringLiteral("GPL-3.0-or-later"))
            licenseText = true;
    }
    EXPECT_TRUE(allFiles);
    EXPECT_TRUE(licenseText);

    QFile metainfo(At(QStringLiteral("usr/share/metainfo/de.dateisuche.dateisuche.metainfo.xml")));
    ASSERT_TRUE(metainfo.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&metainfo);
    QString projectLicense;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement &&
            xml.name() == QLatin1String("project_license"))
            projectLicense = xml.readElementText();
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(projectLicense, QStringLiteral("GPL-3.0-or-later"));
}

// Each program's package holds its own files and its own copyright and
// changelog: the companion's (component cli) the program, its manual page and
// completion, linked to Qt Core alone; the window's (component window) all
// else. What a plain install has only once, or not at all, is there for each.
TEST_F(Installed, EachPackageHoldsItsProgram) {
    const struct {
        const char* component;
        QStringList files;
    } packages[] = {
        {"cli", CompanionFiles + PackageDocs(QStringLiteral("dateisuche-cli")) +
                    QStringList{QStringLiteral("usr/share/lintian/overrides/dateisuche-cli")}},
        {"window", WindowFiles + PackageDocs(QStringLiteral("dateisuche")) +
                       QStringList{QStringLiteral("usr/share/lintian/overrides/dateisuche")}},
    };
    for (const auto& p : packages) {
        SCOPED_TRACE(p.component);
        QTemporaryDir dir;
        const TRun r = InstallInto(
            dir.path(), {QStringLiteral("--component"), QString::fromLatin1(p.component)});
        ASSERT_TRUE(r.Finished && r.ExitCode == 0) << (r.Out + r.Err).toStdString();
        QStringList expected = p.files;
        expected.sort();
        EXPECT_EQ(Listing(FilesBelow(dir.path())), Listing(expected));
    }

    // The libraries the programs load, as the dynamic loader reads them.
    const auto needed = [](const QString& program) {
        const TRun objdump = RunProgram(QStringLiteral("objdump"), {QStringLiteral("-p"), program});
        EXPECT_TRUE(objdump.Finished && objdump.ExitCode == 0) << "objdump is missing";
        QStringList libraries;
        static const QRegularExpression line(QStringLiteral("^\\s*NEEDED\\s+(\\S+)$"),
                                             QRegularExpression::MultilineOption);
        for (auto m = line.globalMatch(objdump.Out); m.hasNext();)
            libraries << m.next().captured(1);
        return libraries;
    };
    const QStringList companion = needed(At(QStringLiteral("usr/bin/dateisuche-cli")));
    EXPECT_TRUE(companion.contains(QStringLiteral("libQt6Core.so.6")))
        << companion.join(' ').toStdString();
    for (const QString& lib : companion)
        EXPECT_FALSE(lib.startsWith(QStringLiteral("libQt6")) &&
                     lib != QStringLiteral("libQt6Core.so.6"))
            << lib.toStdString();
    EXPECT_TRUE(needed(At(QStringLiteral("usr/bin/dateisuche")))
                    .contains(QStringLiteral("libQt6Widgets.so.6")));
}

// What the README says to undo a cmake --install: the manifest lists every
// file installed, and `xargs -d '\n' rm -f -- < install_manifest.txt` leaves
// no file of the install behind. The install goes to a prefix of its own (not
// DESTDIR, which the manifest leaves out), so the command runs as written.
TEST_F(Installed, ManifestUndoesTheInstall) {
    QTemporaryDir dir;
    const QString prefix = dir.path() + QStringLiteral("/usr");
    const TRun r = RunProgram(QStringLiteral(CMAKE_COMMAND),
                              {QStringLiteral("--install"), QStringLiteral(BUILD_DIR),
                               QStringLiteral("--prefix"), prefix});
    ASSERT_TRUE(r.Finished && r.ExitCode == 0) << (r.Out + r.Err).toStdString();
    ASSERT_EQ(Listing(FilesBelow(dir.path())), Listing(ExpectedFiles));

    const QString manifest = QStringLiteral(BUILD_DIR "/install_manifest.txt");
    QFile lines(manifest);
    ASSERT_TRUE(lines.open(QIODevice::ReadOnly | QIODevice::Text));
    while (!lines.atEnd()) {
        const QString line = QString::fromUtf8(lines.readLine()).chopped(1);
        ASSERT_TRUE(line.startsWith(prefix + QLatin1Char('/'))) << line.toStdString();
    }

    QProcess xargs;
    xargs.setStandardInputFile(manifest);
    xargs.start(QStringLiteral("xargs"),
                {QStringLiteral("-d"), QStringLiteral("\\n"), QStringLiteral("rm"),
                 QStringLiteral("-f"), QStringLiteral("--")});
    ASSERT_TRUE(xargs.waitForFinished(60000));
    EXPECT_EQ(xargs.exitCode(), 0) << xargs.readAllStandardError().toStdString();
    EXPECT_EQ(Listing(FilesBelow(dir.path())), std::string());
}

// Sourced as bash-completion sources it, the installed script completes the
// companion.
TEST_F(Installed, BashCompletionCompletesTheCompanion) {
    const TRun bash = RunProgram(
        QStringLiteral("bash"),
        {QStringLiteral("-c"), QStringLiteral("source \"$1\" && complete -p dateisuche-cli"),
         QStringLiteral("bash"),
         At(QStringLiteral("usr/share/bash-completion/completions/dateisuche-cli"))});
    ASSERT_TRUE(bash.Finished);
    EXPECT_EQ(bash.ExitCode, 0) << bash.Err.toStdString();
    EXPECT_EQ(bash.Out, QStringLiteral("complete -F _dateisuche_cli dateisuche-cli\n"));
}

TEST_F(Installed, CompanionSearchesFromTheInstalledPlace) {
    TempTree tree;
    tree.Write("a/Brief.txt", "Angebot");
    tree.Write("a/Notiz.txt", "nichts");
    const TRun r = RunProgram(At(QStringLiteral("usr/bin/dateisuche-cli")),
                              {QStringLiteral("-q"), QStringLiteral("--contains"),
                               QStringLiteral("Angebot"), QString::fromStdString(tree.Root())});
    ASSERT_TRUE(r.Finished);
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_TRUE(
        r.Out.startsWith(QString::fromStdString(tree.Path("a/Brief.txt")) + QStringLiteral("|7|")))
        << r.Out.toStdString();
    EXPECT_EQ(r.Out.count(QLatin1Char('\n')), 1);
}

// The window starts from its installed place: it gets as far as setting up
// its form, which makes the settings folder of a fresh home, and is still
// running then. It has no command to quit, so it is ended.
TEST_F(Installed, WindowStartsFromTheInstalledPlace) {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));
    QProcess window;
    window.setProcessEnvironment(env);
    window.start(At(QStringLiteral("usr/bin/dateisuche")), {});
    ASSERT_TRUE(window.waitForStarted());
    const QString settings = home.path() + QStringLiteral("/.config/dateisuche");
    for (int i = 0; i < 600 && !QFileInfo::exists(settings) && window.state() == QProcess::Running;
         ++i)
        window.waitForFinished(100);
    EXPECT_TRUE(QFileInfo(settings).isDir());
    EXPECT_FALSE(window.waitForFinished(500)) << window.readAllStandardError().toStdString();
    EXPECT_EQ(window.state(), QProcess::Running);
    window.kill();
    window.waitForFinished();
}

} // namespace
