// This file provides TForm1's search criteria: the folder and file handlers of
// the walk, which decide about every entry and list the hits, and the content
// test.
#include "app/Unit1.h"

#include "app/Pump.h"
#include "app/StatusBar.h"
#include "results/ResultModel.h"
#include "search/Criteria.h"
#include "search/FolderHandle.h"
#include "search/Unit1Search.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QProgressBar>

#include <cstring>
#include <memory>
#include <optional>

using namespace Unit1;

namespace {

/// The date criteria as the controls show them now.
search::TSearchCriteria ReadDateCriteria(const TForm1& f) {
    search::TSearchCriteria c;
    c.DateMode = f.ComboBox1->currentIndex();
    c.Date1 = f.DateTimePicker1->date();
    c.Date2 = f.DateTimePicker2->date();
    return c;
}

/// The part of a path after its last "/".
std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// The progress bar runs from 0 to its maximum again and again.
void StepProgress(QProgressBar* bar) {
    unit1search::SetProgress(bar, bar->value() < bar->maximum() ? bar->value() + 1 : 0);
}

// The folder of the entries in hand, held open so that each file costs one
// name lookup, not one per component of its path.
search::TFolderHandle WalkFolder;

// One matcher serves every file of a walk while the text and the case switch
// stay the same; a nested content test (from a pump) gets its own buffer.
std::shared_ptr<search::TContentMatcher> CachedMatcher;
bool MatcherInUse = false;

} // namespace

void unit1search::ForgetWalkFolder() { WalkFolder.Close(); }

void TForm1::zqSearchFiles1ValidateDirectory(zq::TzqCustomSearchFiles* Sender,
                                             std::string Directory, bool ValidDirectoryInclude,
                                             bool ValidDirectoryExclude, bool& Accept) {
    app::ProcessMessages();
    Accept = true;
    // Asked of the walk's open folder, so that depth beyond the system's path
    // limit does not hide a folder.
    if (!search::IsExistingSubFolder(Sender->CurrentRec()->OpenFolder(), Sender->CurrentDirectory(),
                                     Sender->CurrentFileName())) {
        Accept = false;
        return;
    }
    StatusBar1->SetPanelText(0, QString::fromUtf8(Directory));
    if (!search::FolderPassesMasks(ValidDirectoryInclude, ValidDirectoryExclude)) {
        Accept = false;
        return;
    }
    // The date filter and "Ordner anzeigen" decide about the folder's row only,
    // never about entering it.
    if (!CheckBox3->isChecked())
        return;

    const zq::TSearchRec rec = Sender->CurrentRec()->SearchRec();
    const bool datePasses = search::DatePasses(ReadDateCriteria(*this), rec.Time);
    app::ProcessMessages();
    if (!datePasses)
        return;
    AddResultRow(Sender->CurrentDirectory() + Sender->CurrentFileName(), rec.Size, rec.Time, true);
    StepProgress(ProgressBar1);
    StatusBar1->SetPanelText(2, QString::number(ListModel->Count()));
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
    const std::string name = Sender->CurrentFileName();
    const std::string folder = Sender->CurrentDirectory();
    const std::string fullName = folder + name;
    // This one state read gives the existence test, the date and the row's size.
    WalkFolder.Use(folder, Sender->CurrentRec()->OpenFolder());
    const std::optional<platform::EntryState> state = WalkFolder.StateOf(name);
    if (!search::IsExistingFile(state)) {
        Accept = false;
        return;
    }
    const bool datePasses = search::DatePasses(ReadDateCriteria(*this), state->LastWrite);
    StatusBar1->SetPanelText(1, QString::fromUtf8(BaseName(name)));
    app::ProcessMessages();
    if (stopPoint())
        return;

    // The content is read only when the name and the date pass.
    if (!search::FileNamePasses(ValidMaskInclude, ValidMaskExclude) || !datePasses)
        return;
    const QString text = Edit2->text();
    if (search::TextFilterActive(text)) {
        const bool contains = FileContainsText(fullName, text);
        if (stopPoint())
            return;
        if (!contains)
            return;
    }

    Accept = true;
    AddResultRow(fullName, state->Size, state->LastWrite, false);
    if (stopPoint())
        return;
    StepProgress(ProgressBar1);
    app::ProcessMessages();
    if (stopPoint())
        return;
    StatusBar1->SetPanelText(2, QString::number(ListModel->Count()));
}

bool TForm1::FileContainsText(const std::string& FileName, const QString& Text) {
    StatusBar1->SetPanelText(1, QStringLiteral("Lese:   ") + QString::fromUtf8(BaseName(FileName)));
    app::ProcessMessages();

    const bool caseSensitive = CheckBox2->isChecked();
    std::shared_ptr<search::TContentMatcher> matcher;
    if (!MatcherInUse && CachedMatcher && CachedMatcher->Text() == Text &&
        CachedMatcher->CaseSensitive() == caseSensitive)
        matcher = CachedMatcher;
    else
        matcher = std::make_shared<search::TContentMatcher>(Text, caseSensitive);
    const bool outer = !MatcherInUse;
    if (outer) {
        CachedMatcher = matcher;
        MatcherInUse = true;
    }
    struct Release {
        bool Outer;
        ~Release() {
            if (Outer)
                MatcherInUse = false;
        }
    } release{outer};

    // Between two chunks the window answers, and an abort or a close ends the
    // reading of even a huge file; a file not read to its end is no hit.
    const auto keepGoing = [] {
        app::ProcessMessages();
        return !Closing && RunState != 2;
    };
    const std::size_t slash = FileName.rfind('/');
    search::TContentResult result;
    if (slash != std::string::npos) {
        WalkFolder.Use(FileName.substr(0, slash + 1));
        if (WalkFolder.Fd() >= 0)
            result = matcher->SearchAt(WalkFolder.Fd(), FileName.substr(slash + 1), keepGoing);
        else
            result = matcher->Search(FileName, keepGoing);
    } else {
        result = matcher->Search(FileName, keepGoing);
    }
    // A file that cannot be read is no hit and does not end the walk.
    if (result.Outcome == search::TContentOutcome::Failed)
        StatusBar1->SetPanelText(0, QStringLiteral("Datei kann nicht gelesen werden: ") +
                                        QString::fromUtf8(FileName) + QStringLiteral(": ") +
                                        QString::fromLocal8Bit(std::strerror(result.Error)));
    app::ProcessMessages();
    app::ProcessMessages();
    return result.Found();
}
