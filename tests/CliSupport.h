// SPDX-License-Identifier: GPL-3.0-or-later
// The companion run as a script runs it, and a small tree whose rows the tests
// know. The test target defines DATEISUCHE_CLI, the companion's path.
#pragma once

#include "tests/TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace clisupport {

using Lines = std::vector<std::string>;

// RunCli fills this by position, so the order of the fields must match its return statement;
// swapping Out and Err would still compile.
struct CliRun {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

inline QStringList Args(const std::vector<std::string>& args) {
    QStringList list;
    for (const std::string& a : args)
        list << QString::fromStdString(a);
    return list;
}

/// Runs the companion; Env, when given, is added to the environment
/// ("NAME=value" each).
inline CliRun RunCli(const std::vector<std::string>& args, const QStringList& Env = {}) {
    QProcess p;
    if (!Env.isEmpty()) {
        // A set environment replaces the inherited one as a whole, so the additions go onto a copy
        // of it; otherwise the companion would lose PATH, HOME and the locale.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Only the first "=" separates name and value: "A=b=c" sets A to "b=c".
        for (const QString& entry : Env)
            env.insert(entry.section('=', 0, 0), entry.section('=', 1));
        p.setProcessEnvironment(env);
    }
    p.start(QStringLiteral(DATEISUCHE_CLI), Args(args));
    // EXPECT does not end the function: after a timeout the result is still returned, and p's
    // destructor kills a child that is still running.
    EXPECT_TRUE(p.waitForFinished(60000));
    // A crash shows only here, as the exit code means nothing after one.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    return {p.exitCode(), p.readAllStandardOutput().toStdString(),
            p.readAllStandardError().toStdString()};
}

inline Lines SplitLines(const std::string& text) {
    return testsupport::Split(text, '\n');
}

// Unlike testsupport::ReadAll, this fails the test when the file cannot be opened.
inline std::string ReadAll(const std::string& path) {
    QFile f(QString::fromStdString(path));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path;
    return f.readAll().toStdString();
}

/// A small tree with known sizes and times; Row gives the line the companion
/// writes for an entry of it (the regional formats are German in the tests).
class CliTree {
public:
    CliTree() {
        struct Entry {
            const char* rel;
            const char* content; // nullptr: a folder
            QDateTime time;
        };
        // b.log and c.txt lie one minute apart on either side of midnight, for date limits that
        // fall between two days. Sizes and times here must agree with the texts in Row.
        const Entry entries[] = {
            {"a.txt", "alpha Nadel", testsupport::Local(2023, 3, 10)},
            {"b.log", "beta nadel", testsupport::Local(2023, 3, 27, 23, 59)},
            {"c.txt", "gamma", testsupport::Local(2023, 3, 28, 0, 0)},
            {"old.txt", "Nadel", testsupport::Local(1965, 6, 1)},
            {".hidden.txt", "Nadel", testsupport::Local(2023, 3, 10)},
            {"sub/d.txt", "delta Nadel", testsupport::Local(2023, 3, 20)},
            {"sub/deep/e.log", "epsilon", testsupport::Local(2023, 4, 1)},
            {"skip/f.txt", "Nadel", testsupport::Local(2023, 3, 27, 8, 0)},
            {"sub/deep", nullptr, testsupport::Local(2023, 3, 29)},
            {"sub", nullptr, testsupport::Local(2023, 3, 15)},
            {"skip", nullptr, testsupport::Local(2023, 1, 1)},
        };
        // Folders need no step of their own, since Write creates the parents of every file.
        for (const Entry& e : entries) {
            if (e.content)
                Tree.Write(e.rel, e.content);
        }
        // The times need a second pass: creating an entry changes the time of the folder that
        // holds it, so writing skip/f.txt would undo a time already set on skip.
        for (const Entry& e : entries)
            testsupport::SetMTime(Tree.Path(e.rel), e.time);
    }

    std::string Root() const { return Tree.Root(); }
    std::string Path(const std::string& rel) const { return Tree.Path(rel); }

    // Row("a.txt") gives the full path followed by "|11|10.03.2023 12:00:00". A name without a
    // text, such as .hidden.txt, throws std::out_of_range.
    std::string Row(const std::string& rel) const {
        // c.txt is dated exactly midnight, and its row carries the date alone.
        static const std::map<std::string, std::string> texts = {
            {"a.txt", "11|10.03.2023 12:00:00"},
            {"b.log", "10|27.03.2023 23:59:00"},
            {"c.txt", "5|28.03.2023"},
            {"old.txt", "5|01.06.1965 12:00:00"},
            {"sub/d.txt", "11|20.03.2023 12:00:00"},
            {"sub/deep/e.log", "7|01.04.2023 12:00:00"},
            {"skip/f.txt", "5|27.03.2023 08:00:00"},
            {"sub", "0|15.03.2023 12:00:00"},
            {"sub/deep", "0|29.03.2023 12:00:00"},
            {"skip", "0|01.01.2023 12:00:00"},
        };
        return Path(rel) + "|" + texts.at(rel);
    }
    // The rows come back sorted, not in the order of rels, so output compared with them must be
    // sorted too.
    Lines Rows(const std::vector<std::string>& rels) const {
        Lines rows;
        for (const std::string& rel : rels)
            rows.push_back(Row(rel));
        return testsupport::Sorted(rows);
    }

    // .hidden.txt is left out because the search passes over names with a leading dot.
    static inline const std::vector<std::string> AllFiles = {
        "a.txt", "b.log", "c.txt", "old.txt", "sub/d.txt", "sub/deep/e.log", "skip/f.txt"};

private:
    testsupport::TempTree Tree;
};

} // namespace clisupport
