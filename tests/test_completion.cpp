// SPDX-License-Identifier: GPL-3.0-or-later
// The bash completion of dateisuche-cli, sourced into bash and asked as bash
// asks it while the user presses Tab: what it offers in a small folder tree
// for options, their values and the start folder.
#include "tests/TestSupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using testsupport::TempTree;
using Words = std::vector<std::string>;

/// What the completion function offers for the command line words, with
/// the cursor in the last word, run in folder.
Words Complete(const Words& words, const std::string& folder) {
    // The script and the words come as arguments, never as shell text.
    const QString script =
        QStringLiteral("source \"$1\" || exit 3\n"
                       "shift\n"
                       "COMP_WORDS=(\"$@\")\n"
                       "COMP_CWORD=$(($# - 1))\n"
                       "COMP_LINE=\"$*\"\n"
                       "COMP_POINT=${#COMP_LINE}\n"
                       "_dateisuche_cli || exit 4\n"
                       "for w in \"${COMPREPLY[@]}\"; do printf '%s\\n' \"$w\"; done\n");
    QStringList args{QStringLiteral("-c"), script, QStringLiteral("bash"),
                     QStringLiteral(COMPLETION_SCRIPT)};
    for (const std::string& w : words)
        args << QString::fromStdString(w);
    QProcess bash;
    bash.setWorkingDirectory(QString::fromStdString(folder));
    bash.start(QStringLiteral("bash"), args);
    EXPECT_TRUE(bash.waitForFinished(30000));
    EXPECT_EQ(bash.exitCode(), 0);
    EXPECT_EQ(bash.readAllStandardError(), QByteArray());
    Words offered;
    for (const QByteArray& line : bash.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty())
            offered.push_back(line.toStdString());
    }
    std::sort(offered.begin(), offered.end());
    return offered;
}

TEST(Completion, OffersWhatEachPlaceTakes) {
    TempTree tree;
    tree.Write("alt.search");
    tree.Write("neu.search");
    tree.Write("notiz.txt");
    tree.Write("Daten/innen.search");
    tree.Write("Daten/innen.txt");
    tree.Mkdir("Dokumente");
    tree.Mkdir("mit leer");
    tree.Mkdir("-minus");
    struct Case {
        Words words; ///< after the program's name; the cursor is in the last
        Words offered;
    };
    const Case cases[] = {
        {{"--ch"}, {"--changed", "--check"}},
        {{"--case"}, {"--case-sensitive"}},
        {{"--changed", ""}, {"after", "before", "between", "on"}},
        {{"--changed", "b"}, {"before", "between"}},
        {{"--changed", "=", ""}, {"after", "before", "between", "on"}},
        {{"--changed", "=", "o"}, {"on"}},
        {{"--criteria", ""},
         {"-minus", "Daten", "Dokumente", "alt.search", "mit leer", "neu.search"}},
        {{"--check", "=", "n"}, {"neu.search"}},
        {{"--criteria", "Daten/"}, {"Daten/innen.search"}},
        {{"--save", "n"}, {"neu.search", "notiz.txt"}},
        {{"--include", ""}, {}},
        {{"--contains", "D"}, {}},
        {{"-q", "D"}, {"Daten", "Dokumente"}},
        {{"--folders", "m"}, {"mit leer"}},
        {{"--", "-"}, {"-minus"}},
        {{"--", "--folders", "-"}, {"-minus"}},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& w : c.words)
            shown += " '" + w + "'";
        SCOPED_TRACE(shown);
        Words words = {"dateisuche-cli"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        EXPECT_EQ(Complete(words, tree.Root()), c.offered);
    }
}

// Every option that --help names is offered, and nothing else.
TEST(Completion, OffersEveryOptionOfTheHelp) {
    QProcess cli;
    cli.start(QStringLiteral(DATEISUCHE_CLI), {QStringLiteral("--help")});
    ASSERT_TRUE(cli.waitForFinished(30000));
    const QString help = QString::fromUtf8(cli.readAllStandardOutput());
    std::set<std::string> options;
    const QRegularExpression option(QStringLiteral("^ +(-.*?)  "),
                                    QRegularExpression::MultilineOption);
    for (auto m = option.globalMatch(help); m.hasNext();) {
        // "-q, --quiet" and "--include MASKE" name one or two options.
        for (const QString& part : m.next().captured(1).split(QStringLiteral(", ")))
            options.insert(part.section(QLatin1Char(' '), 0, 0).toStdString());
    }
    EXPECT_TRUE(options.count("--check") && options.count("-0") && options.count("-q"));

    TempTree tree;
    const Words offered = Complete({"dateisuche-cli", "-"}, tree.Root());
    EXPECT_EQ(std::set<std::string>(offered.begin(), offered.end()), options);
}

} // namespace
