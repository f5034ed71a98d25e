// SPDX-License-Identifier: GPL-3.0-or-later
// This file provides TForm1's construction, start-up, layout rule, start-folder
// field, window-level keys, closing and the error handler.
#include "app/Unit1.h"

#include "app/Application.h"
#include "app/BuiltinImages.h"
#include "app/PreviewRunner.h"
#include "app/Pump.h"
#include "app/ScreenFit.h"
#include "app/TextFields.h"
#include "app/search/Unit1Search.h"
#include "platform/FileSystem.h"
#include "platform/Icons.h"
#include "platform/Paths.h"
#include "platform/Regional.h"
#include "results/ImageList.h"
#include "results/ResultModel.h"
#include "saved/Criteria.h"
#include "widgets/PreviewPane.h"
#include "widgets/RowView.h"
#include "widgets/SortHeader.h"
#include "widgets/StatusBar.h"
#include "widgets/Timer.h"
#include "widgets/cmpTimeDisplay.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Unit1;

namespace {

// Design size of the window and the fixed heights of the bars below the panes.
constexpr int DesignLeft = 558;
constexpr int DesignTop = 249;
constexpr int DesignWidth = 1223;
constexpr int DesignHeight = 860;
constexpr int DesignSplitterPosition = 592;
constexpr int SplitterHandleWidth = 5;
constexpr int ProgressBarHeight = 20;
constexpr int StatusBarHeight = 23;

// The row of the content search's switches below the case switch moves what
// lies below it down.
constexpr int SwitchRow = 19;
// The pane's content ends at the save button's bottom edge, plus a margin.
constexpr int DesignPaneBottom = 752 + SwitchRow + 25 + 8;
constexpr int DesignMemoHeight = 154;
// About four lines of masks still show at the least height.
constexpr int LeastMemoHeight = 80;
// Tops of the second row of memos and of what lies below it, as designed.
constexpr int DesignSecondMemoRow = 272;
constexpr int DesignBelowMemos = 464;
// The list keeps room for a part of its first column.
constexpr int LeastListWidth = 100;
// Rows the list keeps in sight above the preview.
constexpr int LeastListRows = 10;
// Each control of the right pane remembers its designed top, from which the
// layout rule places it when the pane is shorter than designed.
constexpr const char* DesignTopProperty = "designTop";

template <typename W> W* Place(W* w, const char* name, int left, int top, int width, int height) {
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(left, top, width, height);
    w->setProperty(DesignTopProperty, top);
    return w;
}

/// Check boxes size themselves to their caption, so a wider desktop font never
/// cuts it off; the design width is the least they take.
void FitWidth(QWidget* w) {
    int needed = w->sizeHint().width();
    if (auto* picker = qobject_cast<QDateEdit*>(w)) {
        // The spin box's own hint leaves out the calendar button. The picker
        // is drawn as a combo box: its frame and arrow take what the style's
        // edit field of a combo box leaves, and the text keeps the line edit's
        // margins of 2 pixels and a pixel for the cursor.
        const QString widest = QLocale().toString(QDate(2088, 12, 28), picker->displayFormat());
        QStyleOptionComboBox combo;
        combo.initFrom(picker);
        combo.editable = true;
        combo.rect = QRect(0, 0, 200, picker->height());
        const QRect field = picker->style()->subControlRect(QStyle::CC_ComboBox, &combo,
                                                            QStyle::SC_ComboBoxEditField, picker);
        needed = picker->fontMetrics().horizontalAdvance(widest) + combo.rect.width() -
                 field.width() + 2 * 2 + 1;
    }
    w->resize(std::max(w->width(), needed), w->height());
}

/// The right pane's least width: room for the controls whose place and width
/// the layout rule leaves alone, with the margin they keep on the left.
int LeastRightPaneWidth(QWidget* pane, std::initializer_list<QWidget*> sizedByTheRule) {
    int right = 0;
    for (QWidget* w : pane->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (std::find(sizedByTheRule.begin(), sizedByTheRule.end(), w) == sizedByTheRule.end())
            right = std::max(right, w->x() + w->width());
    }
    return right + 8;
}

/// A row of check boxes: each takes the width its text needs and moves right
/// of its fitted left neighbour where it would overlap it, keeping a gap.
void FitCheckRow(std::initializer_list<QWidget*> row) {
    int right = -1;
    for (QWidget* w : row) {
        FitWidth(w);
        if (right >= 0 && w->x() < right + 12)
            w->move(right + 12, w->y());
        right = w->x() + w->width();
    }
}

/// The date-filter row: each control takes at least the width its text
/// needs, and a control that would then overlap its left neighbour moves right
/// together with its label, keeping the designed gap.
void FitDateRow(std::initializer_list<std::pair<QWidget*, QWidget*>> row) {
    int designRight = 0; // right edge of the previous control as designed
    int fittedRight = 0; // and after fitting
    bool first = true;
    for (auto [label, control] : row) {
        const int designLeft = control->x();
        const int shift =
            first ? 0 : std::max(0, fittedRight + (designLeft - designRight) - designLeft);
        designRight = designLeft + control->width();
        control->move(designLeft + shift, control->y());
        label->move(label->x() + shift, label->y());
        FitWidth(control);
        fittedRight = control->x() + control->width();
        first = false;
    }
}

/// The font of the given family whose lines are at most the given pixels high.
QFont FontOfCellHeight(QFont font, int pixels) {
    for (int size = pixels; size > 6; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).height() <= pixels)
            break;
    }
    return font;
}

QLabel* MakeLabel(QWidget* parent, const char* name, int left, int top, const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->adjustSize();
    label->move(left, top);
    label->setProperty(DesignTopProperty, top);
    return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, int left, int top, int width, int height,
                        const char* text) {
    return Place(new QPushButton(QString::fromUtf8(text), parent), name, left, top, width, height);
}

QPlainTextEdit* MakeMemo(QWidget* parent, const char* name, int left, int top, int width,
                         int height) {
    auto* memo = Place(new QPlainTextEdit(parent), name, left, top, width, height);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setTabChangesFocus(true);
    return memo;
}

QDateEdit* MakeDatePicker(QWidget* parent, const char* name, int left, int top, int width,
                          int height) {
    auto* picker = Place(new QDateEdit(QDate(2023, 3, 27), parent), name, left, top, width, height);
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(platform::ShortDateFormat());
    picker->setMaximumDate(QDate(9999, 12, 31));
    picker->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return picker;
}

/// Keys a text field takes for itself: Enter, Del, and Ctrl with A, C, X or V.
bool IsTypingKey(int Key, bool Ctrl) {
    if (Key == VK_RETURN || Key == VK_DELETE)
        return true;
    return Ctrl && (Key == 'A' || Key == 'C' || Key == 'X' || Key == 'V');
}

} // namespace

int Unit1::KeyCode(const QKeyEvent* e) {
    const int key = e->key();
    // The keypad's decimal key; with NumLock off the same key is Del.
    if ((e->modifiers() & Qt::KeypadModifier) && (key == Qt::Key_Period || key == Qt::Key_Comma))
        return VK_DECIMAL;
    switch (key) {
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_F3:
        return VK_F3;
    case Qt::Key_F4:
        return VK_F4;
    case Qt::Key_F5:
        return VK_F5;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Delete:
        return VK_DELETE;
    default:
        break;
    }
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return key;
    // Anything else matches none of the tables.
    return 0x10000 + key;
}

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    Form1 = this;
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromUtf8(Caption));
    setWindowIcon(images::ApplicationIcon());
    // The window's place is its frame's, as the settings file keeps it.
    move(DesignLeft, DesignTop);
    resize(DesignWidth, DesignHeight);

    CreateComponents();
    CreatePopupMenu();
    ConnectHandlers();
    LayoutBars();
    PairSplitter1->setSizes(
        {DesignSplitterPosition, DesignWidth - DesignSplitterPosition - SplitterHandleWidth});
    PreviewListHeight = PairSplitter1->height() * 3 / 5;
    PlacePreviewSplitter(PreviewListHeight);

    if (auto* app = TApplication::Instance()) {
        app->SetMainForm(this);
        app->SetKeyPreview(this, [this](QObject* receiver, QKeyEvent* event) {
            return PreviewKey(receiver, event);
        });
    }

    Guarded(this, [this] { FormCreate(this); });
    // The window with its frame on the screen, whatever its design or the
    // settings file asked for.
    app::FitOnScreens(this);
    PairSplitterSide2Resize(this);
}

TForm1::~TForm1() {
    // No preview is made or handed over once the window goes.
    PreviewRunner1.reset();
    if (auto* app = TApplication::Instance()) {
        app->SetKeyPreview(nullptr, {});
        app->SetOnException({});
    }
    // Whatever walk is still open is dropped with the window.
    zqSearchFiles1.reset();
    unit1search::EndLookahead();
    // ImageList1 goes before the child widgets, which may still paint rows
    // while they are hidden.
    if (ListModel)
        ListModel->SetImageList(nullptr);
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::CreateComponents() {
    CreateImageLists();
    CreateStatusControls();
    CreateSplitter();
    CreateResultList();
    CreateCriteriaPane();
    CreateDialogsAndEngine();
}

void TForm1::CreateImageLists() {
    ImageList1 = std::make_unique<results::TImageList>();
    for (int i = 0; i < images::ListImageCount; ++i)
        ImageList1->Add(images::ListImage(i));
    ImageList2 = std::make_unique<results::TImageList>();
    for (int i = 0; i < images::MenuImageCount; ++i)
        ImageList2->Add(images::MenuImage(i));
}

void TForm1::CreateStatusControls() {
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);

    StatusBar1 = new TStatusBar(3, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->SetPanelWidth(0, 500);
    StatusBar1->SetPanelWidth(1, 500);
    // Panel 2 holds counts up to ten million with their word.
    int countWidth = 50;
    for (const char* count : {"10000000 Dateien", "10000000 ausgewählt"})
        countWidth = std::max(countWidth, StatusBar1->WidthFor(QString::fromUtf8(count)));
    StatusBar1->SetPanelWidth(2, countWidth);
}

void TForm1::CreateSplitter() {
    PairSplitter1 = new QSplitter(Qt::Horizontal, this);
    PairSplitter1->setObjectName(QStringLiteral("PairSplitter1"));
    PairSplitter1->setHandleWidth(SplitterHandleWidth);
    PairSplitter1->setChildrenCollapsible(false);
    PairSplitterSide1 = new QWidget(PairSplitter1);
    PairSplitterSide1->setObjectName(QStringLiteral("PairSplitterSide1"));
    PairSplitterSide2 = new QWidget(PairSplitter1);
    PairSplitterSide2->setObjectName(QStringLiteral("PairSplitterSide2"));
    // Neither pane gets too narrow to use, whether the handle is dragged, the
    // window made narrower or a position restored.
    PairSplitterSide1->setMinimumWidth(LeastListWidth);
    PairSplitter1->addWidget(PairSplitterSide1);
    PairSplitter1->addWidget(PairSplitterSide2);
    // The left pane keeps its width when the window is resized, as the
    // splitter position is stored, not a ratio.
    PairSplitter1->setStretchFactor(0, 0);
    PairSplitter1->setStretchFactor(1, 1);
}

void TForm1::CreateResultList() {
    // Row icons come from the desktop's icon theme, also where no desktop
    // names one.
    platform::SetUpIconTheme();
    ListModel = new results::TResultModel(this);
    ListModel->SetImageList(ImageList1.get());
    ListView1 = new TRowView(PairSplitterSide1);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    // Every column shows the arrow of its own last click; the list sorts
    // only through ListView1ColumnClick, never by itself.
    ListView1->setHeader(new TSortHeader(ListView1));
    ListView1->setModel(ListModel);
    ListView1->setRootIsDecorated(false);
    ListView1->setItemsExpandable(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setDragEnabled(true);
    ListView1->setDragDropMode(QAbstractItemView::DragOnly);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    ListView1->setIconSize(QSize(16, 16));
    ListView1->header()->setStretchLastSection(false);
    ListView1->header()->setSectionsMovable(false);
    ListView1->header()->setSectionsClickable(true);
    ListView1->setColumnWidth(0, 300);
    ListView1->setColumnWidth(1, 100);
    ListView1->setColumnWidth(2, 150);
    {
        // The selection stays visible when the list loses the focus.
        QPalette pal = ListView1->palette();
        pal.setColor(QPalette::Inactive, QPalette::Highlight,
                     pal.color(QPalette::Active, QPalette::Highlight));
        pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     pal.color(QPalette::Active, QPalette::HighlightedText));
        ListView1->setPalette(pal);
    }
    // The preview of the current row below the list.
    PreviewSplitter1 = new QSplitter(Qt::Vertical, PairSplitterSide1);
    PreviewSplitter1->setObjectName(QStringLiteral("PreviewSplitter1"));
    PreviewSplitter1->setHandleWidth(SplitterHandleWidth);
    PreviewSplitter1->setChildrenCollapsible(false);
    ListView1->setParent(PreviewSplitter1);
    PreviewSplitter1->addWidget(ListView1);
    PreviewPane1 = new TPreviewPane(PreviewSplitter1);
    PreviewPane1->setObjectName(QStringLiteral("PreviewPane1"));
    PreviewSplitter1->addWidget(PreviewPane1);
    PreviewSplitter1->setStretchFactor(0, 1);
    PreviewSplitter1->setStretchFactor(1, 0);
    // The list keeps ten rows in sight, the pane its header and a few lines.
    const int row = ListView1->fontMetrics().height() + 4;
    ListView1->setMinimumHeight(LeastListRows * row + ListView1->header()->sizeHint().height() +
                                2 * ListView1->frameWidth());
    PreviewPane1->setMinimumHeight(PreviewPane1->minimumSizeHint().height() + 2 * row);
    PreviewRunner1 = std::make_unique<app::TPreviewRunner>();
    auto* leftLayout = new QVBoxLayout(PairSplitterSide1);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(PreviewSplitter1);
}

void TForm1::CreateCriteriaPane() {
    QWidget* pane = PairSplitterSide2;
    Edit1 = Place(new QLineEdit(pane), "Edit1", 8, 16, 440, 23);
    Edit1->setPlaceholderText(QStringLiteral("Startordner"));
    Edit1->setToolTip(QStringLiteral("Startordner"));
    Button1 = MakeButton(pane, "Button1", 464, 14, 80, 25, "Start Ordner");
    CheckBox1 =
        Place(new QCheckBox(QStringLiteral("Mit Unterordner"), pane), "CheckBox1", 8, 48, 103, 19);
    CheckBox1->setChecked(true);
    CheckBox3 = Place(new QCheckBox(QStringLiteral("Ordner anzeigen"), pane), "CheckBox3", 136, 48,
                      105, 19);
    FitWidth(CheckBox1);
    FitWidth(CheckBox3);
    Label1 = MakeLabel(pane, "Label1", 9, 84, "Dateien Einschließen");
    Memo1 = MakeMemo(pane, "Memo1", 8, 104, 280, 154);
    Label2 = MakeLabel(pane, "Label2", 320, 84, "Dateien Ausschließen");
    Memo2 = MakeMemo(pane, "Memo2", 320, 104, 248, 154);
    Label3 = MakeLabel(pane, "Label3", 9, 272, "Ordner Einschließen");
    Memo3 = MakeMemo(pane, "Memo3", 8, 296, 280, 154);
    Label4 = MakeLabel(pane, "Label4", 320, 272, "Ordner Ausschließen");
    Memo4 = MakeMemo(pane, "Memo4", 320, 296, 248, 154);
    Label5 = MakeLabel(pane, "Label5", 8, 464, "Zeitangeben");
    ComboBox1 = Place(new QComboBox(pane), "ComboBox1", 8, 480, 153, 23);
    ComboBox1->setEditable(false);
    for (const char* item : {"Nicht berücksichtigen", "Geändert vor", "Geändert nach",
                             "Geändert am", "Geändert zwischen"})
        ComboBox1->addItem(QString::fromUtf8(item));
    ComboBox1->setCurrentIndex(0);
    Label6 = MakeLabel(pane, "Label6", 168, 464, "vor/bis/von");
    DateTimePicker1 = MakeDatePicker(pane, "DateTimePicker1", 171, 480, 79, 23);
    DateTimePicker1->setMinimumDate(QDate(1970, 1, 1));
    Label7 = MakeLabel(pane, "Label7", 272, 464, "bis");
    DateTimePicker2 = MakeDatePicker(pane, "DateTimePicker2", 256, 480, 79, 23);
    FitDateRow({{Label5, ComboBox1}, {Label6, DateTimePicker1}, {Label7, DateTimePicker2}});
    Label8 = MakeLabel(pane, "Label8", 9, 520, "Enthält");
    Edit2 = Place(new QLineEdit(pane), "Edit2", 8, 536, 344, 23);
    CheckBox2 = Place(new QCheckBox(QStringLiteral("Groß- Kleinschreibung"), pane), "CheckBox2", 8,
                      560, 137, 19);
    FitWidth(CheckBox2);
    // How the text is taken, in a row of its own below the case switch; what
    // follows moves down by that row.
    CheckBox4 = Place(new QCheckBox(QStringLiteral("Regulärer Ausdruck"), pane), "CheckBox4", 8,
                      579, 121, 19);
    CheckBox5 =
        Place(new QCheckBox(QStringLiteral("Ganzes Wort"), pane), "CheckBox5", 144, 579, 89, 19);
    FitCheckRow({CheckBox4, CheckBox5});
    Label9 = MakeLabel(pane, "Label9", 8, 592 + SwitchRow, "Suche Dauer");
    TimeDisplay1 = Place(new TTimeDisplay(pane), "TimeDisplay1", 88, 587 + SwitchRow, 96, 20);
    TimeDisplay1->setFont(FontOfCellHeight(TimeDisplay1->font(), 17));
    Button2 =
        MakeButton(pane, "Button2", 8, 616 + SwitchRow, 274, 25, "Suche starten / fortsetzen");
    Button3 = MakeButton(pane, "Button3", 8, 648 + SwitchRow, 272, 25, "Suche anhalten <STRG>+<B>");
    Button4 = MakeButton(pane, "Button4", 8, 680 + SwitchRow, 272, 25,
                         "Suche/Laden/Speichern abbrechen <ESC>");
    Button6 = MakeButton(pane, "Button6", 9, 720 + SwitchRow, 272, 25, "Suche öffnen <STRG>+<O>");
    Button5 =
        MakeButton(pane, "Button5", 8, 752 + SwitchRow, 272, 25, "Suche speichern <STRG>+<S>");
    for (QPushButton* b : {Button1, Button2, Button3, Button4, Button5, Button6})
        b->setAutoDefault(false);
    PairSplitterSide2->setMinimumWidth(
        LeastRightPaneWidth(pane, {Edit1, Button1, Memo1, Memo2, Memo3, Memo4, Label2, Label4}));
    // One-line fields keep their text on one line, whatever is pasted or set.
    for (QLineEdit* edit : {Edit1, Edit2})
        edit->setValidator(new app::TOneLineValidator(edit));
}

void TForm1::CreateDialogsAndEngine() {
    SelectDirectoryDialog1.Title = QStringLiteral("Start Ordner");
    OpenDialog1.DefaultExt = QStringLiteral("search");
    OpenDialog1.Filter = QStringLiteral("Search Datei (*.search)");
    SaveDialog1.Title = QStringLiteral("Suche speichern");
    SaveDialog1.DefaultExt = QStringLiteral("search");
    SaveDialog1.Filter = QStringLiteral("Gespeicherte Suche (*.search)");

    Timer1 = new TTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);

    zqSearchFiles1 = std::make_unique<zq::TzqSearchFiles>();
    zqSearchFiles1->SubDirectories = true;
}

void TForm1::CreatePopupMenu() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    auto item = [this](const char* name, const char* caption, int image, const QKeySequence& key) {
        QAction* action = PopupMenu1->addAction(QString::fromUtf8(caption));
        action->setObjectName(QString::fromLatin1(name));
        if (image >= 0)
            action->setIcon(ImageList2->Icon(image));
        // Shown in the menu only: the window's key handler and the list's
        // own key handling run these commands, in their order.
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetShortcut);
        action->setShortcutVisibleInContextMenu(true);
        return action;
    };
    MenuItem1 =
        item("MenuItem1", "Öffnen", images::OpenPicture, QKeySequence(Qt::CTRL | Qt::Key_R));
    MenuItem1->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_R), QKeySequence(Qt::Key_Return)});
    MenuItem7 = item("MenuItem7", "Im Ordner anzeigen", images::ShowInFolderPicture,
                     QKeySequence(Qt::CTRL | Qt::Key_F));
    MenuItem2 = item("MenuItem2", "Dateien Kopieren", images::CopyFilesPicture,
                     QKeySequence(Qt::CTRL | Qt::Key_C));
    MenuItem9 = item("MenuItem9", "Dateinamen kopieren", images::CopyNamesPicture,
                     QKeySequence(Qt::CTRL | Qt::Key_X));
    MenuItem3 = item("MenuItem3", "Alles auswählen", images::SelectAllPicture,
                     QKeySequence(Qt::CTRL | Qt::Key_A));
    MenuItem5 = item("MenuItem5", "Auswahl aufheben", images::ClearSelectionPicture,
                     QKeySequence(Qt::CTRL | Qt::Key_D));
    Separator2 = PopupMenu1->addSeparator();
    Separator2->setObjectName(QStringLiteral("Separator2"));
    MenuItem4 = item("MenuItem4", "Löschen", images::DeletePicture, QKeySequence(Qt::Key_Delete));
    Separator1 = PopupMenu1->addSeparator();
    Separator1->setObjectName(QStringLiteral("Separator1"));
    MenuItem6 = item("MenuItem6", "Eigenschaften", images::PropertiesPicture,
                     QKeySequence(Qt::CTRL | Qt::Key_P));
    MenuItem8 = item("MenuItem8", "Nach Dateinamen sortieren", images::SortPicture,
                     QKeySequence(Qt::CTRL | Qt::Key_S));
    MenuItem8->setCheckable(true);
    MenuItem10 = item("MenuItem10", "Vorschau anzeigen", -1, QKeySequence(Qt::Key_F4));
    MenuItem10->setCheckable(true);
    MenuItem10->setChecked(true);
}

void TForm1::ConnectHandlers() {
    // Every handler runs guarded, so an exception is reported in the status
    // bar and never unwinds through the toolkit.
    auto on = [this](auto* sender, auto signal, auto handler) {
        connect(sender, signal, this, [this, sender, handler](auto&&...) {
            Guarded(sender, [this, sender, handler] { (this->*handler)(sender); });
        });
    };
    on(Edit1, &QLineEdit::textChanged, &TForm1::Edit1Change);
    on(Button1, &QPushButton::clicked, &TForm1::Button1Click);
    on(Button2, &QPushButton::clicked, &TForm1::Button2Click);
    on(Button3, &QPushButton::clicked, &TForm1::Button3Click);
    on(Button4, &QPushButton::clicked, &TForm1::Button4Click);
    on(Button5, &QPushButton::clicked, &TForm1::Button5Click);
    on(Button6, &QPushButton::clicked, &TForm1::Button6Click);
    on(ComboBox1, &QComboBox::activated, &TForm1::ComboBox1Select);
    on(Timer1, &QTimer::timeout, &TForm1::Timer1Timer);
    on(MenuItem1, &QAction::triggered, &TForm1::ListView1DblClick);
    on(MenuItem7, &QAction::triggered, &TForm1::MenuItem7Click);
    on(MenuItem2, &QAction::triggered, &TForm1::MenuItem2Click);
    on(MenuItem9, &QAction::triggered, &TForm1::MenuItem9Click);
    on(MenuItem3, &QAction::triggered, &TForm1::MenuItem3Click);
    on(MenuItem5, &QAction::triggered, &TForm1::MenuItem5Click);
    on(MenuItem4, &QAction::triggered, &TForm1::MenuItem4Click);
    on(MenuItem6, &QAction::triggered, &TForm1::MenuItem6Click);
    on(MenuItem8, &QAction::triggered, &TForm1::MenuItem8Click);
    on(MenuItem10, &QAction::triggered, &TForm1::MenuItem10Click);
    on(PopupMenu1, &QMenu::aboutToShow, &TForm1::PopupMenu1Popup);

    connect(ListView1->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        Guarded(ListView1, [this, column] { ListView1ColumnClick(ListView1, column); });
    });
    connect(ListView1, &QTreeView::customContextMenuRequested, this, [this](const QPoint& pos) {
        PopupMenu1->popup(ListView1->viewport()->mapToGlobal(pos));
    });
    connect(ListView1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection& deselected) {
                Guarded(ListView1, [&] { ListView1SelectItem(ListView1, selected, deselected); });
            });
    // The preview follows the current row and the text and switches as they stand.
    const auto preview = [this](auto&&...) { Guarded(PreviewPane1, [this] { ShowPreview(); }); };
    connect(ListView1->selectionModel(), &QItemSelectionModel::currentChanged, this, preview);
    connect(ListModel, &QAbstractItemModel::modelReset, this, preview);
    connect(Edit2, &QLineEdit::textChanged, this, preview);
    for (QCheckBox* box : {CheckBox2, CheckBox4, CheckBox5})
        connect(box, &QCheckBox::toggled, this, preview);
    connect(PreviewPane1->ContextBox(), &QSpinBox::valueChanged, this, preview);

    Timer1->OnStartTimer = [this] { Timer1StartTimer(Timer1); };
    Timer1->OnStopTimer = [this] { Timer1StopTimer(Timer1); };

    zq::TzqSearchFiles& engine = *zqSearchFiles1;
    engine.OnValidateFile = [this](zq::TzqCustomSearchFiles* s, bool inc, bool exc, bool attr,
                                   bool& accept) {
        zqSearchFiles1ValidateFile(s, inc, exc, attr, accept);
    };
    engine.OnValidateDirectory = [this](zq::TzqCustomSearchFiles* s, std::string dir, bool inc,
                                        bool exc, bool& accept) {
        zqSearchFiles1ValidateDirectory(s, std::move(dir), inc, exc, accept);
    };
    engine.OnExitDirectory = [this](zq::TzqCustomSearchFiles* s) {
        zqSearchFiles1ExitDirectory(s);
    };
    engine.OnPause = [this](zq::TzqCustomSearchFiles* s) { zqSearchFiles1Pause(s); };
    engine.OnResume = [this](zq::TzqCustomSearchFiles* s) { zqSearchFiles1Resume(s); };
    engine.OnAbort = [this](zq::TzqCustomSearchFiles* s) { zqSearchFiles1Abort(s); };
    engine.OnTerminate = [this](zq::TzqCustomSearchFiles* s) { zqSearchFiles1Terminate(s); };

    // New rows and the walk's steps of the progress bar reach the window
    // when it paints.
    ListModel->SetFlushedBeforePaints(true);
    app::AtPaint(this, [this] {
        // The batch policy spaces batches by what laying them out costs.
        if (const auto* view = qobject_cast<const TRowView*>(ListView1))
            ListModel->SetLayoutMs(view->LastLayoutMs());
        ListModel->FlushBatch();
        const zq::TSearchState state = zqSearchFiles1->State();
        if (state == zq::ssRunning || state == zq::ssPauseRequested)
            unit1search::ShowPendingProgress(ProgressBar1);
    });

    PairSplitterSide2->installEventFilter(this);
    // The list's own keys, and double-clicks anywhere in it, empty parts too.
    ListView1->installEventFilter(this);
    ListView1->viewport()->installEventFilter(this);
}

void TForm1::FormCreate(QObject*) {
    if (auto* app = TApplication::Instance()) {
        app->SetOnException(
            [this](QObject* sender, const std::exception& e) { CatchErr(sender, e); });
        app->SetTitle(QString::fromUtf8(Caption));
    }

    SettingsFolder = platform::ConfigFolder();
    // Made at start, so the user finds it; storing makes it again should it
    // have gone meanwhile.
    platform::MakeFolder(SettingsFolder);
    SettingsFile = SettingsFolder.isEmpty() ? QString() : SettingsFolder + "/dateisuche.ini";

    RunState = 0;
    Closing = false;
    NameSort = false;
    Button4Click(Button4);
    Button2->setEnabled(false);
    IconCache.Clear();
    IconCacheFreed = false;
    ComboBox1Select(ComboBox1);
    SortDir1 = 1;
    SortDir2 = 1;
    SortDir3 = 1;
    RunState = 2;
    // Only when there is a file to restore from.
    RestoreSettings();
}

void TForm1::LayoutBars() {
    const int w = width();
    const int h = height();
    ProgressBar1->setGeometry(0, h - ProgressBarHeight, w, ProgressBarHeight);
    StatusBar1->setGeometry(0, h - ProgressBarHeight - StatusBarHeight, w, StatusBarHeight);
    PairSplitter1->setGeometry(0, 0, w, std::max(0, h - ProgressBarHeight - StatusBarHeight));
}

QSize TForm1::LeastUsableSize() const {
    const int leastPane = std::max(DesignPaneBottom - 2 * (DesignMemoHeight - LeastMemoHeight),
                                   ListView1->minimumHeight() + PreviewSplitter1->handleWidth() +
                                       PreviewPane1->minimumHeight());
    return {PairSplitterSide1->minimumWidth() + PairSplitter1->handleWidth() +
                PairSplitterSide2->minimumWidth(),
            leastPane + StatusBarHeight + ProgressBarHeight};
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutBars();
    Guarded(this, [this] { PairSplitterSide2Resize(this); });
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == PairSplitterSide2 && event->type() == QEvent::Resize)
        Guarded(PairSplitterSide2, [this] { PairSplitterSide2Resize(PairSplitterSide2); });
    if (watched == ListView1 && event->type() == QEvent::KeyPress)
        return ListView1KeyPress(static_cast<QKeyEvent*>(event));
    if (watched == ListView1->viewport() && event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        Guarded(ListView1, [this] { ListView1DblClick(ListView1); });
    return QWidget::eventFilter(watched, event);
}

void TForm1::PairSplitterSide2Resize(QObject*) {
    const int W = width();
    // The splitter position as the right pane stands: while the handle is
    // dragged, the splitter moves the right pane before it records the left
    // pane's new width.
    const int P = PairSplitterSide2->x() - PairSplitter1->handleWidth();

    Edit1->setGeometry(3, Edit1->y(), W - P - Button1->width() - 7, Edit1->height());
    Button1->move(Edit1->width() + 3, Button1->y());

    // A pane shorter than designed takes the height from the two rows of
    // memos, down to a few lines each, and moves what lies below each row up
    // by as much, so that the buttons at the bottom stay in sight.
    const int shortBy = std::max(0, DesignPaneBottom - PairSplitterSide2->height());
    const int memoHeight = std::max(LeastMemoHeight, DesignMemoHeight - (shortBy + 1) / 2);
    const int lost = DesignMemoHeight - memoHeight;
    for (QWidget* w : PairSplitterSide2->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QVariant designTop = w->property(DesignTopProperty);
        if (!designTop.isValid())
            continue;
        const int top = designTop.toInt();
        const int up = top >= DesignBelowMemos ? 2 * lost : top >= DesignSecondMemoRow ? lost : 0;
        w->move(w->x(), top - up);
    }

    const int half = (W - P) / 2 - 3;
    Memo1->setGeometry(3, Memo1->y(), half, memoHeight);
    Memo2->setGeometry(Memo1->width() + 3, Memo2->y(), Memo1->width(), memoHeight);
    Label1->move(3, Label1->y());
    Label2->move(Memo2->x(), Label2->y());

    Memo3->setGeometry(3, Memo3->y(), half, memoHeight);
    Memo4->setGeometry(Memo3->width() + 3, Memo4->y(), Memo3->width(), memoHeight);
    Label3->move(3, Label3->y());
    Label4->move(Memo4->x(), Label4->y());

    StatusBar1->SetPanelWidth(0, W / 2);
    StatusBar1->SetPanelWidth(1, W / 2 - 100);
    update();
}

void TForm1::Edit1Change(QObject*) {
    // The start button follows the folder, and whatever else keeps a search
    // from starting.
    UpdateCommandButtons();
}

void TForm1::Button1Click(QObject*) {
    const std::optional<QString> dir =
        IDialogs::Instance().SelectDirectory(this, SelectDirectoryDialog1);
    if (!dir)
        return;
    SelectDirectoryDialog1.FileName = *dir;
    Edit1->setText(*dir);
}

int TForm1::SelectedCount() const {
    const QItemSelectionModel* selection = ListView1->selectionModel();
    if (!selection)
        return 0;
    int count = 0;
    for (const QItemSelectionRange& range : selection->selection())
        count += range.height();
    return count;
}

bool TForm1::PreviewKey(QObject* receiver, QKeyEvent* event) {
    int key = KeyCode(event);
    Guarded(receiver, [&] { FormKeyDown(receiver, key, event->modifiers()); });
    return key == 0;
}

void TForm1::FormKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift) {
    const bool ctrl = Shift & Qt::ControlModifier;
    // The keys of typing belong to a text field that has the focus: there
    // they edit, select, copy and paste its text, never the rows.
    if (app::IsTextField(Sender) && IsTypingKey(Key, ctrl))
        return;

    if (Key == VK_ESCAPE && Button4->isEnabled()) {
        Button4Click(Button4);
        Key = 0;
    }
    if (Key == VK_F4) {
        MenuItem10->setChecked(!MenuItem10->isChecked());
        MenuItem10Click(MenuItem10);
        Key = 0;
    }
    if (Key == VK_F3) {
        if (PreviewPane1->isVisible())
            PreviewPane1->GoToMatch(Shift & Qt::ShiftModifier);
        Key = 0;
    }
    if (Key == VK_F5) {
        // While a sort runs it keeps its wait cursor; a second one is refused.
        if (!SortRunning) {
            setCursor(Qt::WaitCursor);
            ListView1->setCursor(Qt::WaitCursor);
            app::ProcessMessagesNow();
            SortAgain();
            unsetCursor();
            ListView1->unsetCursor();
            app::ProcessMessagesNow();
        }
        Key = 0;
    }
    if (ctrl) {
        const int selected = SelectedCount();
        switch (Key) {
        case 'S':
            if (Button5->isEnabled())
                Button5Click(Button5);
            Key = 0;
            break;
        case 'O':
            if (Button6->isEnabled())
                Button6Click(Button6);
            Key = 0;
            break;
        case 'B':
            if (Button3->isEnabled())
                Button3Click(Button3);
            Key = 0;
            break;
        case 'D':
            MenuItem5Click(this);
            Key = 0;
            break;
        case 'A':
            MenuItem3Click(this);
            Key = 0;
            break;
        case 'R':
            if (selected == 1)
                ListView1DblClick(this);
            Key = 0;
            break;
        case 'F':
            if (selected == 1)
                MenuItem7Click(this);
            Key = 0;
            break;
        case 'C':
            if (selected >= 1)
                MenuItem2Click(this);
            Key = 0;
            break;
        case 'X':
            if (selected >= 1)
                MenuItem9Click(this);
            Key = 0;
            break;
        case 'P':
            if (selected >= 1)
                MenuItem6Click(this);
            Key = 0;
            break;
        default:
            break;
        }
    }
    if (Key == VK_RETURN && SelectedCount() == 1) {
        ListView1DblClick(this);
        Key = 0;
    }
    if (Key == VK_DELETE && SelectedCount() >= 1) {
        MenuItem4Click(this);
        Key = 0;
    }
}

QStringList MemoLines(const QPlainTextEdit* Memo) {
    QStringList lines = Memo->toPlainText().split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

saved::TCriteria CriteriaOfControls(const TForm1& Form) {
    saved::TCriteria c;
    c.Folder = Form.Edit1->text();
    c.SubFolders = Form.CheckBox1->isChecked();
    c.ShowFolders = Form.CheckBox3->isChecked();
    c.DateMode = Form.ComboBox1->currentIndex();
    c.Date1 = Form.DateTimePicker1->date();
    c.Date2 = Form.DateTimePicker2->date();
    c.Text = Form.Edit2->text();
    c.CaseSensitive = Form.CheckBox2->isChecked();
    c.Regex = Form.CheckBox4->isChecked();
    c.WholeWord = Form.CheckBox5->isChecked();
    c.Masks = {MemoLines(Form.Memo1), MemoLines(Form.Memo2), MemoLines(Form.Memo3),
               MemoLines(Form.Memo4)};
    return c;
}

void ShowCriteria(TForm1& Form, const saved::TCriteria& Criteria) {
    // Setting the start folder runs Edit1Change, which enables the start
    // button when the folder exists.
    Form.Edit1->setText(Criteria.Folder);
    Form.CheckBox1->setChecked(Criteria.SubFolders);
    Form.CheckBox3->setChecked(Criteria.ShowFolders);
    Form.ComboBox1->setCurrentIndex(Criteria.DateMode);
    Form.DateTimePicker1->setDate(Criteria.Date1);
    Form.DateTimePicker2->setDate(Criteria.Date2);
    Form.Edit2->setText(Criteria.Text);
    Form.CheckBox2->setChecked(Criteria.CaseSensitive);
    Form.CheckBox4->setChecked(Criteria.Regex);
    Form.CheckBox5->setChecked(Criteria.WholeWord);
    QPlainTextEdit* const memos[saved::MaskListCount] = {Form.Memo1, Form.Memo2, Form.Memo3,
                                                         Form.Memo4};
    for (std::size_t m = 0; m < Criteria.Masks.size(); ++m)
        memos[m]->setPlainText(Criteria.Masks[m].join(QLatin1Char('\n')));
    Form.ComboBox1Select(Form.ComboBox1);
}

void TForm1::CatchErr(QObject*, const std::exception& E) {
    StatusBar1->SetPanelText(0, ErrorMessage(E));
}

void TForm1::closeEvent(QCloseEvent* event) {
    bool canClose = true;
    Guarded(this, [&] { FormCloseQuery(this, canClose); });
    if (!canClose) {
        event->ignore();
        return;
    }
    TCloseAction action = TCloseAction::caHide;
    Guarded(this, [&] { FormClose(this, action); });
    if (action == TCloseAction::caNone) {
        event->ignore();
        return;
    }
    // The window is hidden here and destroyed by main() once the event loop
    // has returned, since a walk or another loop may still be on the stack.
    event->accept();
}

void TForm1::FormCloseQuery(QObject*, bool& CanClose) {
    Closing = true;
    Button4Click(Button4);
    CanClose = true;
}

void TForm1::FormClose(QObject*, TCloseAction& Action) {
    Timer1->SetEnabled(false);
    StoreSettings();
    Button4Click(Button4);
    IconCache.Clear();
    IconCacheFreed = true;
    Action = TCloseAction::caFree;
}
