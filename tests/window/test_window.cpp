// SPDX-License-Identifier: GPL-3.0-or-later
// The main window, driven offscreen: its state after start-up, the layout
// rule, the start-folder field, the window-level keys and the error handler.
#include "app/Application.h"
#include "app/ScreenFit.h"
#include "app/Shell.h"
#include "app/TextFields.h"
#include "app/Unit1.h"
#include "results/ImageList.h"
#include "results/ResultModel.h"
#include "tests/TestSupport.h"
#include "tests/window/WindowSupport.h"
#include "widgets/StatusBar.h"
#include "widgets/Timer.h"
#include "widgets/cmpTimeDisplay.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTreeView>
#include <QWindow>
#include <gtest/gtest.h>

#include "widgets/PreviewPane.h"

#include <limits>
#include <stdexcept>

namespace {

/// Dialogs that answer from a script instead of asking the user.
using ScriptedDialogs = testsupport::FakeDialogs;

/// A shell that only counts what it is asked to do.
class CountingShell : public IShell {
public:
    int calls = 0;
    void Open(QWidget*, const std::string&, TFailed) override { ++calls; }
    void ShowInFolder(QWidget*, const std::string&, TFailed) override { ++calls; }
    void ShowProperties(QWidget*, const std::vector<std::string>&) override { ++calls; }
};

/// Counts the key presses that reach one widget.
class KeySpy : public QObject {
public:
    explicit KeySpy(QWidget* w) { w->installEventFilter(this); }
    QList<int> keys;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt &&
            key != Qt::Key_Meta)
            keys.append(key);
        return false;
    }
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        IShell::SetInstance(&shell);
        ASSERT_TRUE(testsupport::ShowWindow(form, dialogs));
    }
    void TearDown() override {
        testsupport::CloseWindow(form);
        IShell::SetInstance(nullptr);
    }

    QString panel(int i) const { return form->StatusBar1->PanelText(i); }

    /// Rows of files made for the test.
    void AddRows(int count) {
        for (int i = 0; i < count; ++i) {
            const std::string name = "datei" + std::to_string(i);
            rowFiles.Write(name, "x");
            form->ListModel->Add(rowFiles.Path(name), "1", "x", 0);
        }
        form->ListModel->Flush();
    }
    void SelectRows(int count) {
        QItemSelection selection;
        for (int r = 0; r < count; ++r)
            selection.select(form->ListModel->index(r, 0), form->ListModel->index(r, 2));
        form->ListView1->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }

    testsupport::TempTree rowFiles;
    ScriptedDialogs dialogs;
    CountingShell shell;
    std::unique_ptr<TForm1> form;
};

TEST_F(WindowTest, StartsIdleWithTheDesignedControls) {
    TForm1& f = *form;
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Erweiterte Suche nach Dateien"));
    EXPECT_EQ(f.pos(), QPoint(558, 249)) << "the frame's place";
    EXPECT_EQ(f.size(), QSize(1223, 860));
    EXPECT_EQ(Unit1::RunState, 2);
    EXPECT_FALSE(Unit1::Closing);
    EXPECT_EQ(Unit1::SortDir1, 1);
    EXPECT_FALSE(Unit1::NameSort);
    EXPECT_TRUE(Unit1::SettingsFile.endsWith(QStringLiteral("/dateisuche.ini")));

    EXPECT_EQ(panel(0), QStringLiteral("Abgebrochen"));
    EXPECT_EQ(panel(1), QString());
    EXPECT_EQ(f.StatusBar1->PanelCount(), 3);

    // The idle state, except that the start button waits for a folder.
    for (QWidget* w : std::initializer_list<QWidget*>{
             f.Edit1, f.Memo1, f.Memo2, f.Memo3, f.Memo4, f.CheckBox1, f.CheckBox3, f.Button1,
             f.Edit2, f.CheckBox2, f.CheckBox4, f.CheckBox5, f.Button5, f.Button6, f.ComboBox1})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    for (QWidget* w : std::initializer_list<QWidget*>{f.Button2, f.Button3, f.Button4,
                                                      f.DateTimePicker1, f.DateTimePicker2})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();

    EXPECT_TRUE(f.CheckBox1->isChecked());
    EXPECT_FALSE(f.CheckBox3->isChecked());
    EXPECT_FALSE(f.CheckBox2->isChecked());
    EXPECT_FALSE(f.CheckBox4->isChecked());
    EXPECT_FALSE(f.CheckBox5->isChecked());
    EXPECT_EQ(f.ComboBox1->currentIndex(), 0);
    EXPECT_EQ(f.DateTimePicker1->date(), QDate(2023, 3, 27));
    EXPECT_EQ(f.DateTimePicker2->date(), QDate(2023, 3, 27));
    EXPECT_EQ(f.DateTimePicker1->minimumDate(), QDate(1970, 1, 1));
    EXPECT_EQ(f.DateTimePicker1->maximumDate(), QDate(9999, 12, 31));
    EXPECT_EQ(f.DateTimePicker1->text(), QStringLiteral("27.03.2023"));
    EXPECT_EQ(f.TimeDisplay1->Time(), 0);
    EXPECT_EQ(f.TimeDisplay1->geometry(), QRect(88, 606, 96, 20));
    EXPECT_EQ(f.Edit1->placeholderText(), QStringLiteral("Startordner"));
    EXPECT_FALSE(f.Timer1->Enabled());
    EXPECT_EQ(f.Timer1->interval(), 100);
    EXPECT_TRUE(f.zqSearchFiles1->SubDirectories);
    EXPECT_EQ(f.zqSearchFiles1->State(), zq::ssIdle);
    EXPECT_EQ(f.ImageList1->Count(), 4);
    EXPECT_EQ(f.ImageList2->Count(), 12);
}

TEST_F(WindowTest, CaptionsAndPlaces) {
    struct Case {
        const char* name;
        const char* caption;
        QPoint place;
    };
    // Places of the controls the layout rule leaves alone.
    const Case cases[] = {
        {"CheckBox1", "Mit Unterordner", {8, 48}},
        {"CheckBox3", "Ordner anzeigen", {136, 48}},
        {"Label5", "Zeitangeben", {8, 464}},
        {"Label6", "vor/bis/von", {168, 464}},
        {"Label7", "bis", {272, 464}},
        {"Label8", "Enthält", {9, 520}},
        {"CheckBox2", "Groß- Kleinschreibung", {8, 560}},
        {"CheckBox4", "Regulärer Ausdruck", {8, 579}},
        {"Label9", "Suche Dauer", {8, 611}},
        {"Button2", "Suche starten / fortsetzen", {8, 635}},
        {"Button3", "Suche anhalten <STRG>+<B>", {8, 667}},
        {"Button4", "Suche/Laden/Speichern abbrechen <ESC>", {8, 699}},
        {"Button6", "Suche öffnen <STRG>+<O>", {9, 739}},
        {"Button5", "Suche speichern <STRG>+<S>", {8, 771}},
        {"Label1", "Dateien Einschließen", {3, 84}},
        {"Label3", "Ordner Einschließen", {3, 272}},
        {"Button1", "Start Ordner", {547, 14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* w = form->findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_NE(w, nullptr);
        QString text;
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            text = b->text();
        else if (auto* l = qobject_cast<QLabel*>(w))
            text = l->text();
        EXPECT_EQ(text, QString::fromUtf8(c.caption));
        // Controls of the date row may move right to make room for a wide font.
        if (QByteArray(c.name) == "Label6" || QByteArray(c.name) == "Label7")
            EXPECT_GE(w->x(), c.place.x());
        else
            EXPECT_EQ(w->pos(), c.place);
    }

    const QStringList modes = {"Nicht berücksichtigen", "Geändert vor", "Geändert nach",
                               "Geändert am", "Geändert zwischen"};
    ASSERT_EQ(form->ComboBox1->count(), modes.size());
    for (int i = 0; i < modes.size(); ++i)
        EXPECT_EQ(form->ComboBox1->itemText(i), modes[i]);

    QHeaderView* header = form->ListView1->header();
    const QStringList columns = {"Dateiname", "Größe", "Datum"};
    const int widths[] = {300, 100, 150};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(form->ListView1->model()->headerData(i, Qt::Horizontal).toString(), columns[i]);
        EXPECT_EQ(header->sectionSize(i), widths[i]);
    }
}

TEST_F(WindowTest, PopupMenuItemsInOrder) {
    struct Item {
        const char* name;
        const char* caption;
        QKeySequence shortcut;
    };
    const Item items[] = {
        {"MenuItem1", "Öffnen", QKeySequence(Qt::CTRL | Qt::Key_R)},
        {"MenuItem7", "Im Ordner anzeigen", QKeySequence(Qt::CTRL | Qt::Key_F)},
        {"MenuItem2", "Dateien Kopieren", QKeySequence(Qt::CTRL | Qt::Key_C)},
        {"MenuItem9", "Dateinamen kopieren", QKeySequence(Qt::CTRL | Qt::Key_X)},
        {"MenuItem3", "Alles auswählen", QKeySequence(Qt::CTRL | Qt::Key_A)},
        {"MenuItem5", "Auswahl aufheben", QKeySequence(Qt::CTRL | Qt::Key_D)},
        {"Separator2", "", {}},
        {"MenuItem4", "Löschen", QKeySequence(Qt::Key_Delete)},
        {"Separator1", "", {}},
        {"MenuItem6", "Eigenschaften", QKeySequence(Qt::CTRL | Qt::Key_P)},
        {"MenuItem8", "Nach Dateinamen sortieren", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"MenuItem10", "Vorschau anzeigen", QKeySequence(Qt::Key_F4)},
    };
    const QList<QAction*> actions = form->PopupMenu1->actions();
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(std::size(items)));
    for (std::size_t i = 0; i < std::size(items); ++i) {
        SCOPED_TRACE(items[i].name);
        QAction* a = actions[static_cast<qsizetype>(i)];
        EXPECT_EQ(a->objectName(), QString::fromLatin1(items[i].name));
        EXPECT_EQ(a->isSeparator(), items[i].caption[0] == '\0');
        if (a->isSeparator())
            continue;
        EXPECT_EQ(a->text(), QString::fromUtf8(items[i].caption));
        EXPECT_EQ(a->shortcut(), items[i].shortcut);
        EXPECT_EQ(a->icon().isNull(), a == form->MenuItem10) << "a check mark instead";
    }
    EXPECT_TRUE(form->MenuItem8->isCheckable());
    EXPECT_FALSE(form->MenuItem8->isChecked());
    EXPECT_TRUE(form->MenuItem10->isCheckable());
    EXPECT_TRUE(form->MenuItem10->isChecked());
}

TEST_F(WindowTest, LayoutRuleAtDesignSizeAndAfterMovingTheSplitter) {
    TForm1& f = *form;
    ASSERT_EQ(f.width(), 1223);
    ASSERT_EQ(f.PairSplitter1->sizes().value(0), 592);
    EXPECT_EQ(f.PairSplitterSide2->x(), 597);

    auto expectLayout = [&f](int edit1Width, int memoWidth) {
        EXPECT_EQ(f.Edit1->geometry(), QRect(3, 16, edit1Width, 23));
        EXPECT_EQ(f.Button1->x(), edit1Width + 3);
        for (QPlainTextEdit* left : {f.Memo1, f.Memo3}) {
            EXPECT_EQ(left->x(), 3);
            EXPECT_EQ(left->width(), memoWidth);
        }
        for (QPlainTextEdit* right : {f.Memo2, f.Memo4}) {
            EXPECT_EQ(right->x(), memoWidth + 3);
            EXPECT_EQ(right->width(), memoWidth);
        }
        EXPECT_EQ(f.Label2->x(), f.Memo2->x());
        EXPECT_EQ(f.Label4->x(), f.Memo4->x());
        EXPECT_EQ(f.Label1->x(), 3);
        EXPECT_EQ(f.Memo1->y(), 104);
        EXPECT_EQ(f.Memo4->height(), 154);
    };
    expectLayout(544, 312);
    EXPECT_EQ(f.StatusBar1->PanelWidth(0), 611);
    EXPECT_EQ(f.StatusBar1->PanelWidth(1), 511);
    // Panel 2 keeps its width, which holds a count of ten million.
    EXPECT_GE(f.StatusBar1->PanelWidth(2), 50);

    // Dragging the splitter right narrows the right pane's controls.
    f.PairSplitter1->setSizes({700, 1223 - 700 - 5});
    QCoreApplication::processEvents();
    ASSERT_EQ(f.PairSplitter1->sizes().value(0), 700);
    expectLayout(1223 - 700 - 80 - 7, (1223 - 700) / 2 - 3);

    // A narrower window keeps the left pane and recomputes the panels.
    f.resize(1100, 860);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.PairSplitter1->sizes().value(0), 700);
    expectLayout(1100 - 700 - 87, (1100 - 700) / 2 - 3);
    EXPECT_EQ(f.StatusBar1->PanelWidth(0), 550);
    EXPECT_EQ(f.StatusBar1->PanelWidth(1), 450);

    // Narrower still, the left pane gives way so that the right one keeps
    // room for its controls.
    f.resize(1000, 860);
    QCoreApplication::processEvents();
    const int right = f.PairSplitterSide2->width();
    EXPECT_LT(f.PairSplitter1->sizes().value(0), 700);
    EXPECT_LE(f.Button2->x() + f.Button2->width(), right);
    EXPECT_LE(f.Edit2->x() + f.Edit2->width(), right);
    expectLayout(right - 80 - 2, (right + 5) / 2 - 3);
}

// Every control of the right pane lies inside it, apart from the others, with
// its text in full: at the design size, and at 1024x700, where the memos give
// up height so that the buttons below them stay in sight.
TEST_F(WindowTest, NothingCutOffAtTheDesignSizeAndAt1024x700) {
    TForm1& f = *form;
    for (const QSize size : {QSize(1223, 860), QSize(1024, 700)}) {
        SCOPED_TRACE(size.width());
        f.resize(size);
        QCoreApplication::processEvents();
        ASSERT_EQ(f.size(), size);
        // The layout rule sizes the right pane's controls from the window's
        // width less the left pane's, which leaves out the splitter handle:
        // the right-most ones reach up to 2 pixels past the pane.
        const QRect pane = f.PairSplitterSide2->rect().adjusted(0, 0, 2, 0);
        const QList<QWidget*> controls =
            f.PairSplitterSide2->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        ASSERT_GE(controls.size(), 25);
        for (QWidget* w : controls) {
            SCOPED_TRACE(w->objectName().toStdString());
            EXPECT_TRUE(pane.contains(w->geometry())) << w->geometry().bottom();
            for (QWidget* other : controls) {
                if (other != w) {
                    EXPECT_FALSE(w->geometry().intersects(other->geometry()))
                        << other->objectName().toStdString();
                }
            }
            if (auto* button = qobject_cast<QPushButton*>(w)) {
                EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 4,
                          button->width());
            } else if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w)) {
                EXPECT_GE(w->width(), w->sizeHint().width());
            }
        }
        // The date pickers show the whole date left of their calendar button.
        for (QDateEdit* picker : {f.DateTimePicker1, f.DateTimePicker2}) {
            SCOPED_TRACE(picker->objectName().toStdString());
            QStyleOptionComboBox combo;
            combo.initFrom(picker);
            combo.editable = true;
            const QRect arrow = picker->style()->subControlRect(QStyle::CC_ComboBox, &combo,
                                                                QStyle::SC_ComboBoxArrow, picker);
            const QLineEdit* text = picker->findChild<QLineEdit*>();
            ASSERT_NE(text, nullptr);
            // A line edit keeps 2 pixels on each side and one for the cursor.
            const int needed = text->fontMetrics().horizontalAdvance(picker->text()) + 2 * 2 + 1;
            EXPECT_GE(text->width(), needed);
            EXPECT_LE(text->x() + needed, arrow.left() + 1);
        }
    }
    EXPECT_LT(f.Memo1->height(), 154);
    EXPECT_GE(f.Memo1->height(), 80);
    EXPECT_EQ(f.Memo3->y(), f.Memo1->y() + f.Memo1->height() + (296 - 104 - 154));
    // Back at the design size, every control is where it was designed.
    f.resize(1223, 860);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.Memo1->height(), 154);
    EXPECT_EQ(f.Memo3->y(), 296);
    EXPECT_EQ(f.Button5->pos(), QPoint(8, 771));
}

// Qt's own texts are German too: key names in the popup menu, the buttons of
// the question before deleting.
TEST_F(WindowTest, QtTextsAreGerman) {
    EXPECT_EQ(form->MenuItem4->shortcut().toString(QKeySequence::NativeText),
              QStringLiteral("Entf"));
    EXPECT_EQ(form->MenuItem1->shortcut().toString(QKeySequence::NativeText),
              QStringLiteral("Strg+R"));
    QMessageBox box(QMessageBox::Warning, QString(), QString(), QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QStringLiteral("&Ja"));
    EXPECT_EQ(box.button(QMessageBox::No)->text(), QStringLiteral("&Nein"));
}

TEST_F(WindowTest, StartButtonFollowsTheFolderTyped) {
    testsupport::TempTree tree;
    tree.Mkdir("ab");
    tree.Write("ab2", "a file, not a folder");
    const QString base = QString::fromStdString(tree.Root()) + "/a";
    form->Edit1->setFocus();
    form->Edit1->setText(base);
    EXPECT_FALSE(form->Button2->isEnabled());
    QTest::keyClick(form->Edit1, Qt::Key_B);
    EXPECT_TRUE(form->Button2->isEnabled()) << "the keystroke that completes the path";
    QTest::keyClick(form->Edit1, Qt::Key_2);
    EXPECT_FALSE(form->Button2->isEnabled()) << "a file is no folder";
    QTest::keyClick(form->Edit1, Qt::Key_Backspace);
    EXPECT_TRUE(form->Button2->isEnabled());

    // Links to folders count as folders.
    tree.Symlink(tree.Path("ab"), "link");
    form->Edit1->setText(QString::fromStdString(tree.Path("link")));
    EXPECT_TRUE(form->Button2->isEnabled());
}

TEST_F(WindowTest, FolderDialogFillsTheStartFolderOrChangesNothing) {
    testsupport::TempTree tree;
    form->Edit1->setText(QStringLiteral("/nirgends"));

    dialogs.folder.reset();
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    EXPECT_EQ(dialogs.shown, 1);
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("/nirgends"));
    EXPECT_FALSE(form->Button2->isEnabled());

    dialogs.folder = QString::fromStdString(tree.Root());
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    EXPECT_EQ(form->Edit1->text(), QString::fromStdString(tree.Root()));
    EXPECT_TRUE(form->Button2->isEnabled());
}

TEST_F(WindowTest, EscapeAndDeleteReachTheFocusedControlWhenTheirConditionFails) {
    form->Edit1->setFocus();
    form->Edit1->setText(QStringLiteral("abc"));
    form->Edit1->setCursorPosition(0);
    KeySpy spy(form->Edit1);

    // Esc while nothing runs: the abort button is disabled, the edit sees it.
    form->StatusBar1->SetPanelText(0, QStringLiteral("vorher"));
    QTest::keyClick(form->Edit1, Qt::Key_Escape);
    EXPECT_EQ(spy.keys, QList<int>{Qt::Key_Escape});
    EXPECT_EQ(panel(0), QStringLiteral("vorher"));

    // Del without a selected row deletes a character as usual.
    QTest::keyClick(form->Edit1, Qt::Key_Delete);
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("bc"));

    // With the abort button enabled, Esc runs the abort command and is consumed.
    spy.keys.clear();
    form->Button4->setEnabled(true);
    QTest::keyClick(form->Edit1, Qt::Key_Escape);
    EXPECT_TRUE(spy.keys.isEmpty());
    EXPECT_EQ(panel(0), QStringLiteral("Abgebrochen"));
    EXPECT_FALSE(form->Button4->isEnabled());
}

TEST_F(WindowTest, CtrlKeysAreConsumedEvenWhenTheirButtonIsDisabled) {
    form->Memo1->setFocus();
    KeySpy spy(form->Memo1);
    form->Button5->setEnabled(false);
    form->Button6->setEnabled(false);
    // Ctrl with A, C and X stay with the memo (see the tests of text fields).
    for (Qt::Key key :
         {Qt::Key_S, Qt::Key_O, Qt::Key_B, Qt::Key_D, Qt::Key_R, Qt::Key_F, Qt::Key_P})
        QTest::keyClick(form->Memo1, key, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(spy.keys.isEmpty());

    // Keys the window does not know go on to the focused control; F5 does not.
    QTest::keyClick(form->Memo1, Qt::Key_F5);
    QTest::keyClick(form->Memo1, Qt::Key_Q, Qt::ControlModifier);
    QTest::keyClick(form->Memo1, Qt::Key_Return);
    EXPECT_EQ(spy.keys, (QList<int>{Qt::Key_Q, Qt::Key_Return}));
}

TEST_F(WindowTest, AnErrorInAHandlerLandsInStatusPanelZero) {
    dialogs.throwOnShow = true;
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    EXPECT_EQ(panel(0), QStringLiteral("Ordner kann nicht gelesen werden"));

    // The program goes on: the same button works again.
    dialogs.throwOnShow = false;
    dialogs.folder = QStringLiteral("/");
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("/"));
}

TEST_F(WindowTest, AnErrorLeavingAnyEventIsCaughtByTheApplication) {
    class Throwing : public QObject {
    protected:
        bool event(QEvent* e) override {
            if (e->type() == QEvent::User)
                throw std::runtime_error("Zugriff verweigert");
            return QObject::event(e);
        }
    } target;
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&target, &event);
    EXPECT_EQ(panel(0), QStringLiteral("Zugriff verweigert"));
}

TEST_F(WindowTest, ClosingSetsClosingAndLeavesTheControlsAlone) {
    form->Button4->setEnabled(true);
    form->StatusBar1->SetPanelText(1, QStringLiteral("datei.txt"));
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(Unit1::Closing);
    EXPECT_EQ(Unit1::RunState, 2);
    EXPECT_TRUE(Unit1::IconCacheFreed);
    EXPECT_FALSE(form->isVisible());
    // While closing, the abort command writes its texts but touches no control.
    EXPECT_TRUE(form->Button4->isEnabled());
    EXPECT_EQ(panel(0), QStringLiteral("Abgebrochen"));
    EXPECT_EQ(panel(1), QString());
}

// With rows selected, the keys of typing act on the text field that has the
// focus and never on the rows: Del then Enter in "Enthält" deletes no file,
// and Ctrl+A then Del offers no deletion of every row.
TEST_F(WindowTest, TypingKeysInATextFieldNeverReachTheRows) {
    AddRows(3);
    form->DateTimePicker1->setEnabled(true);
    struct Key {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    };
    const auto ctrl = Qt::ControlModifier;
    const Key keys[] = {
        {"Del", Qt::Key_Delete, Qt::NoModifier},
        {"keypad Del", Qt::Key_Delete, Qt::KeypadModifier},
        {"Enter", Qt::Key_Return, Qt::NoModifier},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
        {"Ctrl+A", Qt::Key_A, ctrl},
        {"Ctrl+Shift+A", Qt::Key_A, ctrl | Qt::ShiftModifier},
        {"Ctrl+C", Qt::Key_C, ctrl},
        {"Ctrl+X", Qt::Key_X, ctrl},
        {"Ctrl+V", Qt::Key_V, ctrl},
    };
    for (QWidget* field : std::initializer_list<QWidget*>{form->Edit1, form->Edit2, form->Memo1,
                                                          form->DateTimePicker1}) {
        for (const Key& k : keys) {
            SCOPED_TRACE(field->objectName().toStdString() + ", " + k.name);
            // Enter opens only a single selected row; the others act on several.
            const bool enter = k.key == Qt::Key_Return || k.key == Qt::Key_Enter;
            const int selected = enter ? 1 : 2;
            SelectRows(selected);
            field->setFocus();
            QWidget* receiver = form->focusWidget();
            ASSERT_NE(receiver, nullptr);
            QGuiApplication::clipboard()->setText(QStringLiteral("aus der Ablage"));
            dialogs.asked = 0;
            shell.calls = 0;
            KeySpy spy(receiver);
            QTest::keyClick(receiver, k.key, k.mods);
            EXPECT_EQ(spy.keys, QList<int>{k.key}) << "the field sees its key";
            EXPECT_EQ(dialogs.asked, 0);
            EXPECT_EQ(shell.calls, 0);
            EXPECT_EQ(form->SelectedCount(), selected);
            EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasUrls());
        }
    }
}

// What the keys do in a one-line field and in a memo, as in any program.
TEST_F(WindowTest, TextFieldKeysEditTheField) {
    AddRows(2);
    SelectRows(2);
    const auto ctrl = Qt::ControlModifier;
    QLineEdit* edit = form->Edit2;
    edit->setFocus();
    edit->setText(QStringLiteral("abc"));
    edit->setCursorPosition(0);
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(edit->text(), QStringLiteral("bc"));
    QTest::keyClick(edit, Qt::Key_A, ctrl);
    EXPECT_EQ(edit->selectedText(), QStringLiteral("bc"));
    QTest::keyClick(edit, Qt::Key_C, ctrl);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("bc"));
    QTest::keyClick(edit, Qt::Key_X, ctrl);
    EXPECT_EQ(edit->text(), QString());
    QTest::keyClick(edit, Qt::Key_V, ctrl);
    QTest::keyClick(edit, Qt::Key_V, ctrl);
    EXPECT_EQ(edit->text(), QStringLiteral("bcbc"));
    // Ctrl+A, Del empties the field.
    QTest::keyClick(edit, Qt::Key_A, ctrl);
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(edit->text(), QString());

    // Enter in a memo starts a new line.
    form->Memo1->setFocus();
    form->Memo1->setPlainText(QStringLiteral("*.txt"));
    form->Memo1->moveCursor(QTextCursor::End);
    QTest::keyClick(form->Memo1, Qt::Key_Return);
    QTest::keyClicks(form->Memo1, QStringLiteral("*.md"));
    EXPECT_EQ(form->Memo1->toPlainText(), QStringLiteral("*.txt\n*.md"));

    EXPECT_EQ(form->SelectedCount(), 2);
    EXPECT_EQ(dialogs.asked, 0);
}

// Outside text fields the row commands keep their keys; the window's other
// keys work from anywhere, text fields included.
TEST_F(WindowTest, RowKeysOutsideTextFieldsAndWindowKeysEverywhere) {
    AddRows(3);
    const auto ctrl = Qt::ControlModifier;
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int selected; ///< rows selected before the key
        int asked;    ///< delete confirmations
        int calls;    ///< shell calls
        int selectedAfter;
        bool files; ///< files on the clipboard
    };
    const Case rowKeys[] = {
        {"Del", Qt::Key_Delete, Qt::NoModifier, 2, 1, 0, 2, false},
        {"keypad Del", Qt::Key_Delete, Qt::KeypadModifier, 1, 1, 0, 1, false},
        {"Enter", Qt::Key_Return, Qt::NoModifier, 1, 0, 1, 1, false},
        {"Ctrl+A", Qt::Key_A, ctrl, 1, 0, 0, 3, false},
        {"Ctrl+C", Qt::Key_C, ctrl, 2, 0, 0, 2, true},
    };
    for (QWidget* target : std::initializer_list<QWidget*>{form->ListView1, form->CheckBox1,
                                                           form->ComboBox1, form->Button6}) {
        for (const Case& c : rowKeys) {
            SCOPED_TRACE(target->objectName().toStdString() + ", " + c.name);
            SelectRows(c.selected);
            QGuiApplication::clipboard()->clear();
            dialogs.asked = 0;
            shell.calls = 0;
            target->setFocus();
            QTest::keyClick(target, c.key, c.mods);
            EXPECT_EQ(dialogs.asked, c.asked);
            EXPECT_EQ(shell.calls, c.calls);
            EXPECT_EQ(form->SelectedCount(), c.selectedAfter);
            const QMimeData* data = QGuiApplication::clipboard()->mimeData();
            EXPECT_EQ(data && data->hasUrls(), c.files);
        }
    }

    const Case windowKeys[] = {
        {"Ctrl+D", Qt::Key_D, ctrl, 2, 0, 0, 0, false},
        {"Ctrl+R", Qt::Key_R, ctrl, 1, 0, 1, 1, false},
        {"Ctrl+F", Qt::Key_F, ctrl, 1, 0, 1, 1, false},
        {"Ctrl+P", Qt::Key_P, ctrl, 2, 0, 1, 2, false},
    };
    for (QWidget* field : std::initializer_list<QWidget*>{form->Edit2, form->Memo4}) {
        for (const Case& c : windowKeys) {
            SCOPED_TRACE(field->objectName().toStdString() + ", " + c.name);
            SelectRows(c.selected);
            shell.calls = 0;
            field->setFocus();
            KeySpy spy(field);
            QTest::keyClick(field, c.key, c.mods);
            EXPECT_TRUE(spy.keys.isEmpty());
            EXPECT_EQ(shell.calls, c.calls);
            EXPECT_EQ(form->SelectedCount(), c.selectedAfter);
        }
    }
}

// Dragging the splitter lays the right pane out for where the handle is at
// every step of the drag, the first one included, so nothing leaves it.
TEST_F(WindowTest, TheLayoutFollowsEveryStepOfASplitterDrag) {
    TForm1& f = *form;
    QSplitterHandle* handle = f.PairSplitter1->handle(1);
    ASSERT_NE(handle, nullptr);
    const QPoint start = handle->mapToGlobal(handle->rect().center());
    auto send = [handle, start](QEvent::Type type, int dx, Qt::MouseButton button,
                                Qt::MouseButtons buttons) {
        const QPoint global = start + QPoint(dx, 0);
        QMouseEvent e(type, QPointF(handle->mapFromGlobal(global)), QPointF(global), button,
                      buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &e);
    };
    send(QEvent::MouseButtonPress, 0, Qt::LeftButton, Qt::LeftButton);
    for (int dx : {150, 40, 220, -100}) {
        SCOPED_TRACE(dx);
        send(QEvent::MouseMove, dx, Qt::NoButton, Qt::LeftButton);
        const int P = f.PairSplitter1->sizes().value(0);
        ASSERT_EQ(P, 592 + dx);
        EXPECT_EQ(f.Edit1->width(), 1223 - P - 80 - 7);
        EXPECT_EQ(f.Memo1->width(), (1223 - P) / 2 - 3);
        EXPECT_EQ(f.Memo3->width(), f.Memo1->width());
        for (QWidget* w : {static_cast<QWidget*>(f.Button1), static_cast<QWidget*>(f.Memo2),
                           static_cast<QWidget*>(f.Memo4)})
            EXPECT_LE(w->x() + w->width(), f.PairSplitterSide2->width() + 2)
                << w->objectName().toStdString();
    }
    send(QEvent::MouseButtonRelease, -100, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(f.PairSplitter1->sizes().value(0), 492);
}

// Status panel 2 holds a count of ten million with its word, at the design
// width and narrower; panels 0 and 1 keep the layout rule's widths.
TEST_F(WindowTest, StatusPanelTwoHoldsTenMillion) {
    TForm1& f = *form;
    for (int width : {1223, 1024, 800}) {
        SCOPED_TRACE(width);
        f.resize(width, 860);
        QCoreApplication::processEvents();
        EXPECT_EQ(f.StatusBar1->PanelWidth(0), width / 2);
        EXPECT_EQ(f.StatusBar1->PanelWidth(1), width / 2 - 100);
        for (const char* text : {"10000000 Dateien", "10000000 ausgewählt"}) {
            SCOPED_TRACE(text);
            // Each panel keeps 2 pixels for its edge and 4 on each side of its text.
            const int needed =
                f.StatusBar1->fontMetrics().horizontalAdvance(QString::fromUtf8(text)) + 10;
            EXPECT_GE(f.StatusBar1->PanelWidth(2), needed);
            // Drawn in full, inside the bar, after panel 1.
            f.StatusBar1->SetPanelText(2, QString::fromUtf8(text));
            const QRect room = f.StatusBar1->PanelTextRect(2);
            EXPECT_GE(room.width(), needed - 10);
            EXPECT_LE(room.right(), f.StatusBar1->width() - 1);
            EXPECT_GE(room.left(), f.StatusBar1->PanelRect(1).right());
        }
    }
}

// Text pasted or set into a one-line field loses its line ends: a trailing
// one is dropped, inner ones become blanks.
TEST_F(WindowTest, OneLineFieldsTakeTextWithoutLineEnds) {
    testsupport::TempTree tree;
    const QString folder = QString::fromStdString(tree.Root());
    struct Case {
        QLineEdit* field;
        QString pasted;
        QString kept;
    };
    const Case cases[] = {
        {form->Edit2, "abc\nCaseSens=-1", "abc CaseSens=-1"},
        {form->Edit2, "a\r\nb\rc\n\n", "a b c"},
        {form->Edit1, folder + "\n", folder},
        {form->Edit1, folder + "\r\n", folder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pasted.toStdString());
        c.field->clear();
        c.field->setFocus();
        QGuiApplication::clipboard()->setText(c.pasted);
        QTest::keyClick(c.field, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(c.field->text(), c.kept);
    }
    EXPECT_TRUE(form->Button2->isEnabled()) << "the pasted folder names an existing folder";

    // The same for text put in from code: a restored value, an opened search.
    form->Edit1->setText(folder + "\n");
    EXPECT_EQ(form->Edit1->text(), folder);
    EXPECT_TRUE(form->Button2->isEnabled());
    form->Edit2->setText(QStringLiteral("x\r\ny"));
    EXPECT_EQ(form->Edit2->text(), QStringLiteral("x y"));

    // Pasted amid the text, the cursor ends behind what was pasted.
    form->Edit2->setCursorPosition(1);
    QGuiApplication::clipboard()->setText(QStringLiteral("1\n2"));
    QTest::keyClick(form->Edit2, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(form->Edit2->text(), QStringLiteral("x1 2 y"));
    EXPECT_EQ(form->Edit2->cursorPosition(), 4);
}

TEST(OneLineText, LineEndsBecomeBlanksOrGo) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},          {"abc", "abc"},       {"abc\n", "abc"},   {"abc\r\n", "abc"},
        {"a\r\nb", "a b"}, {"a\rb\n", "a b"},    {"a\n\nb", "a  b"}, {"\r\n\r\n", ""},
        {"\nabc", " abc"}, {"a\n\r b", "a   b"},
    };
    for (const auto& [text, kept] : cases)
        EXPECT_EQ(app::OneLineText(QString::fromUtf8(text)), QString::fromUtf8(kept)) << text;
}

/// The window lies on its screen, frame included, and every control of the
/// right pane, the list, the status bar and the progress bar lie inside it.
void ExpectEverythingInReach(TForm1& f) {
    const QRect area = f.screen()->availableGeometry();
    EXPECT_TRUE(area.contains(f.frameGeometry()))
        << "frame " << f.frameGeometry().x() << "," << f.frameGeometry().y() << " "
        << f.frameGeometry().width() << "x" << f.frameGeometry().height();
    QList<QWidget*> controls =
        f.PairSplitterSide2->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    controls << f.ListView1 << f.PreviewPane1 << f.StatusBar1 << f.ProgressBar1;
    // The list keeps ten rows in sight above the preview.
    const int rowHeight = f.ListView1->fontMetrics().height();
    EXPECT_GE(f.ListView1->viewport()->height(), 10 * rowHeight);
    EXPECT_TRUE(f.PreviewPane1->isVisible());
    EXPECT_GE(f.PreviewPane1->View()->height(), 2 * rowHeight);
    // The layout rule lets the right-most controls reach 2 pixels past the pane.
    const QRect window = f.rect().adjusted(0, 0, 2, 0);
    for (QWidget* w : controls) {
        const QRect place(w->mapTo(&f, QPoint(0, 0)), w->size());
        EXPECT_TRUE(window.contains(place)) << w->objectName().toStdString();
    }
}

// On every start the window with its frame is fitted into the screen it
// opens on, and the layout rule keeps every control in reach: with the
// design bounds, after a restart, and with stored bounds however odd. These
// run once more on a laptop's screen and a full-HD one (see CMakeLists.txt).
using ScreenFitTest = testsupport::SettingsFileTest;

TEST_F(ScreenFitTest, TheWindowFitsItsScreenOnEveryStart) {
    {
        SCOPED_TRACE("first start");
        TForm1& f = Open();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&f));
        ExpectEverythingInReach(f);
        const QRect area = f.screen()->availableGeometry();
        if (area.contains(QRect(558, 249, 1223, 860) + f.windowHandle()->frameMargins())) {
            EXPECT_EQ(f.pos(), QPoint(558, 249)) << "the design bounds fit";
            EXPECT_EQ(f.size(), QSize(1223, 860));
        }
        ASSERT_TRUE(f.close());
    }
    {
        SCOPED_TRACE("restart");
        TForm1& f = Open();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&f));
        ExpectEverythingInReach(f);
        form.reset();
    }
    for (const char* lines :
         {"Left=558\nTop=249\nWidth=1223\nHeight=860\n",
          "Left=-100000\nTop=-50000\nWidth=-5\nHeight=0\n",
          "Left=99999999\nTop=5\nWidth=99999999\nHeight=99999999\n",
          "Left=-2147483648\nTop=2147483647\nWidth=2147483647\nHeight=2147483647\n",
          "Left=1500\nTop=100\nWidth=1800\nHeight=1000\n", "Left=5000\nTop=5000\n"}) {
        SCOPED_TRACE(lines);
        WriteSettings(lines);
        TForm1& f = Open();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&f));
        ExpectEverythingInReach(f);
        form.reset();
    }
}

TEST(FitIntoAreas, MovesInAndShrinksWhereNeeded) {
    const QRect laptop(0, 0, 1366, 768);
    const QRect fullHd(0, 0, 1920, 1040); // a panel takes the bottom 40 pixels
    const QList<QRect> sideBySide = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    const QList<QRect> secondLeft = {QRect(0, 0, 1920, 1080), QRect(-1280, 56, 1280, 1024)};
    const int huge = std::numeric_limits<int>::max();
    const int least = std::numeric_limits<int>::min();
    struct Case {
        const char* name;
        QPoint topLeft;
        QSize size;
        QList<QRect> areas;
        QRect fitted;
    };
    const Case cases[] = {
        {"design bounds, laptop", {558, 249}, {1239, 900}, {laptop}, {127, 0, 1239, 768}},
        {"design bounds, full HD", {558, 249}, {1239, 900}, {fullHd}, {558, 140, 1239, 900}},
        {"fits as it is", {40, 30}, {1100, 800}, {fullHd}, {40, 30, 1100, 800}},
        {"larger than the screen", {-3, -3}, {4000, 3000}, {laptop}, laptop},
        {"far off", {99999999, 5}, {99999999, 99999999}, {laptop}, laptop},
        {"far off the other way", {-100000, -50000}, {465, 680}, {laptop}, {0, 0, 465, 680}},
        {"the ends of int", {least, huge}, {huge, huge}, {laptop}, laptop},
        {"no size", {10, 10}, {0, -5}, {laptop}, {10, 10, 1, 1}},
        {"on the second screen", {2000, 100}, {800, 600}, sideBySide, {2000, 100, 800, 600}},
        {"mostly on the second", {1800, 0}, {400, 300}, sideBySide, {1920, 0, 400, 300}},
        {"past the second", {3000, 900}, {800, 600}, sideBySide, {2400, 424, 800, 600}},
        {"off every screen", {-5000, -5000}, {800, 600}, sideBySide, {0, 0, 800, 600}},
        {"left of the primary", {-1000, 0}, {800, 600}, secondLeft, {-1000, 56, 800, 600}},
        {"no screens", {5, 6}, {7, 8}, {}, {5, 6, 7, 8}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::FitIntoAreas(c.topLeft, c.size, c.areas), c.fitted) << c.name;
}
} // namespace
