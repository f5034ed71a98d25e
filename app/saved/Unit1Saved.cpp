// SPDX-License-Identifier: GPL-3.0-or-later
// This file provides TForm1's commands that save a search with its rows and
// open a saved one again, checking every stored entry against the disk.
#include "app/Unit1.h"

#include "app/BuiltinImages.h"
#include "app/Pump.h"
#include "app/search/Unit1Search.h"
#include "platform/FileState.h"
#include "platform/Processors.h"
#include "results/Delete.h"
#include "results/ImageList.h"
#include "results/ResultModel.h"
#include "results/RowIcons.h"
#include "saved/SearchFile.h"
#include "saved/ValueText.h"
#include "widgets/StatusBar.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>
#include <stdexcept>
#include <vector>

using namespace Unit1;

namespace {

QString Number(std::int64_t n) {
    return QString::number(n);
}

/// Moves the progress bar by steps of a thousandth of its range: a bar a few
/// hundred pixels wide shows no finer step, and every move costs a repaint
/// at the next pump.
class TProgressSteps {
public:
    TProgressSteps(QProgressBar* bar, std::int64_t range)
        : Bar(bar), Step(std::max<std::int64_t>(1, range / 1000)) {}
    void Set(std::int64_t value) {
        if (value >= Shown && value < Shown + Step)
            return;
        Shown = value;
        unit1search::SetProgress(Bar, static_cast<int>(value));
    }

private:
    QProgressBar* Bar;
    std::int64_t Step;
    std::int64_t Shown = 0;
};

/// Redraws the window and the status bar between two event passes, as both
/// commands end.
void Settle(TForm1* form) {
    app::ProcessMessagesNow();
    form->repaint();
    form->StatusBar1->repaint();
    app::ProcessMessagesNow();
}

} // namespace

void TForm1::Button5Click(QObject*) {
    if (!CommandStates().Save)
        return;
    // Rows are read by position: nothing may remove or reorder them meanwhile.
    const TRowCommandGuard running;

    SaveDialog1.Title = QStringLiteral("Suche speichern");
    SaveDialog1.FileName.clear();
    const std::optional<QString> chosen = IDialogs::Instance().SaveFile(this, SaveDialog1);
    if (chosen) {
        RunState = 0;
        const QString fileName = *chosen;
        SaveDialog1.FileName = fileName;
        Button2->setEnabled(false);
        Button5->setEnabled(false);
        Button6->setEnabled(false);
        // The start, save and open buttons follow their commands again once
        // the save has left the stack.
        auto cleanUp = [this] { ProgressBar1->setValue(0); };
        try {
            const int count = ListModel->Count();
            StatusBar1->SetPanelText(0, "Datei \"" + fileName + "\" wird gespeichert..." +
                                            Number(count) + " Einträge");
            app::ProcessMessages();

            saved::TSearchFileWriter writer(CriteriaOfControls(*this), MenuItem8->isChecked(),
                                            saved::SaveDirOf(fileName), count);

            ProgressBar1->setMaximum(std::max(count, 1));
            TProgressSteps progress(ProgressBar1, count);
            const std::string target = QFile::encodeName(fileName).toStdString();
            std::string error;
            if (!writer.Open(target, &error))
                throw std::runtime_error(error);
            for (int i = 0; i < ListModel->Count(); ++i) {
                if (Closing || RunState == 2)
                    break;
                const results::TResultModel::RowView row = ListModel->At(i);
                writer.AddRow(i, row.Caption, row.Size, row.Date);
                progress.Set(i);
                app::ProcessMessages();
            }

            if (!writer.Commit(target, &error))
                throw std::runtime_error(error);

            StatusBar1->SetPanelText(1, QStringLiteral("Gespeichert"));
            QString done = fileName;
            if (const std::int64_t skipped = writer.SkippedRows(); skipped > 0)
                done += " (" + saved::SkippedRowsText(skipped) + ")";
            StatusBar1->SetPanelText(0, done);
            StatusBar1->SetPanelText(2, Number(count) + " Einträge");
        } catch (...) {
            cleanUp();
            // A state word of an earlier save or open would stand beside the
            // error as if this save had gone through.
            StatusBar1->SetPanelText(1, QString());
            throw;
        }
        cleanUp();
    }
    Settle(this);
}

namespace {

/// While a saved search opens, only the abort button answers.
void LockForOpening(TForm1& f) {
    QWidget* const locked[] = {f.Button1,         f.Button2,   f.Button3,   f.Button5,
                               f.Button6,         f.Edit1,     f.Edit2,     f.CheckBox1,
                               f.CheckBox2,       f.CheckBox3, f.ComboBox1, f.DateTimePicker1,
                               f.DateTimePicker2, f.Memo1,     f.Memo2,     f.Memo3,
                               f.Memo4,           f.CheckBox4, f.CheckBox5};
    for (QWidget* w : locked)
        w->setEnabled(false);
    f.Button4->setEnabled(true);
}

void UnlockAfterOpening(TForm1& f) {
    // Every row read is in the list when the command ends.
    f.ListModel->Flush();
    f.ProgressBar1->setValue(0);
    // The start, save and open buttons follow their commands once the
    // open has left the stack.
    for (QWidget* w : std::initializer_list<QWidget*>{
             f.Button1, f.Edit1, f.Edit2, f.CheckBox1, f.CheckBox2, f.CheckBox3, f.CheckBox4,
             f.CheckBox5, f.ComboBox1, f.Memo1, f.Memo2, f.Memo3, f.Memo4})
        w->setEnabled(true);
    f.ComboBox1Select(f.ComboBox1);
    f.Button3->setEnabled(false);
    f.Button4->setEnabled(false);
}

/// Shows the criteria and dialog folders of the file; returns the day the
/// date mode needs that did not parse and shows as today (empty: none).
QString ShowSavedCriteria(TForm1& f, const saved::TSearchFileReader& File) {
    const saved::TReadCriteria c = saved::ReadCriteria(File.Keys());
    f.SelectDirectoryDialog1.InitialDir = c.Lastdir;
    f.OpenDialog1.InitialDir = c.OpenDir;
    f.MenuItem8->setChecked(c.Namesort);
    NameSort = c.Namesort;
    f.MenuItem8->setIcon(NameSort ? f.ImageList2->Icon(images::SortCheckedPicture) : QIcon());
    const saved::TCriteria shown = c.Resolve(CriteriaOfControls(f), QDate::currentDate());
    ShowCriteria(f, shown);
    return c.UnreadableDay(shown.DateMode);
}

/// The image of a row read from a file, by what its entry is now: 1 a file,
/// 2 a folder, anything else gone.
void ShowRowState(TForm1& f, int Row, int Found) {
    switch (Found) {
    case 1:
        f.AssignRowIcon(Row);
        break;
    case 2:
        f.ListModel->SetImageIndex(Row, results::FolderImage);
        break;
    default:
        f.ListModel->SetImageIndex(Row, results::MissingImage);
        break;
    }
}

/// Adds the rows of the file to the emptied list, until an abort or a close.
void AddSavedRows(TForm1& f, saved::TSearchFileReader& File, const QString& Opening) {
    const std::int64_t n = File.RowKeyCount();
    const std::int64_t claimed = saved::ParseInt(File.Keys().Value("ListItemCount")).value_or(0);
    f.StatusBar1->SetPanelText(0, Opening + Number(claimed) + " Einträge");
    f.ProgressBar1->setMaximum(static_cast<int>(std::clamp<std::int64_t>(n, 1, INT32_MAX)));
    f.ProgressBar1->setValue(0);
    f.ListModel->Reserve(File.MostRows());

    // Only the row keys that have a line: an index without one makes no row,
    // so there is nothing to do for it. The states are checked a batch at a
    // time on every processor, the rows added in order.
    platform::TParallelStateChecker states(platform::UsableProcessors());
    constexpr std::size_t Batch = 4096;
    saved::TSearchFileReader::TRowBatch batch;
    std::vector<int> found;
    TProgressSteps progress(f.ProgressBar1, n);
    bool more = true;
    while (more) {
        more = File.NextRows(Batch, batch);
        states.Check(batch.Paths, found);
        for (std::size_t i = 0; i < batch.Lines.size(); ++i) {
            app::ProcessMessages();
            if (Closing || RunState == 2)
                return;
            if (f.Button2->isEnabled())
                f.Button2->setEnabled(false);
            progress.Set(batch.Indexes[i]);
            const saved::TRowTexts texts = saved::SplitRowLine(batch.Lines[i]);
            const int row = f.ListModel->Add(texts.Caption, texts.Size, texts.Date, -1);
            const int count = f.ListModel->Count();
            if (count < 1000 || (count < 10000 && count % 100 == 0) || count % 1000 == 0)
                f.StatusBar1->SetPanelText(2, Number(count) + " Einträge");
            app::ProcessMessages();
            if (Closing)
                return;
            ShowRowState(f, row, found[i]);
        }
    }
}

} // namespace

void TForm1::Button6Click(QObject*) {
    // Opening replaces every row; it waits for a walk, a sort, a save or a
    // deletion, and needs no start folder, since the file brings its own.
    if (!CommandStates().Open)
        return;
    const TRowCommandGuard running;
    RunState = 0;

    OpenDialog1.Title = QStringLiteral("Vorhandene .search Datei öffnen");
    OpenDialog1.FileName.clear();
    const std::optional<QString> chosen = IDialogs::Instance().OpenFile(this, OpenDialog1);
    if (!chosen) {
        Settle(this);
        return;
    }
    const QString fileName = *chosen;
    OpenDialog1.FileName = fileName;

    app::ProcessMessages();
    const QString opening = "Datei \"" + fileName + "\" wird geöffnet...";
    StatusBar1->SetPanelText(0, opening);
    StatusBar1->SetPanelText(1, QString());
    LockForOpening(*this);
    app::ProcessMessages();

    // A file that lost its end opens with the rows it holds, and the status
    // says so; as it does of a day the date mode needs but that did not parse
    // and shows as today.
    bool cut = false;
    QString badDay;
    try {
        const std::string path = QFile::encodeName(fileName).toStdString();
        if (QFileInfo::exists(fileName)) {
            // The rows are read again one at a time as they are added, so a
            // file of a million rows is never held in memory whole.
            saved::TSearchFileReader file;
            std::string reason;
            if (!file.Open(path, &reason))
                throw std::runtime_error(saved::CannotOpenMessage(path, reason));
            // No line of a saved search holds a NUL: such a file is some other
            // file, and opening it would only wipe the criteria and the rows.
            if (file.HasNul())
                throw std::runtime_error("Datei \"" + path + "\" ist keine gespeicherte Suche");

            badDay = ShowSavedCriteria(*this, file);
            // Emptying the list is one reset, whatever its size.
            ProgressBar1->setMaximum(std::max(ListModel->Count(), 1));
            ListModel->Clear();
            ProgressBar1->setValue(0);
            if (!Closing)
                ResetIconCache();
            AddSavedRows(*this, file, opening);
            cut = file.Truncated();
        }
    } catch (...) {
        UnlockAfterOpening(*this);
        throw;
    }
    UnlockAfterOpening(*this);
    StatusBar1->SetPanelText(2, Number(ListModel->Count()) + " Dateien");
    StatusBar1->SetPanelText(1, QStringLiteral("Geöffnet"));
    QString done = "\"" + fileName + "\" geöffnet";
    if (cut)
        done += " (Datei unvollständig: letzte Zeile abgeschnitten)";
    if (!badDay.isEmpty())
        done += " (Ungültiges Datum: " + badDay + ", stattdessen heute)";
    StatusBar1->SetPanelText(0, done);
    Settle(this);
}
