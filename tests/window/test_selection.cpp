// SPDX-License-Identifier: GPL-3.0-or-later
// Selection, the popup menu, the list's keys, the clipboard commands and the
// shell commands on selected rows: their rules without a window, then on the
// real window offscreen with a shell that only records what it is asked.
#include "app/Shell.h"
#include "app/Unit1.h"
#include "results/ResultModel.h"
#include "results/RowIcons.h"
#include "results/Selection.h"
#include "tests/TestSupport.h"
#include "tests/window/WindowSupport.h"
#include "widgets/StatusBar.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <array>
#include <gtest/gtest.h>

namespace {

using Runs = std::vector<std::pair<int, int>>;

/// Ranges of rows over a model of 100 rows and 3 columns.
class Ranges {
public:
    // Added rows wait for a batch, so Flush puts them in the model before an index is asked for.
    Ranges() {
        for (int i = 0; i < 100; ++i)
            model.Add("/r/" + std::to_string(i), "0", "x");
        model.Flush();
    }
    // Each array is top, left, bottom, right, both ends included. The ranges are appended as they
    // are, because QItemSelection::select would sort out overlaps that SelectedRuns is meant to
    // meet.
    QItemSelection operator()(std::initializer_list<std::array<int, 4>> ranges) {
        QItemSelection s;
        for (const auto& [top, left, bottom, right] : ranges)
            s.append(QItemSelectionRange(model.index(top, left), model.index(bottom, right)));
        return s;
    }
    // The ranges hold indexes into this model, so the object has to outlive the selections made
    // from it.
    results::TResultModel model;
};

TEST(SelectionRules, SelectedRunsAreAscendingAndMerged) {
    Ranges r;
    struct Case {
        const char* name;
        QItemSelection selection;
        Runs runs;
    };
    // Runs are first and last row, both included. Rows 3 to 4 and 5 to 6 touch and become 3 to 6,
    // while 10 to 20, 15 to 30 and 12 to 13 become 10 to 30. Cells of one row in different columns
    // must not make two runs.
    const Case cases[] = {
        {"none", r({}), {}},
        {"selection order is not list order", r({{7, 0, 9, 2}, {2, 0, 2, 2}}), {{2, 2}, {7, 9}}},
        {"touching ranges join", r({{3, 0, 4, 2}, {5, 0, 6, 2}}), {{3, 6}}},
        {"columns of one row count once", r({{4, 0, 4, 0}, {4, 1, 4, 2}}), {{4, 4}}},
        {"overlaps", r({{10, 0, 20, 2}, {15, 0, 30, 2}, {12, 0, 13, 2}}), {{10, 30}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(results::SelectedRuns(c.selection), c.runs) << c.name;
}

TEST(SelectionRules, TheRowChangedLast) {
    Ranges r;
    struct Case {
        const char* name;
        QItemSelection selected, deselected;
        int current;
        int row;
    };
    // Newly selected rows come before unselected ones. Among them the current row wins if it is
    // one of them, otherwise the lowest in the list: with 0 to 99 selected, a current row of -1 or
    // 200 gives 99. Only when nothing was selected do the unselected rows count, so clearing 2, 6
    // and 7 gives 7, and no change at all gives -1.
    const Case cases[] = {
        {"a click: the clicked row, not the ones it unselects", r({{3, 0, 3, 2}}),
         r({{8, 0, 9, 2}}), 3, 3},
        {"a range upwards ends at the current row", r({{3, 0, 7, 2}}), r({}), 3, 3},
        {"select all without a current row: the last row", r({{0, 0, 99, 2}}), r({}), -1, 99},
        {"the current row did not change", r({{0, 0, 99, 2}}), r({}), 200, 99},
        {"unselecting one row", r({}), r({{5, 0, 5, 2}}), 5, 5},
        {"clearing a selection", r({}), r({{2, 0, 2, 2}, {6, 0, 7, 2}}), -1, 7},
        {"nothing changed", r({}), r({}), 4, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(results::ChangedRow(c.selected, c.deselected, c.current), c.row) << c.name;
}

TEST(SelectionRules, EntryNameIsThePartAfterTheLastSlash) {
    // A colon and a backslash are ordinary characters in a name here, so only the slash divides.
    EXPECT_EQ(results::EntryName("/home/u/a:b\\c.txt"), "a:b\\c.txt");
    EXPECT_EQ(results::EntryName("/home/u/dir"), "dir");
    EXPECT_EQ(results::EntryName("plain"), "plain");
}

TEST(SelectionRules, PopupEnablingTable) {
    using results::TPopupEnabling;
    // image belongs to the one row that decides, and is -1 when no row is selected. Open and
    // ShowInFolder need exactly one selected row, and Open also a usable one. CopyFiles and Delete
    // need a usable image with one row or several. CopyNames, SelectNone and Properties need only
    // a selection, and SelectAll only rows.
    struct Case {
        const char* name;
        int rows, selected, image;
        TPopupEnabling enabled;
    };
    // Open, ShowInFolder, CopyFiles, CopyNames, SelectAll, SelectNone, Delete, Properties
    const Case cases[] = {
        {"no rows", 0, 0, -1, {false, false, false, false, false, false, false, false}},
        {"rows, none selected", 5, 0, -1, {false, false, false, false, true, false, false, false}},
        {"one usable row", 5, 1, 0, {true, true, true, true, true, true, true, true}},
        {"one unavailable row",
         5,
         1,
         results::MissingImage,
         {false, true, false, true, true, true, false, true}},
        {"several, selected row usable",
         5,
         3,
         2,
         {false, false, true, true, true, true, true, true}},
        {"several, selected row unavailable",
         5,
         3,
         results::MissingImage,
         {false, false, false, true, true, true, false, true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(results::PopupEnabling(c.rows, c.selected, c.image), c.enabled) << c.name;
}

/// A shell that records what it is asked, by path below the fixture's root.
class RecordingShell : public IShell {
public:
    std::string root;
    // One entry for each call, in the order made, such as "open b.txt".
    std::vector<std::string> calls;
    /// Whether Open and ShowInFolder find no program to ask; they say so at
    /// once, or, with later, keep the call for the test to make.
    bool noProgram = false;
    bool later = false;
    // Filled only when noProgram and later are both set. The test then calls it itself, at a time
    // of its choosing.
    TFailed pending;
    // Recorded before the failure is reported, so an attempt that finds no program still counts as
    // a call.
    void Open(QWidget*, const std::string& p, TFailed failed) override {
        calls.push_back("open " + Rel(p));
        Fail(std::move(failed));
    }
    void ShowInFolder(QWidget*, const std::string& p, TFailed failed) override {
        calls.push_back("show " + Rel(p));
        Fail(std::move(failed));
    }
    // All paths go into one entry, which lets a test tell one call with two paths from two calls.
    // There is no failure to report here.
    void ShowProperties(QWidget*, const std::vector<std::string>& paths) override {
        std::string call = "properties";
        for (const std::string& p : paths)
            call += ' ' + Rel(p);
        calls.push_back(call);
    }

private:
    // With a program at hand the callback is dropped uncalled, so panel 0 gets no message from it.
    void Fail(TFailed failed) {
        if (!noProgram)
            return;
        if (later)
            pending = std::move(failed);
        else
            failed();
    }
    // The slash is part of the prefix, so with a root of /t/x the path /t/x/a becomes a, while
    // /t/x2/a stays whole. Paths outside the root stay whole too, which makes a wrong one stand
    // out.
    std::string Rel(const std::string& p) const {
        return p.starts_with(root + "/") ? p.substr(root.size() + 1) : p;
    }
};

/// Answers No to the delete confirmation, counting the questions.
using NoDialogs = testsupport::FakeDialogs;

// The real window over a temporary directory, with the shell and the dialogs replaced. Tests add
// rows, select some, run a command by method, key or mouse, and compare the recorded calls, the
// clipboard and the status panels.
class SelectionWindowTest : public ::testing::Test {
protected:
    // The shell is in place before the window exists, so no command can reach a real one. The
    // clipboard belongs to the whole process, and clearing it keeps an earlier test's content out
    // of this one.
    void SetUp() override {
        shell.root = tree.Root();
        IShell::SetInstance(&shell);
        QGuiApplication::clipboard()->clear();
        ASSERT_TRUE(testsupport::ShowWindow(form, dialogs));
    }
    // The window goes first, while the shell it may still call is there. The pointer is then taken
    // back, because the shell is a member and ends with the fixture.
    void TearDown() override {
        testsupport::CloseWindow(form);
        IShell::SetInstance(nullptr);
    }

    /// Rows for a.txt, b.txt, the folder dir and gone.txt (missing, image 1).
    void AddFixtureRows() {
        // gone.txt gets a row but no file, so its image and the disk agree. The rows are 0 to 3 in
        // the order added below.
        tree.Write("a.txt", "a");
        tree.Write("b.txt", "bb");
        tree.Mkdir("dir");
        model().Add(tree.Path("a.txt"), "1", "x", results::FileImage);
        model().Add(tree.Path("b.txt"), "2", "x", results::FileImage);
        model().Add(tree.Path("dir"), "0", "x", results::FolderImage);
        model().Add(tree.Path("gone.txt"), "0", "x", results::MissingImage);
        // Puts the waiting rows into the model, so that Select and ClickRow can find them by
        // index.
        model().Flush();
    }
    /// Selects the rows; the current row is the one selected last.
    void Select(std::vector<int> rows, int current = -1) {
        QItemSelection s;
        for (int r : rows)
            s.select(model().index(r, 0), model().index(r, 2));
        // Clears and selects in one step, so an empty list of rows simply leaves nothing selected.
        selection().select(s, QItemSelectionModel::ClearAndSelect);
        // NoUpdate moves the current row without touching the selection, so a current row that is
        // not selected can be set up too. With -1 the former current row stays.
        if (current >= 0)
            selection().setCurrentIndex(model().index(current, 0), QItemSelectionModel::NoUpdate);
    }
    // The click goes to the viewport, which is where an item view takes its mouse input and what
    // visualRect measures from.
    void ClickRow(int row, Qt::KeyboardModifiers mods = {}) {
        QTreeView* list = form->ListView1;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, mods,
                          list->visualRect(model().index(row, 0)).center());
    }
    // Sends the signal that comes before the menu shows, without opening the menu, and reads the
    // items in a fixed order that the expected tables follow. MenuItem8 stands last.
    std::vector<bool> PopupState() {
        Q_EMIT form->PopupMenu1->aboutToShow();
        std::vector<bool> state;
        for (QAction* a :
             {form->MenuItem1, form->MenuItem7, form->MenuItem2, form->MenuItem9, form->MenuItem3,
              form->MenuItem5, form->MenuItem4, form->MenuItem6, form->MenuItem8})
            state.push_back(a->isEnabled());
        return state;
    }
    QString panel(int i) const { return form->StatusBar1->PanelText(i); }
    results::TResultModel& model() { return *form->ListModel; }
    QItemSelectionModel& selection() { return *form->ListView1->selectionModel(); }
    QByteArray clipboardData(const char* format) {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        return data ? data->data(QString::fromLatin1(format)) : QByteArray();
    }
    // Joins the path as it is, so the caller writes a name already percent-encoded, as in
    // c%20d.txt.
    QByteArray url(const std::string& rel) {
        return QByteArray::fromStdString("file://" + tree.Path(rel));
    }

    testsupport::TempTree tree;
    RecordingShell shell;
    NoDialogs dialogs;
    std::unique_ptr<TForm1> form;
};

TEST_F(SelectionWindowTest, PopupEnablingFollowsTheSelectedRow) {
    using State = std::vector<bool>;
    // Öffnen, Im Ordner, Dateien Kopieren, Dateinamen, Alles, Aufheben, Löschen,
    // Eigenschaften, Nach Dateinamen sortieren
    EXPECT_EQ(PopupState(), State({0, 0, 0, 0, 0, 0, 0, 0, 1})) << "no rows at all";

    AddFixtureRows();
    EXPECT_EQ(PopupState(), State({0, 0, 0, 0, 1, 0, 0, 0, 1}));
    Select({0});
    EXPECT_EQ(PopupState(), State({1, 1, 1, 1, 1, 1, 1, 1, 1}));
    Select({3});
    EXPECT_EQ(PopupState(), State({0, 1, 0, 1, 1, 1, 0, 1, 1})) << "the unavailable file";
    // The same two rows are selected here and in the next step, and only the current one differs.
    // With gone.txt current, copying files and deleting are off.
    Select({0, 3}, 3);
    EXPECT_EQ(PopupState(), State({0, 0, 0, 1, 1, 1, 0, 1, 1})) << "its row selected last";
    Select({0, 3}, 0);
    EXPECT_EQ(PopupState(), State({0, 0, 1, 1, 1, 1, 1, 1, 1}))
        << "another row selected last: only that row's image counts";
    // A current row that is not selected leaves the first selected row.
    Select({3, 1}, 0);
    // Row 0 is current but not selected, so the first selected row in list order decides. That is
    // row 1, which is usable, and not row 3, which was named first.
    EXPECT_EQ(PopupState(), State({0, 0, 1, 1, 1, 1, 1, 1, 1}));
}

TEST_F(SelectionWindowTest, StatusTextsOnSelectingAndUnselecting) {
    AddFixtureRows();
    ClickRow(1);
    EXPECT_EQ(panel(1), QStringLiteral("b.txt"));
    EXPECT_EQ(panel(2), QStringLiteral("1 ausgewählt"));

    // Ctrl adds row 2 to row 1 and makes it the start of the next Shift range.
    ClickRow(2, Qt::ControlModifier);
    EXPECT_EQ(panel(1), QStringLiteral("dir"));
    EXPECT_EQ(panel(2), QStringLiteral("2 ausgewählt"));

    // The range runs from row 2 up to row 0, which makes three rows. Panel 1 names the clicked
    // end, not the lowest row.
    ClickRow(0, Qt::ShiftModifier);
    EXPECT_EQ(panel(1), QStringLiteral("a.txt")) << "the clicked end of the range";
    EXPECT_EQ(panel(2), QStringLiteral("3 ausgewählt"));

    ClickRow(1, Qt::ControlModifier);
    EXPECT_EQ(panel(1), QStringLiteral("b.txt")) << "an unselected row names itself";
    EXPECT_EQ(panel(2), QStringLiteral("2 ausgewählt"));

    // A plain click selects one row and unselects the others.
    ClickRow(3);
    // This one click selects gone.txt and unselects two others, and the selected row takes
    // precedence in the panel.
    EXPECT_EQ(panel(1), QStringLiteral("gone.txt"));
    EXPECT_EQ(panel(2), QStringLiteral("1 ausgewählt"));

    // Ctrl on the only selected row unselects it. The count falls to 0, but the name stays in
    // panel 1.
    ClickRow(3, Qt::ControlModifier);
    EXPECT_EQ(panel(1), QStringLiteral("gone.txt"));
    EXPECT_EQ(panel(2), QStringLiteral("0 ausgewählt"));
}

TEST_F(SelectionWindowTest, SelectAllAndNoneUpdateThePanelsOnceWhateverTheRowCount) {
    // Large enough that work done for each row, such as a panel update, would show in the time and
    // in the number of signals.
    constexpr int rows = 300000;
    for (int i = 0; i < rows; ++i)
        model().Add("/viele/f" + std::to_string(i), "0", "x");
    // Rows still waiting for their batch are selected too.
    QSignalSpy changes(&selection(), &QItemSelectionModel::selectionChanged);
    // The focus starts outside the list, so the check further down shows that the command moved it
    // there.
    form->Memo1->setFocus();
    form->MenuItem3Click(form->MenuItem3);
    // One signal for all rows together is what keeps the panels at a single update.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(form->SelectedCount(), rows);
    EXPECT_EQ(panel(2), QStringLiteral("300000 ausgewählt"));
    // No row is current, so the last one selected gives the name.
    EXPECT_EQ(panel(1), QStringLiteral("f299999"));
    EXPECT_EQ(form->focusWidget(), form->ListView1);

    form->MenuItem5Click(form->MenuItem5);
    // The second and last change: clearing is one signal as well.
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(panel(2), QStringLiteral("0 ausgewählt"));
    EXPECT_EQ(form->SelectedCount(), 0);
}

TEST_F(SelectionWindowTest, CopyFilesPutsAFileListInListOrder) {
    AddFixtureRows();
    // The space in the name has to appear as %20 in the lists and turn back into a space when the
    // URL is read as a local file.
    tree.Write("c d.txt", "c");
    model().Add(tree.Path("c d.txt"), "1", "x", results::FileImage);
    model().Flush();
    // Selected from the bottom up; the folder is a file of the list too.
    Select({4, 2, 0}, 0);
    form->Memo1->setFocus();
    form->MenuItem2Click(form->MenuItem2);

    // Each line ends in CR LF, the last one included.
    EXPECT_EQ(clipboardData("text/uri-list"),
              url("a.txt") + "\r\n" + url("dir") + "\r\n" + url("c%20d.txt") + "\r\n");
    // This format begins with the word copy and separates with LF, and nothing follows the last
    // path.
    EXPECT_EQ(clipboardData("x-special/gnome-copied-files"),
              "copy\n" + url("a.txt") + "\n" + url("dir") + "\n" + url("c%20d.txt"));
    const QList<QUrl> urls = QGuiApplication::clipboard()->mimeData()->urls();
    ASSERT_EQ(urls.size(), 3);
    EXPECT_EQ(urls[2].toLocalFile(), QString::fromStdString(tree.Path("c d.txt")));
    EXPECT_TRUE(form->ListView1->isEnabled());
    EXPECT_EQ(form->focusWidget(), form->ListView1);
}

TEST_F(SelectionWindowTest, CopyFilesInsideADeletionLeavesTheListDisabled) {
    AddFixtureRows();
    Select({0});
    // Stands for a deletion in progress, during which the list is disabled. Copying must leave
    // that as it finds it, or the user could act on rows that are being deleted.
    form->ListView1->setEnabled(false);
    form->MenuItem2Click(form->MenuItem2);
    EXPECT_FALSE(form->ListView1->isEnabled());
    EXPECT_EQ(clipboardData("text/uri-list"), url("a.txt") + "\r\n");
}

TEST_F(SelectionWindowTest, CopyNamesPutsEachPathWithCrLf) {
    AddFixtureRows();
    // Selected with dir first, yet the text comes in list order, b.txt before dir.
    Select({2, 1}, 1);
    form->MenuItem9Click(form->MenuItem9);
    const QString root = QString::fromStdString(tree.Root());
    // The line break follows each path, the last one as well.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), root + "/b.txt\r\n" + root + "/dir\r\n");
    EXPECT_EQ(form->focusWidget(), form->ListView1);
}

TEST_F(SelectionWindowTest, DraggedRowsAreTheirFiles) {
    AddFixtureRows();
    // Rows 2 and 0 appear twice through different columns and out of order. Each file may come out
    // only once, in list order.
    const QModelIndexList indexes = {model().index(2, 0), model().index(0, 1), model().index(0, 0),
                                     model().index(2, 2)};
    // mimeData hands over a new object that the caller has to delete.
    std::unique_ptr<QMimeData> data(model().mimeData(indexes));
    EXPECT_EQ(data->data(QStringLiteral("text/uri-list")),
              url("a.txt") + "\r\n" + url("dir") + "\r\n");
    EXPECT_EQ(data->data(QStringLiteral("x-special/gnome-copied-files")),
              "copy\n" + url("a.txt") + "\n" + url("dir"));
    EXPECT_TRUE(model().mimeTypes().contains(QStringLiteral("text/uri-list")));
    EXPECT_TRUE(model().mimeTypes().contains(QStringLiteral("x-special/gnome-copied-files")));
    EXPECT_TRUE(model().supportedDragActions() & Qt::CopyAction);
}

TEST_F(SelectionWindowTest, ShellCommandsActOnTheSelectedRow) {
    AddFixtureRows();
    struct Case {
        const char* name;
        std::vector<int> rows;
        int current;
        // Called directly on the window, so the enabled state of a menu item can't hide what the
        // command itself decides.
        void (TForm1::*command)(QObject*);
        std::vector<std::string> calls;
    };
    // Opening takes the current row out of several. Properties of a single row are asked for even
    // when the file is gone, but with several rows the missing ones drop out: rows 3, 2 and 0 give
    // a.txt and dir.
    const Case cases[] = {
        {"open one", {1}, 1, &TForm1::ListView1DblClick, {"open b.txt"}},
        {"open several: the one selected last",
         {0, 1, 2},
         1,
         &TForm1::ListView1DblClick,
         {"open b.txt"}},
        {"open none", {}, -1, &TForm1::ListView1DblClick, {}},
        {"show a folder", {2}, 2, &TForm1::MenuItem7Click, {"show dir"}},
        {"show none", {}, -1, &TForm1::MenuItem7Click, {}},
        {"properties of a missing file: asked anyway",
         {3},
         3,
         &TForm1::MenuItem6Click,
         {"properties gone.txt"}},
        {"properties of several: list order, missing ones left out",
         {3, 2, 0},
         0,
         &TForm1::MenuItem6Click,
         {"properties a.txt dir"}},
        {"properties of none", {}, -1, &TForm1::MenuItem6Click, {}},
    };
    for (const Case& c : cases) {
        shell.calls.clear();
        // A case without rows passes -1, so the row of the case before stays current without being
        // selected. The command must not act on it.
        Select(c.rows, c.current);
        (form.get()->*c.command)(form.get());
        EXPECT_EQ(shell.calls, c.calls) << c.name;
    }

    model().Add(tree.Path("gone2.txt"), "0", "x", results::MissingImage);
    model().Flush();
    shell.calls.clear();
    Select({3, 4}, 4);
    form->MenuItem6Click(form.get());
    // With each of several rows missing there must be no call at all, not one with an empty list.
    EXPECT_TRUE(shell.calls.empty()) << "none of several exists any longer";
}

TEST_F(SelectionWindowTest, PropertiesOfSeveralFollowLinks) {
    AddFixtureRows();
    // The links become rows 4 and 5, both with an ordinary file image. Only a look at the disk
    // through the link can tell them apart.
    tree.Symlink(tree.Path("a.txt"), "to-a");
    tree.Symlink(tree.Path("gone.txt"), "dangling");
    model().Add(tree.Path("to-a"), "0", "x", results::FileImage);
    model().Add(tree.Path("dangling"), "0", "x", results::FileImage);
    model().Flush();
    Select({5, 4, 1}, 1);
    form->MenuItem6Click(form.get());
    // b.txt and to-a come in list order, and the selection order 5, 4, 1 plays no part.
    EXPECT_EQ(shell.calls, std::vector<std::string>{"properties b.txt to-a"})
        << "a link to a file counts, a dangling link is gone";
}

TEST_F(SelectionWindowTest, EveryCommandOnFilesRefusesARowThatIsNoPlainPath) {
    AddFixtureRows();
    // Makes dir/sub real, so the path with the two dots leads to an existing folder. It is refused
    // for its form and not for being missing.
    tree.Write("dir/sub/x.txt", "x");
    const std::string up = tree.Path("dir/sub/..");
    model().Add(up, "0", "x", results::FolderImage);
    // The second kind refused: a path that doesn't start at the root.
    model().Add("relativ/a.txt", "0", "x", results::FileImage);
    model().Flush();
    const QString refused = QStringLiteral("Pfad nicht zulässig: ") + QString::fromStdString(up);
    const QString before = QStringLiteral("vorher");
    struct Case {
        const char* name;
        std::vector<int> rows;
        int current;
        void (TForm1::*command)(QObject*);
        std::vector<std::string> calls;
        QString panel;
    };
    // With several refused rows the message names the first in list order and counts the rest, so
    // rows 4 and 5 give the first path and "und 1 weitere". The last case has a refused row
    // selected beside the current one, and opening looks only at the current one.
    const Case cases[] = {
        {"open", {4}, 4, &TForm1::ListView1DblClick, {}, refused},
        {"show in folder", {4}, 4, &TForm1::MenuItem7Click, {}, refused},
        {"properties of one", {4}, 4, &TForm1::MenuItem6Click, {}, refused},
        {"properties of several: the others still",
         {0, 4, 5},
         0,
         &TForm1::MenuItem6Click,
         {"properties a.txt"},
         refused + " (und 1 weitere)"},
        {"open a plain path", {0, 4}, 0, &TForm1::ListView1DblClick, {"open a.txt"}, before},
    };
    for (const Case& c : cases) {
        shell.calls.clear();
        // A known text beforehand shows whether a command wrote to the panel: where nothing is
        // refused, it must still stand there.
        form->StatusBar1->SetPanelText(0, before);
        Select(c.rows, c.current);
        (form.get()->*c.command)(form.get());
        EXPECT_EQ(shell.calls, c.calls) << c.name;
        EXPECT_EQ(panel(0), c.panel) << c.name;
    }

    // Copying files puts only plain paths on the clipboard, and leaves it as
    // it was when there are none.
    Select({0, 4}, 0);
    // Row 0 is copied and row 4 is left out, and the panel still reports the one left out.
    form->MenuItem2Click(form->MenuItem2);
    EXPECT_EQ(clipboardData("text/uri-list"), url("a.txt") + "\r\n");
    EXPECT_EQ(panel(0), refused);
    // Replaces the file list with a plain text, so that the next copy, which has no usable path,
    // can be seen to leave it alone.
    QGuiApplication::clipboard()->setText(before);
    Select({4, 5}, 4);
    form->MenuItem2Click(form->MenuItem2);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), before);
    EXPECT_EQ(panel(0), refused + " (und 1 weitere)");

    // Dragged rows leave them out too.
    std::unique_ptr<QMimeData> data(
        model().mimeData({model().index(4, 0), model().index(0, 0), model().index(5, 0)}));
    // Only row 0 is left of the three, since rows 4 and 5 are refused here as well.
    EXPECT_EQ(data->data(QStringLiteral("text/uri-list")), url("a.txt") + "\r\n");
}

TEST_F(SelectionWindowTest, OpenAndShowInFolderSayWhenNoProgramCouldBeAsked) {
    AddFixtureRows();
    const QString root = QString::fromStdString(tree.Root());
    shell.noProgram = true;
    Select({0}, 0);
    // The first message comes by way of the Enter key, the second from the menu item's method. The
    // two commands have different texts.
    QTest::keyClick(form->ListView1, Qt::Key_Return);
    EXPECT_EQ(panel(0), QStringLiteral("Kein Programm zum Öffnen von „") + root +
                            QStringLiteral("/a.txt“ gefunden"));
    Select({2}, 2);
    form->MenuItem7Click(form->MenuItem7);
    EXPECT_EQ(panel(0), QStringLiteral("Kein Dateimanager zum Anzeigen von „") + root +
                            QStringLiteral("/dir“ gefunden"));
    // Both attempts were made and recorded, although neither found a program.
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"open a.txt", "show dir"}));

    // A file manager's late answer: told while the window is there, and not
    // after it has gone.
    shell.later = true;
    form->StatusBar1->SetPanelText(0, QString());
    // Row 2 is still selected from above, so this repeats the command for dir, now with the answer
    // held back.
    form->MenuItem7Click(form->MenuItem7);
    ASSERT_TRUE(shell.pending);
    // Nothing may be said before the answer arrives.
    EXPECT_EQ(panel(0), QString());
    shell.pending();
    EXPECT_EQ(panel(0), QStringLiteral("Kein Dateimanager zum Anzeigen von „") + root +
                            QStringLiteral("/dir“ gefunden"));
    // Leaves a new answer pending and then closes the window before giving it. The callback must
    // notice that the window is gone and touch nothing of it.
    form->MenuItem7Click(form->MenuItem7);
    testsupport::CloseWindow(form);
    shell.pending();
}

TEST_F(SelectionWindowTest, DoubleClickOpensTheSelectedRowNotTheOneUnderTheMouse) {
    AddFixtureRows();
    QTreeView* list = form->ListView1;
    ClickRow(1);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                       list->visualRect(model().index(1, 0)).center());
    // The click selected b.txt and the double click falls on the same row, so this is the plain
    // case.
    EXPECT_EQ(shell.calls, std::vector<std::string>{"open b.txt"});

    // The event alone, over an empty part of the list and over another row.
    Select({0, 2}, 2);
    for (const QPoint pos : {QPoint(10, list->viewport()->height() - 5),
                             list->visualRect(model().index(3, 0)).center()}) {
        shell.calls.clear();
        // Sent as a lone event, because QTest::mouseDClick presses the button first and would
        // select the row under the mouse. Row 2 therefore stays the selected one, and dir is
        // opened at both positions.
        QMouseEvent dbl(QEvent::MouseButtonDblClick, pos, list->viewport()->mapToGlobal(pos),
                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &dbl);
        EXPECT_EQ(shell.calls, std::vector<std::string>{"open dir"});
    }
}

TEST_F(SelectionWindowTest, KeyTableWithOneAndSeveralRowsSelected) {
    AddFixtureRows();
    struct Case {
        const char* name;
        std::vector<int> rows;
        bool inList; ///< the list has the focus, else Memo1
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        // What the key set off, in a fixed order: shell calls, then "confirm" if the delete
        // question came, then the clipboard as "files" with names or "text" with one name.
        std::vector<std::string> outcome;
        int selectedAfter;
        bool startEnabled = true; ///< Button2
    };
    const auto ctrl = Qt::ControlModifier;
    const auto none = Qt::NoModifier;
    const auto pad = Qt::KeypadModifier;
    // Enter, Ctrl+C, Ctrl+A and Ctrl+N act on the rows only with the focus in the list, while
    // Ctrl+F, Ctrl+P and Ctrl+D also work from Memo1. Comma or period with the keypad modifier
    // asks to delete as Del does, but not while Button2 is disabled. The question is answered with
    // No, so the selection is the same afterwards.
    const Case cases[] = {
        {"Enter, one row, in a memo, is the memo's", {1}, false, Qt::Key_Return, none, {}, 1},
        {"Enter, one row, in the list", {1}, true, Qt::Key_Return, none, {"open b.txt"}, 1},
        {"Enter, two rows, in the list", {0, 1}, true, Qt::Key_Return, none, {}, 2},
        {"keypad Enter, one row", {2}, true, Qt::Key_Enter, pad, {"open dir"}, 1},
        {"Ctrl+R, one row", {1}, true, Qt::Key_R, ctrl, {"open b.txt"}, 1},
        {"Ctrl+R, two rows", {0, 1}, true, Qt::Key_R, ctrl, {}, 2},
        {"Ctrl+F, one row", {2}, false, Qt::Key_F, ctrl, {"show dir"}, 1},
        {"Ctrl+F, two rows", {0, 2}, true, Qt::Key_F, ctrl, {}, 2},
        {"Ctrl+P, one row", {1}, true, Qt::Key_P, ctrl, {"properties b.txt"}, 1},
        {"Ctrl+P, several", {2, 0}, false, Qt::Key_P, ctrl, {"properties a.txt dir"}, 2},
        {"Ctrl+P, none", {}, true, Qt::Key_P, ctrl, {}, 0},
        {"Ctrl+C, several", {1, 0}, true, Qt::Key_C, ctrl, {"files a.txt b.txt"}, 2},
        {"Ctrl+C in a memo is the memo's", {1, 0}, false, Qt::Key_C, ctrl, {}, 2},
        {"Ctrl+C, none", {}, true, Qt::Key_C, ctrl, {}, 0},
        {"Ctrl+X, one row", {2}, true, Qt::Key_X, ctrl, {"text dir"}, 1},
        {"Ctrl+A", {}, true, Qt::Key_A, ctrl, {}, 4},
        {"Ctrl+A in a memo is the memo's", {}, false, Qt::Key_A, ctrl, {}, 0},
        {"Ctrl+D", {0, 1}, false, Qt::Key_D, ctrl, {}, 0},
        {"Ctrl+N in the list", {0, 1}, true, Qt::Key_N, ctrl, {}, 0},
        {"Ctrl+N elsewhere is not the list's", {0, 1}, false, Qt::Key_N, ctrl, {}, 2},
        {"Del, one row", {0}, true, Qt::Key_Delete, none, {"confirm"}, 1},
        {"Del, none, in the list", {}, true, Qt::Key_Delete, none, {}, 0},
        {"keypad decimal, start button enabled", {0}, true, Qt::Key_Comma, pad, {"confirm"}, 1},
        {"keypad decimal with Shift",
         {0, 1},
         true,
         Qt::Key_Period,
         pad | Qt::ShiftModifier,
         {"confirm"},
         2},
        {"keypad decimal, start button disabled", {0}, true, Qt::Key_Comma, pad, {}, 1, false},
        {"keypad decimal, none selected", {}, true, Qt::Key_Comma, pad, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every item enabled by the last opening of the menu; a shortcut
        // still runs only what the current selection allows.
        Select({0});
        // Refreshing the items with one usable row enables them, and the selection changes only
        // after that. Two rows with Ctrl+R must then still open nothing.
        Q_EMIT form->PopupMenu1->aboutToShow();
        // The row listed last becomes the current one, as if it had been selected last: {2, 0}
        // makes row 0 current.
        Select(c.rows, c.rows.empty() ? -1 : c.rows.back());
        // Set in every round, because one case turns the button off and the next would inherit
        // that.
        form->Button2->setEnabled(c.startEnabled);
        // Clipboard, calls and question count start empty, so that each outcome holds only what
        // this key did.
        QGuiApplication::clipboard()->clear();
        shell.calls.clear();
        dialogs.asked = 0;

        // The cast gives both branches a common type, since the list and the memo are different
        // widget classes.
        QWidget* target = c.inList ? static_cast<QWidget*>(form->ListView1) : form->Memo1;
        target->setFocus();
        QTest::keyClick(target, c.key, c.mods);

        std::vector<std::string> outcome = shell.calls;
        if (dialogs.asked)
            outcome.push_back("confirm");
        if (const QMimeData* data = QGuiApplication::clipboard()->mimeData()) {
            // URLs are looked at first, because a file list can answer as plain text too and would
            // otherwise be taken for copied names.
            if (data->hasUrls()) {
                std::string files = "files";
                for (const QUrl& u : data->urls())
                    files += ' ' + u.fileName().toStdString();
                outcome.push_back(files);
            } else if (data->hasText() && !data->text().isEmpty()) {
                // Trimming removes the CR LF behind the copied path, and EntryName then cuts the
                // path down to its last part, such as dir.
                const std::string text = data->text().trimmed().toStdString();
                outcome.push_back("text " + std::string(results::EntryName(text)));
            }
        }
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(form->SelectedCount(), c.selectedAfter);
    }
}

} // namespace
