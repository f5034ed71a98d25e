// SPDX-License-Identifier: GPL-3.0-or-later
// The preview pane below the result list on the real window: it follows the
// current row and the criteria as they stand, drops what it no longer needs,
// and answers F3, Shift+F3, F4 and Ctrl+C.
#include "app/PreviewRunner.h"
#include "app/Pump.h"
#include "app/Unit1.h"
#include "platform/Clock.h"
#include "results/ResultModel.h"
#include "tests/TestSupport.h"
#include "tests/window/WindowSupport.h"
#include "widgets/PreviewPane.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QTest>
#include <QTextBlock>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

using testsupport::TempTree;

// Runs real searches over temporary folders and checks what the preview pane shows for the current
// row. SearchIn fills the list, MakeCurrent moves the current row and so starts a preview, and
// Shown brings the finished preview into the pane before its text is read. The preview is made in
// the background, so a check that skips Shown sees an intermediate state, which one test does on
// purpose. The tests share the window through form, which TearDown destroys.
class PreviewTest : public testsupport::SettingsFileTest {
protected:
    void SetUp() override {
        SettingsFileTest::SetUp();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Open()));
    }
    // The window goes first and the pump then handles what is still queued, both while the base
    // fixture's set-up still stands.
    void TearDown() override {
        form.reset();
        app::ProcessMessagesNow();
        SettingsFileTest::TearDown();
    }

    /// Searches tree for text; the rows come sorted by name.
    void SearchIn(const TempTree& tree, const QString& text) {
        // The search starts and ends within click(), so the state can be checked right after it. A
        // failed ASSERT here leaves this helper alone and not the calling test, which is why
        // callers check the row count again.
        form->Edit2->setText(text);
        form->Edit1->setText(QString::fromStdString(tree.Root()));
        form->Button2->click();
        ASSERT_EQ(Unit1::RunState, 2);
    }

    /// The row whose path ends in name.
    int RowOf(const std::string& name) const {
        for (int i = 0; i < form->ListModel->Count(); ++i) {
            const std::string caption(form->ListModel->Caption(i));
            // The length check has to come first: for a caption shorter than name the unsigned
            // difference would wrap round and compare() would throw.
            if (caption.size() >= name.size() &&
                caption.compare(caption.size() - name.size(), name.size(), name) == 0)
                return i;
        }
        return -1;
    }

    // Setting the row that is already current changes nothing in the selection model, so no new
    // preview starts that way.
    void MakeCurrent(int row) { form->ListView1->setCurrentIndex(form->ListModel->index(row, 0)); }

    /// Lets the preview being made end and shows all it handed over.
    std::string Shown() {
        // The order counts: the worker ends first, then the event loop delivers its result, then
        // the pane puts the delivered text into its view. Without the last two steps the view
        // would still hold the older text.
        form->PreviewRunner1->WaitIdle();
        QCoreApplication::processEvents();
        form->PreviewPane1->ShowPending();
        return form->PreviewPane1->View()->toPlainText().toStdString();
    }
};

TEST_F(PreviewTest, FollowsTheCurrentRowAndTheCriteria) {
    TempTree tree;
    tree.Write("a.txt", "eins\nzwei\ndrei Nadel\nvier\nfünf\nsechs\nsieben\nacht Nadel\n");
    tree.Write("b.txt", "Heu\nNadel im Heu\n");
    SearchIn(tree, QStringLiteral("Nadel"));
    ASSERT_EQ(form->ListModel->Count(), 2);
    EXPECT_TRUE(form->PreviewPane1->isVisible());
    EXPECT_TRUE(form->MenuItem10->isChecked());
    EXPECT_EQ(form->PreviewPane1->ContextBox()->value(), 2);

    MakeCurrent(RowOf("a.txt"));
    EXPECT_EQ(Shown(), std::string("     1- eins\n     2- zwei\n     3: drei Nadel\n"
                                   "     4- vier\n     5- fünf\n     6- sechs\n"
                                   "     7- sieben\n     8: acht Nadel"));
    EXPECT_EQ(form->PreviewPane1->MatchCount(), 2);
    EXPECT_EQ(form->PreviewPane1->Caption()->text(), QStringLiteral("Vorschau: a.txt"));
    EXPECT_EQ(form->PreviewPane1->Caption()->toolTip().toStdString(), tree.Path("a.txt"));

    // The context, the text and the switches as they stand now.
    form->PreviewPane1->ContextBox()->setValue(0);
    EXPECT_EQ(Shown(), std::string("     3: drei Nadel\n--\n     8: acht Nadel"));
    form->CheckBox4->setChecked(true);
    form->Edit2->setText(QStringLiteral("(Nadel"));
    // The expression has six characters, so position 7 is just behind its end, where the closing
    // bracket was expected.
    EXPECT_EQ(Shown(),
              std::string("Ungültiger regulärer Ausdruck bei Zeichen 7: schließende Klammer "
                          "fehlt"));
    form->Edit2->setText(QStringLiteral("^\\w+ Nadel$"));
    EXPECT_EQ(Shown(), std::string("     3: drei Nadel\n--\n     8: acht Nadel"));
    form->CheckBox4->setChecked(false);
    form->Edit2->setText(QString());
    // An empty text matches no line, so the file is shown from its start with every checked line
    // marked as context.
    EXPECT_EQ(Shown().rfind("     1- eins\n     2- zwei\n", 0), 0u);

    // The lower-case text still finds "Nadel" as long as CheckBox2 is off; switching it on below
    // leaves no matching line and brings the message instead.
    form->Edit2->setText(QStringLiteral("nadel"));
    form->PreviewPane1->ContextBox()->setValue(1);
    MakeCurrent(RowOf("b.txt"));
    EXPECT_EQ(Shown(), std::string("     1- Heu\n     2: Nadel im Heu"));
    form->CheckBox2->setChecked(true);
    EXPECT_EQ(Shown(), std::string("Keine passende Zeile in der Datei."));
}

TEST_F(PreviewTest, AChangedRowDropsTheOldPreview) {
    TempTree tree;
    std::string big;
    for (int i = 0; i < 20000; ++i)
        big += "Zeile " + std::to_string(i) + " Nadel\n";
    tree.Write("a.txt", big);
    tree.Write("b.txt", "nur hier Nadel\n");
    SearchIn(tree, QStringLiteral("Nadel"));
    ASSERT_EQ(form->ListModel->Count(), 2);

    // a.txt's preview is made and handed over, but not yet shown, when the
    // row changes: none of it may reach the pane.
    MakeCurrent(RowOf("a.txt"));
    // Only the worker is waited for and no event is processed, so the result lies in the queue and
    // the caption still says that the file is being read.
    form->PreviewRunner1->WaitIdle();
    EXPECT_EQ(form->PreviewPane1->Caption()->text(),
              QStringLiteral("Vorschau: a.txt (wird gelesen …)"));
    MakeCurrent(RowOf("b.txt"));
    // The same event pass that delivers b.txt's preview also meets the stale one of a.txt, which
    // has to be dropped there.
    EXPECT_EQ(Shown(), std::string("     1: nur hier Nadel"));
    EXPECT_EQ(form->PreviewPane1->MatchCount(), 1);

    // At most 1,000 matching lines; cleared rows leave an empty pane.
    MakeCurrent(RowOf("a.txt"));
    const std::string many = Shown();
    const std::string more = "Weitere passende Zeilen folgen; gezeigt sind die ersten 1.000.";
    // Guards the subtraction below, which would wrap round for a shorter text.
    ASSERT_GT(many.size(), more.size());
    EXPECT_EQ(many.substr(many.size() - more.size()), more);
    EXPECT_EQ(form->PreviewPane1->MatchCount(), 1000);
    form->ListModel->Clear();
    EXPECT_EQ(Shown(), "");
}

TEST_F(PreviewTest, RowsChangingFasterThanPreviewsEndShowTheLastOneOnly) {
    TempTree tree;
    std::string lines;
    for (int i = 0; i < 3000; ++i)
        lines += "Zeile " + std::to_string(i) + " Nadel\n";
    // Counting from 100 keeps the numbers at three digits, so the order by name is the order by
    // number and row 29 is f129.txt.
    for (int f = 0; f < 30; ++f)
        tree.Write("f" + std::to_string(100 + f) + ".txt",
                   "Datei " + std::to_string(f) + "\n" + lines);
    SearchIn(tree, QStringLiteral("Nadel"));
    ASSERT_EQ(form->ListModel->Count(), 30);
    // As a held key: each row's preview is started and, mostly, dropped
    // while it is made or handed over.
    for (int round = 0; round < 3; ++round) {
        for (int row = 0; row < 30; ++row) {
            MakeCurrent(row);
            QCoreApplication::processEvents();
        }
    }
    const std::string shown = Shown();
    const std::string caption(form->ListModel->Caption(29));
    const std::string name = caption.substr(caption.rfind('/') + 1);
    EXPECT_EQ(form->PreviewPane1->Caption()->text().toStdString(), "Vorschau: " + name);
    const std::string first = "     1- Datei ";
    ASSERT_EQ(shown.rfind(first, 0), 0u);
    // The file's own first line proves whose text is shown: f129.txt gives 129 - 100 = 29, and its
    // first line is "Datei 29".
    EXPECT_EQ(shown.substr(first.size(), shown.find('\n') - first.size()),
              std::to_string(std::stoi(name.substr(1, 3)) - 100));
    EXPECT_EQ(form->PreviewPane1->MatchCount(), 1000);
}

TEST_F(PreviewTest, ClosingWhileAPreviewIsMadeEndsCleanly) {
    TempTree tree;
    std::string big;
    for (int i = 0; i < 200000; ++i)
        big += "Zeile " + std::to_string(i) + " ohne\n";
    // A match at each end with 200,000 other lines between them keeps the reader busy after its
    // first find.
    tree.Write("a.txt", "Nadel\n" + big + "Nadel\n");
    SearchIn(tree, QStringLiteral("Nadel"));
    ASSERT_EQ(form->ListModel->Count(), 1);
    MakeCurrent(0);
    // The preview thread reads on while the window goes.
    form->close();
    form.reset();
    QCoreApplication::processEvents();
}

TEST_F(PreviewTest, F3MovesThroughTheMatchesAndF4ShowsOrHidesThePane) {
    TempTree tree;
    tree.Write("a.txt", "Nadel eins\nzwei\nNadel drei Nadel\n");
    SearchIn(tree, QStringLiteral("Nadel"));
    MakeCurrent(0);
    Shown();
    form->ListView1->setFocus();
    // textCursor() returns a copy, so both helpers fetch it anew at each call.
    const auto selected = [&] { return form->PreviewPane1->View()->textCursor().selectedText(); };
    const auto line = [&] {
        return form->PreviewPane1->View()->textCursor().block().blockNumber();
    };
    QTest::keyClick(form->ListView1, Qt::Key_F3);
    EXPECT_EQ(form->PreviewPane1->CurrentMatch(), 0);
    EXPECT_EQ(selected(), QStringLiteral("Nadel"));
    EXPECT_EQ(line(), 0);
    QTest::keyClick(form->ListView1, Qt::Key_F3);
    // The third line holds two matches, so these two presses go from match 0 over 1 to 2, both in
    // block 2, counted from zero.
    QTest::keyClick(form->ListView1, Qt::Key_F3);
    EXPECT_EQ(form->PreviewPane1->CurrentMatch(), 2);
    EXPECT_EQ(line(), 2);
    QTest::keyClick(form->ListView1, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(form->PreviewPane1->CurrentMatch(), 1);
    // From the last match F3 goes round to the first.
    QTest::keyClick(form->Edit2, Qt::Key_F3);
    // Sent to the search field this time: the presses go from 1 to 2 and then round to 0.
    QTest::keyClick(form->Edit2, Qt::Key_F3);
    EXPECT_EQ(form->PreviewPane1->CurrentMatch(), 0);
    EXPECT_TRUE(form->ListView1->hasFocus() || form->Edit2->hasFocus());

    const int listHeight = form->ListView1->height();
    QTest::keyClick(form->ListView1, Qt::Key_F4);
    EXPECT_FALSE(form->PreviewPane1->isVisible());
    EXPECT_FALSE(form->MenuItem10->isChecked());
    EXPECT_GT(form->ListView1->height(), listHeight);
    QTest::keyClick(form->ListView1, Qt::Key_F3); // nothing to move through
    QTest::keyClick(form->ListView1, Qt::Key_F4);
    EXPECT_TRUE(form->PreviewPane1->isVisible());
    EXPECT_TRUE(form->MenuItem10->isChecked());
    EXPECT_EQ(form->ListView1->height(), listHeight);
    // The row did not change while the pane was hidden, yet the pane has to show its preview
    // again.
    EXPECT_EQ(Shown(), std::string("     1: Nadel eins\n     2- zwei\n     3: Nadel drei Nadel"));

    // Focus in the pane goes back to the list when the pane hides.
    for (QWidget* inPane : {static_cast<QWidget*>(form->PreviewPane1->View()),
                            static_cast<QWidget*>(form->PreviewPane1->ContextBox())}) {
        inPane->setFocus();
        ASSERT_TRUE(inPane->hasFocus());
        QTest::keyClick(inPane, Qt::Key_F4);
        EXPECT_FALSE(form->PreviewPane1->isVisible());
        EXPECT_TRUE(form->ListView1->hasFocus());
        // Brings the pane back for the next pass and for the menu steps after the loop.
        QTest::keyClick(form->ListView1, Qt::Key_F4);
    }

    // The popup menu's item does the same.
    form->MenuItem10->trigger();
    EXPECT_FALSE(form->PreviewPane1->isVisible());
    form->MenuItem10->trigger();
    EXPECT_TRUE(form->PreviewPane1->isVisible());
}

TEST_F(PreviewTest, TheFirstMatchIsInSight) {
    TempTree tree;
    tree.Write("a.txt",
               "kurz Nadel " + std::string(300, 'x') + "\nzwei " + std::string(300, 'y') + "\n");
    tree.Write("b.txt", std::string(3000, 'x') + " Nadel " + std::string(3000, 'y') + "\n");
    SearchIn(tree, QStringLiteral("Nadel"));
    QPlainTextEdit* view = form->PreviewPane1->View();
    MakeCurrent(RowOf("a.txt"));
    Shown();
    EXPECT_EQ(view->horizontalScrollBar()->value(), 0);
    MakeCurrent(RowOf("b.txt"));
    Shown();
    // The line is cut around its match, and the match is scrolled into sight.
    const QString text = view->toPlainText();
    // The position is searched for in the shown text, since the cut line no longer has its match
    // at the file's column.
    const qsizetype at = text.indexOf(QStringLiteral("Nadel"));
    ASSERT_GE(at, 0);
    QTextCursor c(view->document());
    c.setPosition(static_cast<int>(at));
    const QRect begin = view->cursorRect(c);
    c.setPosition(static_cast<int>(at) + 5);
    const QRect end = view->cursorRect(c);
    // cursorRect() counts from the viewport's corner, so these two bounds mean that the whole word
    // is visible.
    EXPECT_GE(begin.left(), 0);
    EXPECT_LE(end.right(), view->viewport()->width());
    // The next preview starts at the left again.
    MakeCurrent(RowOf("a.txt"));
    Shown();
    EXPECT_EQ(view->horizontalScrollBar()->value(), 0);
}

TEST_F(PreviewTest, CtrlCInThePaneCopiesItsSelectedText) {
    TempTree tree;
    tree.Write("a.txt", "Nadel eins\n");
    SearchIn(tree, QStringLiteral("Nadel"));
    MakeCurrent(0);
    Shown();
    // Emptied first, so that text left from before cannot satisfy the check.
    QApplication::clipboard()->clear();
    QPlainTextEdit* view = form->PreviewPane1->View();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    // The copy takes the pane's text as shown, with line number and colon.
    EXPECT_EQ(copied->text(), QStringLiteral("     1: Nadel eins"));
    EXPECT_FALSE(copied->hasUrls()) << "the rows' files were copied";
}

} // namespace
