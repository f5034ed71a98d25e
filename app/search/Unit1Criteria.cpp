// SPDX-License-Identifier: GPL-3.0-or-later
// This file provides TForm1's search criteria: the folder and file handlers of
// the walk, which decide about every entry and list the hits, and the content
// test.
#include "app/Unit1.h"

#include "app/Pump.h"
#include "app/search/Unit1Search.h"
#include "platform/Processors.h"
#include "results/ResultModel.h"
#include "search/ContentMatcher.h"
#include "search/Criteria.h"
#include "search/FileDecision.h"
#include "search/Lookahead.h"
#include "search/zqSearchFiles.h"
#include "widgets/StatusBar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QProgressBar>

#include <charconv>
#include <cstring>
#include <memory>
#include <optional>

using namespace Unit1;

namespace {

/// The date criteria as the controls show them now.
search::TSearchCriteria ReadDateCriteria(const TForm1& f) {
    search::TSearchCriteria c;
    c.DateMode = f.ComboBox1->currentIndex();
    // Mode 0 tests no date, and reading a picker costs a date conversion.
    if (c.DateMode != 0) {
        c.Date1 = f.DateTimePicker1->date();
        c.Date2 = f.DateTimePicker2->date();
    }
    return c;
}

/// The part of a path after its last "/".
std::string_view BaseName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The bar's position to show at the next paint (-1: none), and the value the
// bar had when it was worked out: a bar set anew since then keeps its value.
int PendingProgress = -1;
int ProgressBase = 0;

/// Panel 2 during a walk: the number of rows.
void ShowRowCount(TStatusBar& bar, int count) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, count).ptr;
    bar.SetPanelTextUtf8(2, std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

// One matcher serves every file of a walk while the text and its switches
// stay the same; a nested content test (from a pump) gets its own buffer.
std::shared_ptr<search::TContentMatcher> CachedMatcher;
bool MatcherInUse = false;

/// The matcher for the text and case switch in hand, the walk's own while no
/// other test holds it.
class TMatcherLease {
public:
    TMatcherLease(const QString& Text, const search::TTextOptions& Options) {
        if (!MatcherInUse && CachedMatcher && CachedMatcher->Text() == Text &&
            CachedMatcher->Options() == Options)
            FMatcher = CachedMatcher;
        else
            FMatcher = std::make_shared<search::TContentMatcher>(Text, Options);
        FOuter = !MatcherInUse;
        if (FOuter) {
            CachedMatcher = FMatcher;
            MatcherInUse = true;
        }
    }
    ~TMatcherLease() {
        if (FOuter)
            MatcherInUse = false;
    }
    TMatcherLease(const TMatcherLease&) = delete;
    TMatcherLease& operator=(const TMatcherLease&) = delete;
    search::TContentMatcher* Matcher() const { return FMatcher.get(); }

private:
    std::shared_ptr<search::TContentMatcher> FMatcher;
    bool FOuter = false;
};

// The files of the search in hand that could not be read: the end of the
// search says how many, as the message of each is soon wiped by the next.
int Unreadable = 0;
// And those on which the pattern hit PCRE2's limits.
int TooComplex = 0;

// The workers deciding the files ahead of the walk, for the walk in hand. A
// handler holds its own reference: what a pump runs may end the walk's.
std::shared_ptr<search::TLookahead> Ahead;
int SearchThreads = 0;

void ShowReading(TForm1& f, std::string_view FileName);
bool KeepReading(const TForm1& f);
void AfterReading(TForm1& f, const std::string& FileName, const search::TContentResult& Result,
                  bool CannotRead);

} // namespace

void unit1search::ForgetUnreadable() {
    Unreadable = 0;
    TooComplex = 0;
}

int unit1search::UnreadableCount() {
    return Unreadable;
}

int unit1search::TooComplexCount() {
    return TooComplex;
}

void unit1search::SetSearchThreads(int Threads) {
    SearchThreads = Threads;
}

void unit1search::StartLookahead() {
    const int threads = SearchThreads > 0 ? SearchThreads : platform::UsableProcessors();
    // Unless set, a few reads per processor while the cache misses.
    const int most =
        SearchThreads > 0 ? threads : search::TLookahead::DiskThreadsPerProcessor * threads;
    Ahead = std::make_shared<search::TLookahead>(threads - 1, most - 1);
}

void unit1search::DropLookahead() {
    if (Ahead)
        Ahead->Drop();
}

void unit1search::EndLookahead() {
    Ahead.reset();
}

void unit1search::StepProgress(QProgressBar* bar) {
    const int value = bar->value();
    const int from = PendingProgress >= 0 && value == ProgressBase ? PendingProgress : value;
    PendingProgress = from < bar->maximum() ? from + 1 : 0;
    ProgressBase = value;
}

void unit1search::ShowPendingProgress(QProgressBar* bar) {
    if (PendingProgress >= 0 && bar->value() == ProgressBase)
        SetProgress(bar, PendingProgress);
    PendingProgress = -1;
}

void unit1search::ForgetPendingProgress() {
    PendingProgress = -1;
}

void TForm1::zqSearchFiles1ValidateDirectory(zq::TzqCustomSearchFiles* Sender,
                                             std::string Directory, bool ValidDirectoryInclude,
                                             bool ValidDirectoryExclude, bool& Accept) {
    app::ProcessMessages();
    search::TSearchCriteria rows = ReadDateCriteria(*this);
    rows.ShowFolders = CheckBox3->isChecked();
    const search::TFolderVerdict verdict =
        search::DecideFolder(*Sender->CurrentRec(), ValidDirectoryInclude, ValidDirectoryExclude,
                             rows, [&] { StatusBar1->SetPanelTextUtf8(0, Directory); });
    Accept = verdict != search::TFolderVerdict::Skip;
    if (!rows.ShowFolders || !Accept)
        return;
    app::ProcessMessages();
    if (verdict != search::TFolderVerdict::EnterWithRow)
        return;
    const zq::TSearchRec rec = Sender->CurrentRec()->SearchRec();
    AddResultRow(Sender->CurrentDirectory() + Sender->CurrentFileName(), rec.Size, rec.Time, true);
    unit1search::StepProgress(ProgressBar1);
    ShowRowCount(*StatusBar1, ListModel->Count());
    app::ProcessMessages();
}

void TForm1::zqSearchFiles1ValidateFile(zq::TzqCustomSearchFiles* Sender, bool ValidMaskInclude,
                                        bool ValidMaskExclude, bool, bool& Accept) {
    // Once the window closes, the walk is ended before anything else is added.
    auto stopPoint = [&] {
        if (!Closing)
            return false;
        Sender->Abort();
        Accept = false;
        return true;
    };

    app::ProcessMessages();
    if (stopPoint())
        return;
    zq::TSearchRecInstance* rec = Sender->CurrentRec();
    const std::string name = Sender->CurrentFileName();
    // A name that fails the masks gets no row whatever its state says, so its
    // state is not read; the panel shows it all the same.
    if (!search::FileNamePasses(ValidMaskInclude, ValidMaskExclude)) {
        StatusBar1->SetPanelTextUtf8(1, BaseName(name));
        app::ProcessMessages();
        stopPoint();
        return;
    }
    const std::string fullName = std::string(rec->Path()).append(name);
    search::TSearchCriteria criteria = ReadDateCriteria(*this);
    criteria.Text = Edit2->text();
    criteria.CaseSensitive = CheckBox2->isChecked();
    criteria.Regex = CheckBox4->isChecked();
    criteria.WholeWord = CheckBox5->isChecked();
    std::optional<TMatcherLease> lease;
    if (search::TextFilterActive(criteria.Text))
        lease.emplace(criteria.Text, search::TextOptionsOf(criteria));

    search::TFileHooks hooks;
    hooks.StateRead = [&] {
        StatusBar1->SetPanelTextUtf8(1, BaseName(name));
        app::ProcessMessages();
    };
    hooks.BeforeContent = [&] { ShowReading(*this, fullName); };
    hooks.AfterContent = [&](const search::TContentResult& result, bool unreadable) {
        AfterReading(*this, fullName, result, unreadable);
    };
    hooks.KeepGoing = [this] { return KeepReading(*this); };
    hooks.StopPoint = stopPoint;
    const search::TFileInHand file{rec->FolderFd(), name, fullName, rec->ListedType()};
    search::TContentMatcher* matcher = lease ? lease->Matcher() : nullptr;
    search::TFileDecision d;
    if (const std::shared_ptr<search::TLookahead> ahead = Ahead) {
        ahead->SetCriteria(criteria);
        d = ahead->Decide(*Sender, matcher, file, hooks);
    } else {
        d = search::DecideFile(criteria, matcher, file, hooks);
    }
    // A reading cut by a pause is done again when the walk goes on, with the
    // criteria of then.
    if (d.Outcome == search::TFileOutcome::Stopped && !Closing && RunState != 2 &&
        Sender->RepeatEntryAfterPause()) {
        Accept = false;
        return;
    }
    if (d.Outcome == search::TFileOutcome::Gone)
        Accept = false;
    if (d.Outcome != search::TFileOutcome::Hit)
        return;

    Accept = true;
    AddResultRow(fullName, d.State.Size, d.State.LastWrite, false);
    if (stopPoint())
        return;
    unit1search::StepProgress(ProgressBar1);
    app::ProcessMessages();
    if (stopPoint())
        return;
    ShowRowCount(*StatusBar1, ListModel->Count());
}

namespace {

void ShowReading(TForm1& f, std::string_view FileName) {
    static std::string reading;
    reading.assign("Lese:   ").append(BaseName(FileName));
    f.StatusBar1->SetPanelTextUtf8(1, reading);
    app::ProcessMessages();
}

// Between two chunks the window answers, and an abort, a close or a pause
// ends the reading of even a huge file; a file not read to its end is no hit.
bool KeepReading(const TForm1& f) {
    app::ProcessMessages();
    return !Closing && RunState != 2 && f.zqSearchFiles1->State() != zq::ssPauseRequested;
}

// A file that cannot be read is no hit and does not end the walk.
void AfterReading(TForm1& f, const std::string& FileName, const search::TContentResult& Result,
                  bool CannotRead) {
    if (CannotRead) {
        const QString message = QStringLiteral("Datei kann nicht gelesen werden: ") +
                                QString::fromUtf8(FileName) + QStringLiteral(": ") +
                                QString::fromLocal8Bit(std::strerror(Result.Error));
        f.StatusBar1->SetPanelText(0, message);
        // The next folder's name wipes the panel; its tooltip keeps the last
        // such message.
        f.StatusBar1->SetPanelNote(0, message);
        ++Unreadable;
    }
    if (Result.Outcome == search::TContentOutcome::TooComplex)
        ++TooComplex;
    app::ProcessMessages();
    app::ProcessMessages();
}

} // namespace
