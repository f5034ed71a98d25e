// SPDX-License-Identifier: GPL-3.0-or-later
// TForm1: the program's one window with every control, and the unit-level
// state that its handlers share. The handlers are defined in the folder of
// their concern: search/ (run control and criteria), results/ (row commands),
// saved/ (save and open); this folder holds start-up, layout, keys, closing
// and the error handler.
#pragma once

#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <exception>
#include <memory>

#include "app/Dialogs.h"
#include "results/IconCache.h"
#include "search/RunCommands.h"
#include "search/zqSearchFiles.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QItemSelection;
class QKeyEvent;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTreeView;
class TPreviewPane;
class TStatusBar;
class TTimeDisplay;
class TTimer;

namespace results {
class TImageList;
class TResultModel;
} // namespace results

namespace app {
class TPreviewRunner;
} // namespace app

namespace Unit1 {

/// Activity state of the window: 0 busy, 1 search paused, 2 stopped.
inline int RunState = 2;
/// The user has asked to close the window; set once, never cleared.
inline bool Closing = false;
/// Lines "extension=image index" shared by the rows of one file type.
inline results::TIconCache IconCache;
/// Whether IconCache has been given up at close; nothing touches it after.
inline bool IconCacheFreed = false;
/// Sort direction of each result column: 1 ascending, any other value
/// descending; a header click writes 0 or 1.
inline int SortDir1 = 1;
inline int SortDir2 = 1;
inline int SortDir3 = 1;
/// Sort by the bare file name instead of the full path.
inline bool NameSort = false;
/// A sort of the result rows is running (it pumps messages). Commands that
/// add, remove or reorder rows check it and are refused meanwhile; a sort
/// that finds its rows changed under it gives up.
inline bool SortRunning = false;
/// A save, an open or a deletion is working through the rows; like a sort,
/// it refuses other commands that would change them.
inline bool RowCommandRunning = false;
/// Whether a command that adds, removes or reorders rows must wait.
inline bool RowsBusy() {
    return SortRunning || RowCommandRunning;
}
/// Sets the start, save and open buttons anew once RowsBusy has changed.
void RowsBusyChanged();

/// Marks a save, open or deletion as running for as long as it is on the
/// stack; nested commands leave the mark as they found it.
class TRowCommandGuard {
public:
    TRowCommandGuard() : Previous(RowCommandRunning) {
        RowCommandRunning = true;
        RowsBusyChanged();
    }
    ~TRowCommandGuard() {
        RowCommandRunning = Previous;
        RowsBusyChanged();
    }
    TRowCommandGuard(const TRowCommandGuard&) = delete;
    TRowCommandGuard& operator=(const TRowCommandGuard&) = delete;

private:
    bool Previous;
};
/// Search-time bookkeeping, in milliseconds and ticks.
inline std::int64_t ElapsedMs = 0;
inline std::int64_t LastTick = 0;
inline std::int64_t PauseTicks = 0;
/// Where the settings file lives, and its path; empty when there is no
/// configuration folder.
inline QString SettingsFolder;
inline QString SettingsFile;

/// The window caption, which is also the application title while nothing runs.
inline const char* const Caption = "Erweiterte Suche nach Dateien";

/// Key codes as the key tables name them.
inline constexpr int VK_RETURN = 13;
inline constexpr int VK_ESCAPE = 27;
inline constexpr int VK_DELETE = 46;
inline constexpr int VK_DECIMAL = 110;
inline constexpr int VK_F3 = 114;
inline constexpr int VK_F4 = 115;
inline constexpr int VK_F5 = 116;

/// The key code of a key event: letters and digits keep their character
/// code; the named keys get the codes the key tables use.
int KeyCode(const QKeyEvent* Event);

} // namespace Unit1

/// What happens to a window once it has closed.
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Components, named as their handlers know them.
    QSplitter* PairSplitter1 = nullptr;
    QWidget* PairSplitterSide1 = nullptr;
    QWidget* PairSplitterSide2 = nullptr;
    QTreeView* ListView1 = nullptr;
    results::TResultModel* ListModel = nullptr;
    QSplitter* PreviewSplitter1 = nullptr; ///< the list above, the preview below
    TPreviewPane* PreviewPane1 = nullptr;
    TStatusBar* StatusBar1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;

    QLineEdit* Edit1 = nullptr;
    QPushButton* Button1 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* CheckBox3 = nullptr;
    QLabel* Label1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QLabel* Label2 = nullptr;
    QPlainTextEdit* Memo2 = nullptr;
    QLabel* Label3 = nullptr;
    QPlainTextEdit* Memo3 = nullptr;
    QLabel* Label4 = nullptr;
    QPlainTextEdit* Memo4 = nullptr;
    QLabel* Label5 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QLabel* Label6 = nullptr;
    QDateEdit* DateTimePicker1 = nullptr;
    QLabel* Label7 = nullptr;
    QDateEdit* DateTimePicker2 = nullptr;
    QLabel* Label8 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QCheckBox* CheckBox4 = nullptr; ///< "Regulärer Ausdruck"
    QCheckBox* CheckBox5 = nullptr; ///< "Ganzes Wort"
    QLabel* Label9 = nullptr;
    TTimeDisplay* TimeDisplay1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;
    QPushButton* Button6 = nullptr;
    QPushButton* Button5 = nullptr;

    QMenu* PopupMenu1 = nullptr;
    QAction* MenuItem1 = nullptr;
    QAction* MenuItem7 = nullptr;
    QAction* MenuItem2 = nullptr;
    QAction* MenuItem9 = nullptr;
    QAction* MenuItem3 = nullptr;
    QAction* MenuItem5 = nullptr;
    QAction* Separator2 = nullptr;
    QAction* MenuItem4 = nullptr;
    QAction* Separator1 = nullptr;
    QAction* MenuItem6 = nullptr;
    QAction* MenuItem8 = nullptr;
    QAction* MenuItem10 = nullptr; ///< "Vorschau anzeigen"

    std::unique_ptr<results::TImageList> ImageList1;
    std::unique_ptr<results::TImageList> ImageList2;
    TSelectDirectoryDialog SelectDirectoryDialog1;
    TFileDialog OpenDialog1;
    TFileDialog SaveDialog1;
    TTimer* Timer1 = nullptr;
    std::unique_ptr<zq::TzqSearchFiles> zqSearchFiles1;
    std::unique_ptr<app::TPreviewRunner> PreviewRunner1;
    /// The list's height above the preview, kept while the pane is hidden.
    int PreviewListHeight = 0;

    // Start-up, layout, keys, closing and errors.
    void FormCreate(QObject* Sender);
    void FormKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    void FormCloseQuery(QObject* Sender, bool& CanClose);
    void FormClose(QObject* Sender, TCloseAction& Action);
    void CatchErr(QObject* Sender, const std::exception& E);
    void PairSplitterSide2Resize(QObject* Sender);
    void Edit1Change(QObject* Sender);
    void Button1Click(QObject* Sender);
    /// Puts the values of the settings file into the controls; does nothing
    /// when there is no file to restore from.
    void RestoreSettings();
    /// Writes the controls' values to the settings file; a failure is
    /// reported in the status bar and never keeps the window from closing.
    void StoreSettings();

    // Run control and criteria (search/).
    void Button2Click(QObject* Sender);
    void Button3Click(QObject* Sender);
    void Button4Click(QObject* Sender);
    void ComboBox1Select(QObject* Sender);
    void Timer1Timer(QObject* Sender);
    void Timer1StartTimer(QObject* Sender);
    void Timer1StopTimer(QObject* Sender);
    void zqSearchFiles1ValidateFile(zq::TzqCustomSearchFiles* Sender, bool ValidMaskInclude,
                                    bool ValidMaskExclude, bool ValidAttributes, bool& Accept);
    void zqSearchFiles1ValidateDirectory(zq::TzqCustomSearchFiles* Sender, std::string Directory,
                                         bool ValidDirectoryInclude, bool ValidDirectoryExclude,
                                         bool& Accept);
    void zqSearchFiles1ExitDirectory(zq::TzqCustomSearchFiles* Sender);
    void zqSearchFiles1Pause(zq::TzqCustomSearchFiles* Sender);
    void zqSearchFiles1Resume(zq::TzqCustomSearchFiles* Sender);
    void zqSearchFiles1Abort(zq::TzqCustomSearchFiles* Sender);
    void zqSearchFiles1Terminate(zq::TzqCustomSearchFiles* Sender);
    /// Which of the start, save and open commands would run now.
    search::TCommandStates CommandStates() const;
    /// Enables the start, save and open buttons exactly when their commands
    /// would run; left alone once the window closes.
    void UpdateCommandButtons();
    /// Why a new search from FromPath would be refused for its folder; empty
    /// when it would start.
    QString StartRefusal(const std::string& FromPath) const;
    /// Whether "Enthält" holds a pattern that does not compile: then panel 0
    /// says why and the cursor stands where it went wrong.
    bool RefusePattern();

    // Result rows (results/).
    /// Appends a row for a hit and gives it its image.
    void AddResultRow(const std::string& Path, std::int64_t Size, platform::TFileTime LastChange,
                      bool IsFolder);
    /// Sets a row's image from the file its caption names.
    void AssignRowIcon(int Row);
    /// Deletes every run-time image and empties IconCache.
    void ResetIconCache();

    // Row commands (results/).
    void ListView1ColumnClick(QObject* Sender, int Column);
    void ListView1DblClick(QObject* Sender);
    void ListView1KeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    /// Runs once for every batch of rows whose selection changed.
    void ListView1SelectItem(QObject* Sender, const QItemSelection& Selected,
                             const QItemSelection& Deselected);
    void PopupMenu1Popup(QObject* Sender);
    void MenuItem2Click(QObject* Sender);
    void MenuItem3Click(QObject* Sender);
    void MenuItem4Click(QObject* Sender);
    void MenuItem5Click(QObject* Sender);
    void MenuItem6Click(QObject* Sender);
    void MenuItem7Click(QObject* Sender);
    void MenuItem8Click(QObject* Sender);
    void MenuItem9Click(QObject* Sender);
    /// Puts the files of the selected rows on the clipboard.
    void CopySelectedFiles();
    /// Sorts the list again by its current sort column and direction.
    void SortAgain();
    /// Shows or hides the preview pane.
    void MenuItem10Click(QObject* Sender);
    /// Starts the preview of the current row with the text and switches as
    /// they stand, dropping the one before; empties the pane when there is
    /// no current row or the pane is hidden.
    void ShowPreview();
    /// Shows or hides the preview pane and the preview.
    void ShowPreviewPane(bool Shown);
    /// Gives the list ListHeight pixels above the preview, as far as the
    /// list keeps its ten rows and the pane its least height.
    void PlacePreviewSplitter(int ListHeight);

    // Saved searches (saved/).
    void Button5Click(QObject* Sender);
    void Button6Click(QObject* Sender);

    /// Number of selected rows of ListView1.
    int SelectedCount() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateComponents();
    void CreateImageLists();
    /// The progress bar and the status bar below the panes.
    void CreateStatusControls();
    /// The two panes: the result list's and the criteria's.
    void CreateSplitter();
    void CreateResultList();
    /// The criteria controls and buttons, in their designed places.
    void CreateCriteriaPane();
    void CreateDialogsAndEngine();
    void CreatePopupMenu();
    void ConnectHandlers();
    void LayoutBars();
    /// The least size at which the layout rule keeps every control in sight.
    QSize LeastUsableSize() const;
    bool PreviewKey(QObject* receiver, class QKeyEvent* event);
    /// A key for the focused list, after the window's key handler: the list's
    /// key handler, then the popup menu's shortcuts; true when consumed.
    bool ListView1KeyPress(QKeyEvent* event);
};

/// The lines of a memo as a list shows them: a line end at the very end of
/// the text starts no further line, so an empty memo has no lines.
QStringList MemoLines(const QPlainTextEdit* Memo);

namespace saved {
struct TCriteria;
}
/// What the criteria controls hold now.
saved::TCriteria CriteriaOfControls(const TForm1& Form);
/// Puts criteria into the controls, then applies the date-mode rule so that
/// the date pickers follow the mode.
void ShowCriteria(TForm1& Form, const saved::TCriteria& Criteria);

/// The one window, while it exists.
inline TForm1* Form1 = nullptr;
