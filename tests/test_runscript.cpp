// SPDX-License-Identifier: GPL-3.0-or-later
// ./run.sh as a user runs it from a fresh clone, on a stand-in project with
// the same two program targets (so that no real build is needed): it builds
// the window and the companion, says so when there is no display, and hands
// its arguments to the window, started from where run.sh was called.
#include "tests/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

using testsupport::TempTree;

/// A copy of run.sh beside a stand-in project whose programs print the
/// folder they run in and their arguments, one per line.
class RunScript : public ::testing::Test {
protected:
    void SetUp() override {
        tree.Mkdir("scripts");
        ASSERT_TRUE(QFile::copy(QStringLiteral(SOURCE_DIR "/run.sh"), Path("run.sh")));
        // What is needed is installed on this machine; the real script would
        // ask for root where it is not.
        Script("scripts/install-deps.sh", "#!/bin/sh\nexit 0\n");
        Script("program.sh", "#!/bin/sh\nprintf '%s\\n' \"$(pwd)\" \"$@\"\n");
        tree.Write(
            "CMakeLists.txt",
            "cmake_minimum_required(VERSION 3.25)\n"
            "project(standin NONE)\n"
            "foreach(program dateisuche dateisuche-cli)\n"
            "    set(out ${CMAKE_BINARY_DIR}/bin/${program})\n"
            "    add_custom_command(OUTPUT ${out}\n"
            "        COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/program.sh ${out}\n"
            "        DEPENDS program.sh)\n"
            "    add_custom_target(${program} DEPENDS ${out})\n"
            "endforeach()\n");
    }

    QString Path(const std::string& rel) const { return QString::fromStdString(tree.Path(rel)); }

    void Script(const std::string& rel, const std::string& text) const {
        tree.Write(rel, text);
        QFile(Path(rel)).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    struct TResult {
        int ExitCode = -1;
        QString Out;
        QString Err;
    };

    /// Runs run.sh from folder with the arguments; display names what
    /// QT_QPA_PLATFORM is set to, none when empty.
    TResult Run(const QString& folder, const QStringList& args, const QString& display) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name :
             {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "BUILD_DIR", "BUILD_TYPE"})
            env.remove(QString::fromLatin1(name));
        if (!display.isEmpty())
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), display);
        QProcess run;
        run.setProcessEnvironment(env);
        run.setWorkingDirectory(folder);
        run.start(Path("run.sh"), args);
        EXPECT_TRUE(run.waitForFinished(300000));
        return {run.exitCode(), QString::fromUtf8(run.readAllStandardOutput()),
                QString::fromUtf8(run.readAllStandardError())};
    }

    TempTree tree;
};

TEST_F(RunScript, BuildsBothProgramsAndSaysWhenThereIsNoDisplay) {
    const TResult r = Run(QString::fromStdString(tree.Root()), {}, QString());
    EXPECT_EQ(r.ExitCode, 1) << r.Err.toStdString();
    EXPECT_TRUE(r.Out.contains(QStringLiteral("No display found"))) << r.Out.toStdString();
    for (const char* program : {"build/bin/dateisuche", "build/bin/dateisuche-cli"})
        EXPECT_TRUE(QFileInfo(Path(program)).isExecutable()) << program;
}

TEST_F(RunScript, StartsTheWindowWithItsArgumentsFromTheCallersFolder) {
    tree.Mkdir("Dokumente/mit leer");
    const QString caller = Path("Dokumente");
    const TResult r = Run(caller, {QStringLiteral("mit leer")}, QStringLiteral("offscreen"));
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_TRUE(r.Out.endsWith(caller + QStringLiteral("\nmit leer\n"))) << r.Out.toStdString();
    EXPECT_TRUE(QFileInfo(Path("build/bin/dateisuche-cli")).isExecutable());
}

} // namespace
