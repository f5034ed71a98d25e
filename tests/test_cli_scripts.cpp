// SPDX-License-Identifier: GPL-3.0-or-later
// dateisuche-cli as scripts and pipelines run it: the real program on trees
// the tests make, through real pipes.
#include "platform/Terminal.h"
#include "tests/TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::TempTree;
using Lines = std::vector<std::string>;
using testsupport::ReadAll;
using testsupport::Sorted;
using testsupport::Split;

/// How a test starts the companion.
struct TStart {
    std::vector<std::string> Args = {};
    /// Signals ignored when it starts, as `trap '' PIPE` or a background job
    /// of a script leaves them; the others are at their default.
    std::vector<int> Ignored = {};
    std::string OutFile = {}; ///< standard output into this file rather than a pipe
    std::string Folder = {};  ///< the working folder
    std::vector<std::pair<QString, QString>> Env = {};
    /// Without root's right to pass over file permissions, so that a folder
    /// without permissions is one for the program too.
    bool Unprivileged = false;
};

struct TRun {
    int Code = -1;  ///< the exit status, when it exited
    int Signal = 0; ///< the signal that ended it
    std::string Out, Err;
};

/// Whether a test can run the program bound by file permissions.
bool CanRunUnprivileged() {
    return ::geteuid() != 0 || QFile::exists(QStringLiteral("/usr/bin/setpriv"));
}

void Prepare(QProcess& p, const TStart& s) {
    QString program = QStringLiteral(DATEISUCHE_CLI);
    QStringList args;
    if (s.Unprivileged && ::geteuid() == 0) {
        const QString drop = QStringLiteral("-dac_override,-dac_read_search,-fowner");
        args << QStringLiteral("--inh-caps=") + drop << QStringLiteral("--bounding-set=") + drop
             << QStringLiteral("--") << program;
        program = QStringLiteral("/usr/bin/setpriv");
    }
    for (const std::string& a : s.Args)
        args << QString::fromStdString(a);
    p.setProgram(program);
    p.setArguments(args);
    if (!s.OutFile.empty())
        p.setStandardOutputFile(QString::fromStdString(s.OutFile));
    if (!s.Folder.empty())
        p.setWorkingDirectory(QString::fromStdString(s.Folder));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : s.Env)
        env.insert(name, value);
    p.setProcessEnvironment(env);
    const std::vector<int> ignored = s.Ignored;
    p.setChildProcessModifier([ignored] {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
            ::signal(signal, SIG_DFL);
        for (const int signal : ignored)
            ::signal(signal, SIG_IGN);
    });
}

TRun Finish(QProcess& p, int ms = 60000) {
    EXPECT_TRUE(p.waitForFinished(ms)) << "still running";
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
    }
    TRun run;
    // A process a signal ended reports the signal as its exit code.
    if (p.exitStatus() == QProcess::CrashExit)
        run.Signal = p.exitCode();
    else
        run.Code = p.exitCode();
    run.Out = p.readAllStandardOutput().toStdString();
    run.Err = p.readAllStandardError().toStdString();
    return run;
}

TRun RunCli(const TStart& s) {
    QProcess p;
    Prepare(p, s);
    p.start();
    return Finish(p);
}

TRun RunCli(const std::vector<std::string>& args) {
    return RunCli(TStart{.Args = args});
}

/// The system's text for an error in a locale that glibc has.
std::string GermanReason(int err) {
    const locale_t german = ::newlocale(LC_ALL_MASK, "de_DE.UTF-8", locale_t{});
    EXPECT_TRUE(german) << "the locale de_DE.UTF-8 is missing; scripts/install-deps.sh makes it";
    if (!german)
        return {};
    std::string text = ::strerror_l(err, german);
    ::freelocale(german);
    return text;
}

std::string Line(const std::string& message) {
    return "dateisuche-cli: " + message + "\n";
}

std::string CannotWrite(int err) {
    return Line("Die Ausgabe konnte nicht geschrieben werden: " + GermanReason(err));
}

void SetLocalTime(const std::string& path, QDate day) {
    const QDateTime t(day, QTime(12, 0), Qt::LocalTime);
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(t.toSecsSinceEpoch());
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

/// The names of a folder in the order the system lists them, which is the
/// order the walk meets them in.
Lines ListedNames(const std::string& folder) {
    Lines names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

/// The saved rows of a .search file, "ListItemCount" first.
std::string SavedRows(const Lines& rows) {
    std::string text = "ListItemCount=" + std::to_string(rows.size()) + "\r\n";
    for (std::size_t i = 0; i < rows.size(); ++i)
        text += "ListItem" + std::to_string(i) + "=" + rows[i] + "\r\n";
    return text;
}

// The version, and below it how this system reads files: the plain calls
// when the environment asks for them, and either way a line that says which.
TEST(CliScripts, VersionComesFromTheBuildAndNamesTheFileAccess) {
    for (const char* option : {"--version", "-V"}) {
        SCOPED_TRACE(option);
        const TRun run = RunCli({option});
        EXPECT_EQ(run.Code, 0);
        EXPECT_TRUE(run.Out.starts_with("dateisuche-cli " PROJECT_VERSION "\nDateizugriff: "))
            << run.Out;
        EXPECT_EQ(std::count(run.Out.begin(), run.Out.end(), '\n'), 2) << run.Out;
        EXPECT_EQ(run.Err, "");
    }
    const TRun plain = RunCli(TStart{.Args = {"--version"}, .Env = {{"DATEISUCHE_IO", "plain"}}});
    EXPECT_EQ(plain.Out, "dateisuche-cli " PROJECT_VERSION
                         "\nDateizugriff: einzelne Systemaufrufe (DATEISUCHE_IO=plain)\n");
}

// --paths writes what xargs, like find -print0 or rg -l, takes: the path
// alone, so every hit reaches the command, whatever its name holds.
TEST(CliScripts, PathsAloneGoThroughXargs) {
    TempTree tree;
    const Lines names = {"zwei\nZeilen.txt", "senk|recht.txt", "a\xff\xfe.txt", "mit leer.txt",
                         "ordner/innen.txt"};
    Lines files;
    for (const std::string& name : names) {
        tree.Write(name, "Nadel");
        files.push_back(tree.Path(name));
    }
    Lines withFolder = files;
    withFolder.push_back(tree.Path("ordner"));
    TempTree saves;
    struct Case {
        std::vector<std::string> options;
        const Lines& paths;
        char end;
        std::string err = {};
    };
    const Case cases[] = {
        {{"-0", "-l"}, files, '\0'},
        {{"--null", "--paths", "--folders"}, withFolder, '\0'},
        {{"-l", "--contains", "Nadel", "-0"}, files, '\0'},
        {{"--paths", "--save", saves.Path("l.search")},
         files,
         '\n',
         Line("1 Eintrag mit Zeilenumbruch im Pfad nicht gespeichert")},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& o : c.options)
            shown += o + " ";
        SCOPED_TRACE(shown);
        std::vector<std::string> args = c.options;
        args.push_back(tree.Root());
        const TRun run = RunCli(args);
        EXPECT_EQ(run.Code, 0);
        EXPECT_EQ(run.Err, c.err);
        std::string expected;
        for (const std::string& p : c.paths)
            expected += p + c.end;
        if (c.end == '\0') {
            EXPECT_EQ(Sorted(Split(run.Out, '\0')), Sorted(c.paths));
            continue;
        }
        // One per line: a name with a line break reads as two, as with find.
        EXPECT_EQ(run.Out.size(), expected.size());
        for (const std::string& p : c.paths)
            EXPECT_NE(run.Out.find(p + "\n"), std::string::npos) << p;
        // The save still holds whole rows.
        const std::string saved = ReadAll(saves.Path("l.search"));
        EXPECT_NE(saved.find("=" + tree.Path("senk|recht.txt") + "|5|"), std::string::npos)
            << saved;
    }

    // The pipeline of the manual: every path reaches stat as one argument.
    for (const char* paths : {"-l", "--paths"}) {
        SCOPED_TRACE(paths);
        QProcess cli;
        QProcess xargs;
        Prepare(cli, {.Args = {"-0", paths, tree.Root()}});
        cli.setStandardOutputProcess(&xargs);
        xargs.setProgram(QStringLiteral("xargs"));
        xargs.setArguments(
            {QStringLiteral("-0"), QStringLiteral("stat"), QStringLiteral("--printf=%n\\0")});
        cli.start();
        xargs.start();
        const TRun first = Finish(cli);
        EXPECT_EQ(first.Code, 0);
        EXPECT_EQ(first.Err, "");
        const TRun second = Finish(xargs);
        EXPECT_EQ(second.Code, 0) << second.Err;
        EXPECT_EQ(Sorted(Split(second.Out, '\0')), Sorted(files));
    }

    const TRun check = RunCli({"--check", saves.Path("l.search"), "--paths"});
    EXPECT_EQ(check.Code, 2);
    EXPECT_NE(check.Err.find("--paths"), std::string::npos) << check.Err;
}

/// A tree whose walk first lists many hits with long names, more than a
/// megabyte of rows, and then reads a file far too big to be read in a test's
/// time: a test stops the program or has its output fail meanwhile.
class CliStops : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Tree = new TempTree;
        Tree->Mkdir("a");
        Tree->Mkdir("b");
        // The folder the walk enters first gets the hits.
        const Lines order = ListedNames(Tree->Root());
        ASSERT_EQ(order.size(), 2u);
        const std::string hits = order[0];
        const std::string big = order[1];
        const std::string stem = "treffer-" + std::string(170, 'x') + "-";
        for (int i = 0; i < 5000; ++i) {
            const std::string rel = hits + "/" + stem + std::to_string(i) + ".txt";
            Tree->Write(rel, "Nadel");
            SetLocalTime(Tree->Path(rel), QDate(2023, 3, 10));
        }
        for (const std::string& name : ListedNames(Tree->Path(hits)))
            Rows.push_back(Tree->Path(hits + "/" + name) + "|5|10.03.2023 12:00:00");
        Huge = Tree->Path(big + "/riesig.bin");
        const int fd = ::open(Huge.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t{1} << 40), 0);
        ::close(fd);
    }
    static void TearDownTestSuite() {
        delete Tree;
        Tree = nullptr;
    }

    /// The arguments of a content search of the tree, one file at a time,
    /// so the hits before the big file are all found when it is read.
    static std::vector<std::string> Search(std::vector<std::string> more = {}) {
        std::vector<std::string> args = {"-j1", "--contains", "Nadel"};
        args.insert(args.end(), more.begin(), more.end());
        args.push_back(Tree->Root());
        return args;
    }

    static std::string AllRows() {
        std::string text;
        for (const std::string& row : Rows)
            text += row + "\n";
        return text;
    }

    /// Waits until the program reads the big file, taking in its output
    /// meanwhile, so that it never waits for a full pipe.
    static bool WaitUntilReadingHuge(QProcess& p) {
        const std::filesystem::path fds = "/proc/" + std::to_string(p.processId()) + "/fd";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            std::error_code ec;
            for (const auto& fd : std::filesystem::directory_iterator(fds, ec)) {
                if (std::filesystem::read_symlink(fd.path(), ec) == Huge)
                    return true;
            }
            p.waitForReadyRead(5);
        }
        return false;
    }

    /// The signals a running process catches and ignores, from its status.
    static std::pair<std::uint64_t, std::uint64_t> CaughtAndIgnored(const QProcess& p) {
        std::ifstream status("/proc/" + std::to_string(p.processId()) + "/status");
        std::uint64_t caught = 0;
        std::uint64_t ignored = 0;
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("SigCgt:"))
                caught = std::stoull(line.substr(7), nullptr, 16);
            if (line.starts_with("SigIgn:"))
                ignored = std::stoull(line.substr(7), nullptr, 16);
        }
        return {caught, ignored};
    }

    static inline TempTree* Tree = nullptr;
    static inline Lines Rows;
    static inline std::string Huge;
    TempTree Saves;
};

/// Sends a signal to the program while it runs; never to process 0, which
/// would be the test's own process group.
bool Send(const QProcess& p, int signal) {
    const auto pid = static_cast<pid_t>(p.processId());
    return p.state() == QProcess::Running && pid > 0 && ::kill(pid, signal) == 0;
}

std::uint64_t Bit(int signal) {
    return std::uint64_t{1} << (signal - 1);
}

// Ctrl+C, timeout's SIGTERM and a closed terminal's SIGHUP end the walk at
// the next entry; every row found is written whole, the save holds the same
// rows, and the program ends by the signal, so the shell and a loop around
// it see that it was stopped.
TEST_F(CliStops, EverySignalThatEndsItLeavesWholeRowsAndEndsByItself) {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(::strsignal(signal));
        const std::string save = Saves.Path(std::to_string(signal) + ".search");
        QProcess p;
        Prepare(p, {.Args = Search({"--save", save})});
        p.start();
        ASSERT_TRUE(WaitUntilReadingHuge(p));
        ASSERT_TRUE(Send(p, signal));
        // As timeout sends it, to the program and to its group: twice, the
        // second while the first is being handled. A second Ctrl+C so soon
        // is no one's keystroke.
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        ASSERT_TRUE(Send(p, signal));
        const TRun run = Finish(p, 30000);
        EXPECT_EQ(run.Signal, signal);
        EXPECT_EQ(run.Code, -1);
        EXPECT_EQ(run.Err, "");
        EXPECT_TRUE(run.Out == AllRows()) << run.Out.size() << " bytes of " << AllRows().size();
        EXPECT_TRUE(ReadAll(save).ends_with(SavedRows(Rows)));
        EXPECT_EQ(ListedNames(Saves.Root()).size(), 1u) << "no temporary file left behind";
        QFile::remove(QString::fromStdString(save));
    }
}

/// The state letter of a process (R, S, Z ...) from /proc, or 0.
char ProcessState(const QProcess& p) {
    std::ifstream stat("/proc/" + std::to_string(p.processId()) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
}

// A second Ctrl+C pressed as one ends the program at once, even while it
// waits for a reader that takes nothing of its output.
TEST_F(CliStops, ASecondCtrlCPressedLaterEndsItAtOnce) {
    QProcess p;
    Prepare(p, {.Args = Search()});
    p.start();
    ASSERT_TRUE(p.waitForStarted());
    // Nothing is read: the rows fill the pipe, and the program waits in a write.
    const auto stuck = [&] {
        for (int i = 0; i < 500; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::ifstream wchan("/proc/" + std::to_string(p.processId()) + "/wchan");
            std::string what;
            wchan >> what;
            if (what.find("pipe_write") != std::string::npos)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(stuck());
    ASSERT_TRUE(Send(p, SIGINT));
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * platform::SecondSignalMillis));
    EXPECT_NE(ProcessState(p), 'Z') << "the first Ctrl+C waits for the rows to be written";
    ASSERT_TRUE(Send(p, SIGINT));
    bool ended = false;
    for (int i = 0; i < 500 && !ended; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ended = ProcessState(p) == 'Z';
    }
    EXPECT_TRUE(ended);
    const TRun run = Finish(p, 30000);
    EXPECT_EQ(run.Signal, SIGINT);
    EXPECT_LT(run.Out.size(), AllRows().size());
}

// A signal ignored at start stays ignored, as a job that a script starts in
// the background expects (its SIGINT is ignored, so Ctrl+C in the terminal
// leaves it alone); the others are caught.
TEST_F(CliStops, ASignalIgnoredAtStartStaysIgnored) {
    const std::uint64_t ending = Bit(SIGINT) | Bit(SIGTERM) | Bit(SIGHUP) | Bit(SIGPIPE);
    {
        QProcess p;
        Prepare(p, {.Args = Search()});
        p.start();
        ASSERT_TRUE(WaitUntilReadingHuge(p));
        const auto [caught, ignored] = CaughtAndIgnored(p);
        EXPECT_EQ(caught & ending, ending);
        EXPECT_EQ(ignored & ending, 0u);
        Send(p, SIGTERM);
        EXPECT_EQ(Finish(p, 30000).Signal, SIGTERM);
    }
    QProcess p;
    Prepare(p, {.Args = Search(), .Ignored = {SIGINT}});
    p.start();
    ASSERT_TRUE(WaitUntilReadingHuge(p));
    const auto [caught, ignored] = CaughtAndIgnored(p);
    EXPECT_EQ(caught & ending, ending & ~Bit(SIGINT));
    EXPECT_EQ(ignored & ending, Bit(SIGINT));
    Send(p, SIGINT);
    EXPECT_FALSE(p.waitForFinished(300)) << "Ctrl+C ended a search that ignores it";
    Send(p, SIGTERM);
    const TRun run = Finish(p, 30000);
    EXPECT_EQ(run.Signal, SIGTERM);
    EXPECT_EQ(run.Out, AllRows());
}

// The first write that fails ends the walk at once, and the message gives the
// system's reason: a full disk, or a closed pipe where SIGPIPE is ignored
// (trap '' PIPE). Either would otherwise read the whole big file.
TEST_F(CliStops, AFailedWriteEndsTheWalkWithTheReason) {
    const TRun full = RunCli({.Args = Search(), .OutFile = "/dev/full"});
    EXPECT_EQ(full.Code, 2);
    EXPECT_EQ(full.Err, CannotWrite(ENOSPC));

    QProcess cli;
    QProcess head;
    Prepare(cli, {.Args = Search(), .Ignored = {SIGPIPE}});
    cli.setStandardOutputProcess(&head);
    head.start(QStringLiteral("head"), {QStringLiteral("-n1")});
    cli.start();
    const TRun closed = Finish(cli, 30000);
    EXPECT_EQ(closed.Code, 2);
    EXPECT_EQ(closed.Err, CannotWrite(EPIPE));
    EXPECT_EQ(Finish(head).Out, Rows.front() + "\n");
}

// With SIGPIPE at its default, a closed pipe ends the program by SIGPIPE as
// it ends any filter, without a message; the save holds the rows written.
TEST_F(CliStops, AClosedPipeEndsItBySigpipe) {
    const std::string save = Saves.Path("pipe.search");
    QProcess cli;
    QProcess head;
    Prepare(cli, {.Args = Search({"--save", save})});
    cli.setStandardOutputProcess(&head);
    head.start(QStringLiteral("head"), {QStringLiteral("-n1")});
    cli.start();
    const TRun run = Finish(cli, 30000);
    EXPECT_EQ(run.Signal, SIGPIPE);
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(Finish(head).Out, Rows.front() + "\n");

    const std::string saved = ReadAll(save);
    const std::size_t at = saved.find("ListItemCount=");
    ASSERT_NE(at, std::string::npos);
    const std::size_t count = std::stoul(saved.substr(at + 14));
    EXPECT_GT(count, 0u);
    EXPECT_LT(count, Rows.size());
    EXPECT_EQ(saved.substr(at),
              SavedRows(Lines(Rows.begin(), Rows.begin() + static_cast<std::ptrdiff_t>(count))));
}

TEST(CliScripts, HelpAndVersionFailOnAFailedWrite) {
    TempTree tree;
    tree.Write("treffer.txt", "x");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"--version"}, {tree.Root()}}) {
        SCOPED_TRACE(args[0]);
        const TRun run = RunCli({.Args = args, .OutFile = "/dev/full"});
        EXPECT_EQ(run.Code, 2);
        EXPECT_EQ(run.Err, CannotWrite(ENOSPC));
    }
}

// A folder or file the user may not read is no longer left out in silence:
// one German line each, as find writes them, and status 1 once the search
// has run; -s keeps the lines back but not the status.
TEST(CliScripts, WhatCannotBeReadIsSaidAndCounted) {
    if (!CanRunUnprivileged())
        GTEST_SKIP() << "root reads every folder, and setpriv is missing";
    TempTree tree;
    tree.Write("offen.txt", "Nadel");
    tree.Write("zu/drin.txt", "Nadel");
    tree.Write("auch/gesperrt.txt", "Nadel");
    tree.Write("auch/frei.txt", "Nadel");
    // Empty folders are no unreadable ones, and a folder that is the last
    // thing its parent holds is said as well.
    tree.Mkdir("leer");
    tree.Mkdir("tief/leer");
    tree.Mkdir("tief/unten/innen");
    ASSERT_EQ(::chmod(tree.Path("auch/gesperrt.txt").c_str(), 0), 0);
    ASSERT_EQ(::chmod(tree.Path("zu").c_str(), 0), 0);
    ASSERT_EQ(::chmod(tree.Path("tief/unten").c_str(), 0), 0);
    const std::string denied = GermanReason(EACCES);
    const std::string folder =
        Line("Ordner \"" + tree.Path("zu") + "\" kann nicht gelesen werden: " + denied);
    const std::string deep =
        Line("Ordner \"" + tree.Path("tief/unten") + "\" kann nicht gelesen werden: " + denied);
    const std::string file =
        Line("Datei kann nicht gelesen werden: " + tree.Path("auch/gesperrt.txt") + ": " + denied);
    struct Case {
        std::vector<std::string> args;
        Lines paths;
        Lines messages;
        int code;
    };
    const Case cases[] = {
        {{tree.Root()}, {"offen.txt", "auch/gesperrt.txt", "auch/frei.txt"}, {folder, deep}, 1},
        {{"--contains", "Nadel", tree.Root()},
         {"offen.txt", "auch/frei.txt"},
         {folder, deep, file},
         1},
        {{"-j4", "--contains", "Nadel", tree.Root()},
         {"offen.txt", "auch/frei.txt"},
         {folder, deep, file},
         1},
        {{tree.Path("tief")}, {}, {deep}, 1},
        {{"-s", "--contains", "Nadel", tree.Root()}, {"offen.txt", "auch/frei.txt"}, {}, 1},
        {{"--no-messages", tree.Path("zu")}, {}, {}, 1},
        {{tree.Path("zu")}, {}, {folder}, 1},
        {{tree.Path("auch")}, {"auch/gesperrt.txt", "auch/frei.txt"}, {}, 0},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args)
            shown += a + " ";
        SCOPED_TRACE(shown);
        std::vector<std::string> args = {"-l"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const TRun run = RunCli({.Args = args, .Unprivileged = true});
        EXPECT_EQ(run.Code, c.code);
        Lines paths;
        for (const std::string& rel : c.paths)
            paths.push_back(tree.Path(rel));
        EXPECT_EQ(Sorted(Split(run.Out, '\n')), Sorted(paths));
        Lines messages;
        for (const std::string& m : Split(run.Err, '\n'))
            messages.push_back(m + "\n");
        EXPECT_EQ(Sorted(messages), Sorted(c.messages));
    }
    ::chmod(tree.Path("zu").c_str(), 0700);
    ::chmod(tree.Path("tief/unten").c_str(), 0700);
}

// The rows of a save are absolute; so is its start folder, so that the saved
// search runs again from any working folder.
TEST(CliScripts, SaveStoresTheFolderTheWalkUsed) {
    TempTree tree;
    tree.Write("ct/a.txt", "x");
    for (const char* typed : {"ct", "./ct/", "ct/../ct"}) {
        SCOPED_TRACE(typed);
        const TRun run =
            RunCli({.Args = {"-l", "--save", "s.search", typed}, .Folder = tree.Root()});
        EXPECT_EQ(run.Code, 0) << run.Err;
        EXPECT_EQ(run.Out, tree.Path("ct/a.txt") + "\n");
        const std::string saved = ReadAll(tree.Path("s.search"));
        EXPECT_TRUE(saved.starts_with("Edit1=" + tree.Path("ct") + "\r\n")) << saved;

        const TRun again =
            RunCli({.Args = {"-l", "--criteria", tree.Path("s.search")}, .Folder = "/"});
        EXPECT_EQ(again.Code, 0) << again.Err;
        EXPECT_EQ(again.Out, run.Out);
    }
}

// A save through a symbolic link lands where the link leads: that folder
// decides whether it can be written, and a save bound to fail stops the
// program before any row is written.
TEST(CliScripts, SaveThroughALinkIsCheckedWhereItLands) {
    TempTree tree;
    tree.Write("daten/treffer.txt", "x");
    tree.Mkdir("frei");
    tree.Mkdir("fest");
    tree.Symlink("../fehlt/weg.search", "frei/weg.search");
    tree.Symlink("../frei/neu.search", "fest/neu.search");
    tree.Symlink("../fest/zu.search", "frei/zu.search");
    ASSERT_EQ(::chmod(tree.Path("fest").c_str(), 0555), 0);
    const bool bound = CanRunUnprivileged();
    struct Case {
        const char* link;
        int err; ///< 0: the save works
        const char* lands;
        bool needsPermissions;
    };
    const Case cases[] = {
        {"frei/weg.search", ENOENT, nullptr, false},
        {"fest/neu.search", 0, "frei/neu.search", true},
        {"frei/zu.search", EACCES, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        if (c.needsPermissions && !bound)
            continue;
        const TRun run = RunCli({.Args = {"-l", "--save", tree.Path(c.link), tree.Path("daten")},
                                 .Unprivileged = true});
        if (c.err) {
            EXPECT_EQ(run.Code, 2);
            EXPECT_EQ(run.Out, "");
            EXPECT_EQ(run.Err, Line("Suche kann nicht in \"" + tree.Path(c.link) +
                                    "\" gespeichert werden: " + GermanReason(c.err)));
            continue;
        }
        EXPECT_EQ(run.Code, 0) << run.Err;
        EXPECT_EQ(run.Out, tree.Path("daten/treffer.txt") + "\n");
        EXPECT_TRUE(ReadAll(tree.Path(c.lands)).starts_with("Edit1=" + tree.Path("daten")));
        EXPECT_TRUE(std::filesystem::is_symlink(tree.Path(c.link)));
    }
    ::chmod(tree.Path("fest").c_str(), 0755);
}

// A saved search from other regional settings keeps its days: the ISO form,
// which the C locale writes, is read under any settings, beside the regional
// short form; a day that neither form reads, where the date mode needs it,
// stops the program rather than filtering on today.
TEST(CliScripts, SavedDaysReadInEitherForm) {
    TempTree tree;
    tree.Write("daten/am.txt", "x");
    tree.Write("daten/davor.txt", "x");
    SetLocalTime(tree.Path("daten/am.txt"), QDate(2023, 3, 27));
    SetLocalTime(tree.Path("daten/davor.txt"), QDate(2023, 3, 10));
    struct Case {
        const char* locale;
        int mode;
        const char* day1;
        const char* day2;
        Lines paths;
        const char* bad; ///< the line a message names, or none
    };
    const Case cases[] = {
        {"de_DE.UTF-8", 3, "2023-03-27", "", {"am.txt"}, nullptr},
        {"de_DE.UTF-8", 3, "27.03.2023", "", {"am.txt"}, nullptr},
        {"C", 3, "2023-03-27", "", {"am.txt"}, nullptr},
        {"C", 4, "2023-03-01", "2023-03-20", {"davor.txt"}, nullptr},
        {"en_US.UTF-8", 4, "3/1/2023", "2023-03-20", {"davor.txt"}, nullptr},
        {"C", 3, "27.03.2023", "", {}, "Zeit1=27.03.2023"},
        {"de_DE.UTF-8", 1, "2023-03-20", "kein Tag", {"davor.txt"}, nullptr},
        {"de_DE.UTF-8", 0, "27/03/2023", "", {"am.txt", "davor.txt"}, nullptr},
        {"de_DE.UTF-8", 3, "27/03/2023", "", {}, "Zeit1=27/03/2023"},
        {"C", 2, "", "", {}, "Zeit1="},
        {"de_DE.UTF-8", 4, "2023-03-01", "2023-02-30", {}, "Zeit2=2023-02-30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.mode) + " " + c.day1 + " " +
                     c.day2);
        const std::string search = tree.Path("tage.search");
        tree.Write("tage.search", "Edit1=" + tree.Path("daten") +
                                      "\r\nUnterordner=-1\r\nZeit=" + std::to_string(c.mode) +
                                      "\r\nZeit1=" + c.day1 + "\r\nZeit2=" + c.day2 + "\r\n");
        const TRun run = RunCli({.Args = {"-l", "--criteria", search},
                                 .Env = {{"LC_ALL", c.locale}, {"LANG", c.locale}}});
        if (c.bad) {
            EXPECT_EQ(run.Code, 2);
            EXPECT_EQ(run.Out, "");
            EXPECT_EQ(run.Err, Line("Ungültiges Datum in \"" + search + "\": " + c.bad));
            continue;
        }
        EXPECT_EQ(run.Code, 0) << run.Err;
        Lines paths;
        for (const std::string& name : c.paths)
            paths.push_back(tree.Path("daten/" + name));
        EXPECT_EQ(Sorted(Split(run.Out, '\n')), Sorted(paths));
    }
}

// The manual names every option that --help names, and neither manual
// breaks a German word by English hyphenation rules ("Tr‐effer").
TEST(CliScripts, TheManualsNameEveryOptionAndBreakNoWord) {
    if (QStandardPaths::findExecutable(QStringLiteral("man")).isEmpty())
        GTEST_SKIP() << "man is missing";
    const auto render = [](const char* page, const char* width) {
        QProcess man;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MANWIDTH"), QString::fromLatin1(width));
        man.setProcessEnvironment(env);
        man.start(QStringLiteral("man"),
                  {QStringLiteral("-l"), QStringLiteral(DATEISUCHE_SOURCE_DIR "/packaging/") +
                                             QString::fromLatin1(page)});
        EXPECT_TRUE(man.waitForFinished(30000));
        EXPECT_EQ(man.exitCode(), 0);
        return QString::fromUtf8(man.readAllStandardOutput());
    };
    for (const char* page : {"dateisuche-cli.1", "dateisuche.1"}) {
        for (const char* width : {"60", "80", "120"}) {
            SCOPED_TRACE(std::string(page) + " at " + width);
            const QString text = render(page, width);
            EXPECT_FALSE(text.isEmpty());
            EXPECT_FALSE(text.contains(QChar(0x2010))) << text.toStdString();
        }
    }

    const TRun help = RunCli({"--help"});
    const QString manual = render("dateisuche-cli.1", "80");
    const QRegularExpression option(QStringLiteral("^ +(-.*?)  "),
                                    QRegularExpression::MultilineOption);
    int options = 0;
    for (auto m = option.globalMatch(QString::fromStdString(help.Out)); m.hasNext();) {
        for (const QString& part : m.next().captured(1).split(QStringLiteral(", "))) {
            const QString name = part.section(QLatin1Char(' '), 0, 0);
            EXPECT_TRUE(manual.contains(name)) << name.toStdString();
            ++options;
        }
    }
    EXPECT_GT(options, 20);
}

} // namespace
