// SPDX-License-Identifier: GPL-3.0-or-later
// This file provides TForm1's search run control: the start, pause and abort
// commands, the date-mode rule, the search time and the engine notifications.
#include "app/Unit1.h"

#include "app/Application.h"
#include "app/Pump.h"
#include "app/search/Unit1Search.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "results/ResultModel.h"
#include "saved/ValueText.h"
#include "search/Criteria.h"
#include "search/Pattern.h"
#include "widgets/StatusBar.h"
#include "widgets/Timer.h"
#include "widgets/cmpTimeDisplay.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

using namespace Unit1;
using search::TWalkPhase;

namespace {

// Where the walk stands as the window sees it.
TWalkPhase WalkPhase = TWalkPhase::None;

void SetApplicationTitle(const QString& title) {
    if (auto* app = TApplication::Instance())
        app->SetTitle(title);
}

std::int64_t Tick() {
    return platform::TClock::Instance().TickCount();
}

/// A memo's lines for the engine. Blank lines mean nothing, as they do in a
/// saved search: as a mask, an empty line would match every name.
std::vector<std::string> Lines(const QPlainTextEdit* memo) {
    const QStringList parts = MemoLines(memo);
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(parts.size()));
    for (const QString& line : parts) {
        std::string bytes = line.toStdString();
        if (!saved::IsBlank(bytes))
            lines.push_back(std::move(bytes));
    }
    return lines;
}

void SetEnabled(std::initializer_list<QWidget*> widgets, bool on) {
    for (QWidget* w : widgets)
        w->setEnabled(on);
}

/// The controls of the idle state, but for the date pickers, which follow the
/// date-mode rule, and the start, save and open buttons, which follow their
/// commands.
void EnableIdleControls(TForm1& f) {
    SetEnabled({f.Edit1, f.Memo1, f.Memo2, f.Memo3, f.Memo4, f.CheckBox1, f.CheckBox3, f.Button1,
                f.Edit2, f.CheckBox2, f.CheckBox4, f.CheckBox5},
               true);
    SetEnabled({f.Button3, f.Button4}, false);
    f.ComboBox1->setEnabled(true);
}

/// What may change during a pause: the masks, the text, the case switch and
/// the date filter.
void EnablePauseControls(TForm1& f) {
    SetEnabled({f.Memo1, f.Memo2, f.Memo3, f.Memo4, f.CheckBox2, f.CheckBox4, f.CheckBox5, f.Edit2,
                f.ComboBox1, f.DateTimePicker1, f.DateTimePicker2},
               true);
}

} // namespace

void TForm1::Button2Click(QObject*) {
    // A new search empties the rows, which a sort, save, open or deletion
    // may still be working on.
    if (RowsBusy() && RunState != 1)
        return;
    if (RefusePattern())
        return;
    // A start that will be refused for its folder changes nothing: the rows
    // and the counts of the last search stay.
    if (RunState != 1) {
        const QString refused = StartRefusal(QFile::encodeName(Edit1->text()).toStdString());
        if (!refused.isEmpty()) {
            StatusBar1->SetPanelText(0, refused);
            UpdateCommandButtons();
            return;
        }
    }
    // A walk can be left paused while RunState says otherwise (a deletion
    // during the pause sets it to 0); a new search ends that walk first, or the
    // engine would refuse to start.
    if (RunState != 1 && zqSearchFiles1->State() == zq::ssPaused)
        zqSearchFiles1->Abort();
    WalkPhase = TWalkPhase::Running;

    SetEnabled({Edit1, Memo1, Memo2, Memo3, Memo4, CheckBox1, CheckBox3, Button1, Button2, Edit2,
                CheckBox2, CheckBox4, CheckBox5, Button5, Button6},
               false);
    SetEnabled({Button3, Button4}, true);
    SetEnabled({ComboBox1, DateTimePicker1, DateTimePicker2}, false);
    app::ProcessMessages();
    Timer1->SetEnabled(true);
    zqSearchFiles1->MaskInclude = Lines(Memo1);
    zqSearchFiles1->MaskExclude = Lines(Memo2);
    zqSearchFiles1->DirectoryInclude = Lines(Memo3);
    zqSearchFiles1->DirectoryExclude = Lines(Memo4);
    ProgressBar1->setValue(0);
    ProgressBar1->setMaximum(100);
    app::ProcessMessages();
    unit1search::ForgetPendingProgress();

    if (RunState == 1) {
        if (zqSearchFiles1->State() == zq::ssPaused) {
            // Until the walk reaches its next folder: the folder in hand and
            // the rows so far, not the word of the pause.
            std::string folder = zqSearchFiles1->CurrentDirectory();
            if (folder.size() > 1 && folder.back() == '/')
                folder.pop_back();
            StatusBar1->SetPanelTextUtf8(0, folder);
            StatusBar1->SetPanelText(2, QString::number(ListModel->Count()));
        }
        if (zqSearchFiles1->Resume())
            return;
        // Run after the pause command but before the walk has paused: the
        // walk is about to pause, so the window goes back to waiting for it.
        if (zqSearchFiles1->State() == zq::ssPauseRequested) {
            WalkPhase = TWalkPhase::PausePending;
            Button3->setEnabled(false);
            EnablePauseControls(*this);
            UpdateCommandButtons();
        }
        return;
    }

    RunState = 0;
    // The list is emptied in one go; the bar still counts down the last rows.
    const int count = ListModel->Count();
    ProgressBar1->setValue(0);
    ProgressBar1->setMaximum(count);
    ListModel->Clear();
    for (int i = std::min(count, 100) - 1; i >= 0; --i) {
        unit1search::SetProgress(ProgressBar1, i);
        app::ProcessMessages();
    }
    ResetIconCache();
    ProgressBar1->setValue(0);
    ProgressBar1->setMaximum(100);
    zqSearchFiles1->FromPath = QFile::encodeName(Edit1->text()).toStdString();
    zqSearchFiles1->SubDirectories = CheckBox1->isChecked();
    // The files of the start folder come first: it is the folder in hand.
    StatusBar1->SetPanelTextUtf8(0, platform::PlainFolderPath(zqSearchFiles1->FromPath));
    StatusBar1->SetPanelNote(0, QString());
    StatusBar1->SetPanelText(2, QStringLiteral("0"));
    unit1search::ForgetUnreadable();
    app::ProcessMessages();
    ElapsedMs = 0;
    PauseTicks = 0;
    LastTick = Tick();
    unit1search::StartLookahead();
    if (zqSearchFiles1->Execute())
        return;

    // Refused: no notification will end this run, so the window goes back to
    // the idle state itself and says why.
    const bool busy = zqSearchFiles1->State() != zq::ssIdle;
    Button4Click(Button4);
    QString reason = StartRefusal(zqSearchFiles1->FromPath);
    if (busy || reason.isEmpty())
        reason = QStringLiteral("Die vorige Suche ist noch nicht beendet");
    StatusBar1->SetPanelText(0, reason);
}

QString TForm1::StartRefusal(const std::string& FromPath) const {
    if (FromPath.empty())
        return QStringLiteral("Kein Startordner angegeben");
    if (!platform::IsExistingFolder(FromPath))
        return QStringLiteral("Startordner nicht gefunden: ") + Edit1->text();
    return {};
}

bool TForm1::RefusePattern() {
    if (!CheckBox4->isChecked() || !search::TextFilterActive(Edit2->text()))
        return false;
    const search::TTextOptions options{CheckBox2->isChecked(), true, CheckBox5->isChecked()};
    const std::optional<search::TPatternError> error = search::CheckPattern(Edit2->text(), options);
    if (!error)
        return false;
    StatusBar1->SetPanelText(0, error->Message());
    Edit2->setFocus();
    Edit2->setCursorPosition(error->Position);
    UpdateCommandButtons();
    return true;
}

void TForm1::Button3Click(QObject*) {
    RunState = 1;
    Button3->setEnabled(false);
    EnablePauseControls(*this);
    // Only a request: the walk pauses after the entry in hand, which may be a
    // long read. Until its OnPause the clock runs on and the window shows the
    // search running; only the start button waits.
    if (zqSearchFiles1->Pause())
        WalkPhase = TWalkPhase::PausePending;
    else if (zqSearchFiles1->State() == zq::ssPaused)
        zqSearchFiles1Pause(zqSearchFiles1.get()); // an error has left the walk paused
    UpdateCommandButtons();
    app::ProcessMessages();
}

void TForm1::Button4Click(QObject*) {
    RunState = 2;
    unit1search::DropLookahead();
    unit1search::ForgetPendingProgress();
    ProgressBar1->setValue(0);
    app::ProcessMessages();
    // A walk that ends before the timer's first tick shows its own time, not
    // the last search's.
    if (Timer1->Enabled())
        Timer1Timer(Timer1);
    Timer1->SetEnabled(false);
    if (!Closing) {
        EnableIdleControls(*this);
        ComboBox1Select(ComboBox1);
        app::ProcessMessages();
        zqSearchFiles1->Abort();
        // A running walk ends after the entry in hand; until then nothing
        // can start, save or open.
        WalkPhase = zqSearchFiles1->State() == zq::ssIdle ? TWalkPhase::None : TWalkPhase::Ending;
        UpdateCommandButtons();
        SetApplicationTitle(QString::fromUtf8(Caption));
    }
    StatusBar1->SetPanelText(0, QStringLiteral("Abgebrochen"));
    StatusBar1->SetPanelText(1, QString());
}

void TForm1::ComboBox1Select(QObject*) {
    switch (ComboBox1->currentIndex()) {
    case 0:
        DateTimePicker1->setEnabled(false);
        DateTimePicker2->setEnabled(false);
        break;
    case 1:
    case 2:
    case 3:
        DateTimePicker1->setEnabled(true);
        DateTimePicker2->setEnabled(false);
        break;
    case 4:
        DateTimePicker1->setEnabled(true);
        DateTimePicker2->setEnabled(true);
        break;
    default:
        break;
    }
}

void TForm1::Timer1Timer(QObject*) {
    // The first tick after a resume takes the pause's length off once.
    if (PauseTicks > 0)
        ElapsedMs -= PauseTicks;
    PauseTicks = 0;
    ElapsedMs += Tick() - LastTick;
    TimeDisplay1->SetTime(static_cast<std::int32_t>(ElapsedMs));
    LastTick = Tick();
}

void TForm1::Timer1StartTimer(QObject*) {
    SetApplicationTitle(QStringLiteral("Die Suche läuft..."));
}

void TForm1::Timer1StopTimer(QObject*) {
    SetApplicationTitle(QStringLiteral("Die Suche wurde angehalten"));
}

void TForm1::zqSearchFiles1ExitDirectory(zq::TzqCustomSearchFiles*) {
    app::ProcessMessages();
}

void TForm1::zqSearchFiles1Pause(zq::TzqCustomSearchFiles*) {
    RunState = 1;
    WalkPhase = TWalkPhase::Paused;
    unit1search::DropLookahead();
    ListModel->Flush();
    unit1search::ShowPendingProgress(ProgressBar1);
    // The search time stops here, where the walk has really paused.
    Timer1->SetEnabled(false);
    PauseTicks = Tick();
    Button3->setEnabled(false);
    UpdateCommandButtons();
    StatusBar1->SetPanelText(0, QStringLiteral("Angehalten"));
    app::ProcessMessages();
    repaint();
}

void TForm1::zqSearchFiles1Resume(zq::TzqCustomSearchFiles*) {
    RunState = 0;
    WalkPhase = TWalkPhase::Running;
    PauseTicks = Tick() - PauseTicks;
    Timer1->SetEnabled(true);
    Button3->setEnabled(true);
    app::ProcessMessages();
    repaint();
}

void TForm1::zqSearchFiles1Abort(zq::TzqCustomSearchFiles*) {
    RunState = 2;
    unit1search::DropLookahead();
    app::ProcessMessages();
    Timer1->SetEnabled(false);
    WalkPhase = TWalkPhase::Ending;
    if (!Closing) {
        zqSearchFiles1->Abort();
        EnableIdleControls(*this);
        UpdateCommandButtons();
        ComboBox1Select(ComboBox1);
        app::ProcessMessages();
        SetApplicationTitle(QString::fromUtf8(Caption));
    }
    unit1search::ForgetPendingProgress();
    ProgressBar1->setValue(0);
    StatusBar1->SetPanelText(0, QStringLiteral("Abgebrochen"));
    StatusBar1->SetPanelText(1, QString());
    app::ProcessMessages();
    repaint();
}

void TForm1::zqSearchFiles1Terminate(zq::TzqCustomSearchFiles*) {
    unit1search::EndLookahead();
    unit1search::ForgetPendingProgress();
    ListModel->Flush();
    Button4Click(Button4);
    Timer1->SetEnabled(false);
    const int unreadable = unit1search::UnreadableCount();
    QString ended = QStringLiteral("Die Suche beendet");
    if (unreadable == 1)
        ended += QStringLiteral(", 1 Datei nicht lesbar");
    else if (unreadable > 1)
        ended += QStringLiteral(", %1 Dateien nicht lesbar").arg(unreadable);
    const int tooComplex = unit1search::TooComplexCount();
    if (tooComplex == 1)
        ended += QStringLiteral(", 1 Datei wegen eines zu aufwendigen Musters nicht geprüft");
    else if (tooComplex > 1)
        ended += QStringLiteral(", %1 Dateien wegen eines zu aufwendigen Musters nicht geprüft")
                     .arg(tooComplex);
    StatusBar1->SetPanelText(0, ended);
    StatusBar1->SetPanelText(2, QString::number(ListModel->Count()) + QStringLiteral(" Dateien"));
    app::ProcessMessages();
    repaint();
}

search::TCommandStates TForm1::CommandStates() const {
    search::TActivity activity;
    activity.Walk = WalkPhase;
    activity.RunState = RunState;
    activity.RowsBusy = RowsBusy();
    activity.StartFolderExists =
        platform::IsExistingFolder(QFile::encodeName(Edit1->text()).toStdString());
    return search::CommandStates(activity);
}

void TForm1::UpdateCommandButtons() {
    if (Closing)
        return;
    const search::TCommandStates can = CommandStates();
    Button2->setEnabled(can.Start);
    Button5->setEnabled(can.Save);
    Button6->setEnabled(can.Open);
}

void Unit1::RowsBusyChanged() {
    if (Form1)
        Form1->UpdateCommandButtons();
}
