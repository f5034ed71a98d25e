// SPDX-License-Identifier: GPL-3.0-or-later
// dateisuche-cli run as a program on folder trees made by the tests: its
// criteria, a saved search as criteria, saving and checking, the error exits,
// Ctrl+C, and the same rows as the window for the same criteria.
#include "app/Unit1.h"
#include "platform/Paths.h"
#include "results/ResultModel.h"
#include "tests/CliSupport.h"
#include "tests/TestSupport.h"
#include "tests/window/WindowSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using testsupport::DeepChain;
using testsupport::Sorted;
using testsupport::TempTree;

using clisupport::CliRun;
using clisupport::CliTree;
using clisupport::Lines;
using clisupport::RunCli;
using clisupport::SplitLines;

/// The window offscreen, for the same search through its controls.
class CliAndWindow : public ::testing::Test {
protected:
    // Removes the settings file before the window is made, so it starts from its defaults and not
    // from what an earlier test saved.
    void SetUp() override {
        settings = platform::ConfigFolder() + "/dateisuche.ini";
        QFile::remove(settings);
        form = std::make_unique<TForm1>();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    void TearDown() override {
        // The window goes first, so that anything it writes while closing is removed with the
        // file.
        form.reset();
        QFile::remove(settings);
    }

    QString settings;
    std::unique_ptr<TForm1> form;
};

TEST_F(CliAndWindow, SameRowsInTheSameOrder) {
    const CliTree tree;
    // The member names are those CriteriaOf reads. args states the same criteria for the program,
    // so the two have to be changed together.
    struct Case {
        const char* what;
        QString memo1 = {}, memo2 = {}, memo3 = {}, memo4 = {};
        // What a case leaves out takes these defaults and has no option in args either, so they
        // must agree with what the program does without options.
        bool subFolders = true, showFolders = false;
        int mode = 0;
        QDate date1 = QDate(2023, 3, 1), date2 = QDate(2023, 3, 1);
        QString text = {};
        bool caseSensitive = false;
        std::vector<std::string> args;
    };
    // Each line of a memo becomes one option, so "*.txt\n*.log" in memo1 stands beside two
    // --include. Likewise mode 2 goes with "after" and mode 4 with "between". The designators must
    // follow the order of the members.
    const Case cases[] = {
        {.what = "folders shown", .showFolders = true, .args = {"--folders"}},
        {.what = "masks, date, content",
         .memo1 = "*.txt\n*.log",
         .memo4 = "*/deep",
         .showFolders = true,
         .mode = 2,
         .text = "nadel",
         .args = {"--include", "*.txt", "--include", "*.log", "--dir-exclude", "*/deep",
                  "--folders", "--changed", "after", "--date1", "2023-03-01", "--contains",
                  "nadel"}},
        {.what = "no sub-folders, between, case",
         .memo2 = "c*",
         .subFolders = false,
         .mode = 4,
         .date1 = QDate(1970, 1, 1),
         .date2 = QDate(2023, 3, 27),
         .text = "Nadel",
         .caseSensitive = true,
         .args = {"--exclude", "c*", "--no-subfolders", "--changed", "between", "--date1",
                  "1970-01-01", "--date2", "2023-03-27", "--contains", "Nadel",
                  "--case-sensitive"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TForm1& f = *form;
        // The window is used for all cases in turn; the criteria carry every field, defaults
        // included, so that none is left over from the case before.
        ShowCriteria(f, testsupport::CriteriaOf(c, QString::fromStdString(tree.Root())));
        ASSERT_TRUE(f.Button2->isEnabled());
        // The rows are read straight after the click, so this counts on the search having ended
        // when click returns.
        f.Button2->click();
        Lines window;
        for (int i = 0; i < f.ListModel->Count(); ++i) {
            const results::TResultModel::RowView row = f.ListModel->At(i);
            // Built in the form the program prints, caption, size and date with bars between them,
            // so the lines can be compared as they are.
            window.push_back(std::string(row.Caption) + "|" + std::string(row.Size) + "|" +
                             std::string(row.Date));
        }
        // Without this, two empty lists would pass as equal.
        EXPECT_FALSE(window.empty());

        std::vector<std::string> args = c.args;
        args.push_back(tree.Root());
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.ExitCode, 0);
        // Compared unsorted, so a different order fails as well.
        EXPECT_EQ(SplitLines(run.Out), window);
    }
}

TEST_F(CliAndWindow, BothListEntriesBeyondThePathLimit) {
    TempTree tree;
    // The chain lies in the tree's folder and knows which files a search must find, with or
    // without the text; window and program are each held against that list.
    const DeepChain chain(tree.Root());
    for (const bool withText : {false, true}) {
        SCOPED_TRACE(withText ? "with a text" : "without a text");
        TForm1& f = *form;
        f.CheckBox1->setChecked(true);
        f.CheckBox3->setChecked(false);
        f.Edit2->setText(withText ? QStringLiteral("nadel") : QString());
        f.Edit1->setText(QString::fromStdString(tree.Root()));
        ASSERT_TRUE(f.Button2->isEnabled());
        f.Button2->click();
        Lines window;
        for (int i = 0; i < f.ListModel->Count(); ++i)
            window.emplace_back(f.ListModel->Caption(i));
        // Sorted on both sides, as only the set of files matters here; the order is checked in the
        // test above.
        EXPECT_EQ(Sorted(window), chain.Files(withText));

        std::vector<std::string> args;
        if (withText)
            args = {"--contains", "nadel"};
        args.push_back(tree.Root());
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.ExitCode, 0);
        Lines cli;
        for (const std::string& line : SplitLines(run.Out))
            cli.push_back(line.substr(0, line.find('|')));
        EXPECT_EQ(Sorted(cli), chain.Files(withText));
    }

    // Folders shown: the lowest folder has its row too.
    form->CheckBox3->setChecked(true);
    // The last round of the loop left "nadel" here, and this search is to run without a text.
    form->Edit2->clear();
    form->Button2->click();
    bool listed = false;
    for (int i = 0; i < form->ListModel->Count(); ++i)
        listed = listed || form->ListModel->Caption(i) == chain.Bottom + "/leer";
    EXPECT_TRUE(listed);
    const CliRun run = RunCli({"--folders", tree.Root()});
    // The bar after the name makes sure the folder itself has a row, not just something below it.
    EXPECT_NE(run.Out.find(chain.Bottom + "/leer|"), std::string::npos);
}

} // namespace
