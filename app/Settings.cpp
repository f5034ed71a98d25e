// SPDX-License-Identifier: GPL-3.0-or-later
// This file provides TForm1's settings file: the window's geometry, the
// layout of the splitter and the list, the last criteria and the dialogs'
// folders, restored at start-up and stored at close.
#include "app/Unit1.h"

#include "app/BuiltinImages.h"
#include "platform/Paths.h"
#include "results/ImageList.h"
#include "saved/Criteria.h"
#include "saved/KeyValueFile.h"
#include "saved/KeyValueWriter.h"
#include "saved/ValueText.h"
#include "widgets/PreviewPane.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QSpinBox>
#include <QSplitter>
#include <QTreeView>
#include <stdexcept>

using namespace Unit1;

namespace {

// Defaults for keys that are missing or do not parse in an existing file.
constexpr int DefaultTop = 134;
constexpr int DefaultLeft = 581;
constexpr int DefaultWidth = 1047;
constexpr int DefaultHeight = 699;
constexpr int DefaultSplitter = 592;
constexpr int DefaultColumns[3] = {300, 100, 150};
constexpr int DefaultPreviewContext = 2;
// Columns wider than this are as good as lost.
constexpr int MaxColumnWidth = 10000;

/// A place beyond the largest size a window can have is as far off as any
/// other; the screen fit at start-up brings the window back.
int BoundedPlace(int v) {
    return std::clamp(v, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

int IntOr(const saved::TKeyValueFile& file, std::string_view key, int fallback) {
    const std::optional<std::int64_t> v = saved::ParseInt(file.Value(key));
    if (!v || *v < INT32_MIN || *v > INT32_MAX)
        return fallback;
    return static_cast<int>(*v);
}

/// The folder part of a file name, up to and including its last "/".
QString FolderOf(const QString& fileName) {
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : fileName.left(slash + 1);
}

/// The file to restore from: the settings file, or, until one is written,
/// the one earlier versions kept in the documents folder, which is left as
/// it is. Empty when there is neither.
QString SettingsSource() {
    if (SettingsFile.isEmpty())
        return {};
    if (QFileInfo::exists(SettingsFile))
        return SettingsFile;
    const QString documents = platform::DocumentsFolder();
    if (documents.isEmpty())
        return {};
    const QString older = documents + QLatin1Char('/') + QFileInfo(SettingsFile).fileName();
    return QFileInfo::exists(older) ? older : QString();
}

} // namespace

void TForm1::RestoreSettings() {
    const QString source = SettingsSource();
    if (source.isEmpty())
        return;
    saved::TKeyValueFile file;
    std::string reason;
    const std::string path = QFile::encodeName(source).toStdString();
    if (!file.Load(path, &reason))
        throw std::runtime_error(saved::CannotOpenMessage(path, reason));
    // No setting holds a NUL: such a file is damaged, and nothing in it is
    // trusted.
    if (file.Content().find('\0') != std::string_view::npos)
        throw std::runtime_error("Einstellungsdatei \"" + path +
                                 "\" ist beschädigt und wurde nicht gelesen");

    // The window is fitted into the screen once it is created; here it only
    // gets a size at which every control has its place.
    const QSize size(IntOr(file, "Width", DefaultWidth), IntOr(file, "Height", DefaultHeight));
    resize(size.expandedTo(LeastUsableSize()));
    move(BoundedPlace(IntOr(file, "Left", DefaultLeft)),
         BoundedPlace(IntOr(file, "Top", DefaultTop)));
    LayoutBars();

    const saved::TReadCriteria read = saved::ReadCriteria(file);
    SelectDirectoryDialog1.InitialDir = read.Lastdir;
    // Both panes keep at least their least widths.
    const int handle = PairSplitter1->handleWidth();
    const int leastLeft = PairSplitterSide1->minimumWidth();
    const int mostLeft = std::max(leastLeft, width() - handle - PairSplitterSide2->minimumWidth());
    const int splitter = std::clamp(IntOr(file, "splpos", DefaultSplitter), leastLeft, mostLeft);
    PairSplitter1->setSizes({splitter, std::max(1, width() - splitter - handle)});

    const char* const columnKeys[3] = {"col1", "col2", "col3"};
    for (int c = 0; c < 3; ++c) {
        int w = IntOr(file, columnKeys[c], DefaultColumns[c]);
        if (w < 0)
            w = DefaultColumns[c];
        // A column no narrower than a drag of its edge can make it.
        ListView1->setColumnWidth(
            c, std::clamp(w, ListView1->header()->minimumSectionSize(), MaxColumnWidth));
    }
    OpenDialog1.InitialDir = read.OpenDir;
    SaveDialog1.InitialDir = saved::ToQString(file.Value("SaveDir"));

    // A file of a version without the preview shows it.
    PreviewPane1->ContextBox()->setValue(
        std::clamp(IntOr(file, "prevctx", DefaultPreviewContext), 0, 10));
    const bool preview = !file.Has("Preview") || saved::ParseBool(file.Value("Preview"));
    // Without a place of its own the pane takes its share of this height.
    PreviewListHeight = PairSplitter1->height() * 3 / 5;
    ShowPreviewPane(preview);
    if (file.Has("prevpos")) {
        PreviewListHeight = IntOr(file, "prevpos", PreviewListHeight);
        if (preview)
            PlacePreviewSplitter(PreviewListHeight);
    }

    MenuItem8->setChecked(read.Namesort);
    NameSort = MenuItem8->isChecked();
    MenuItem8->setIcon(NameSort ? ImageList2->Icon(images::SortCheckedPicture) : QIcon());

    ShowCriteria(*this, read.Resolve(CriteriaOfControls(*this), QDate::currentDate()));
}

void TForm1::StoreSettings() {
    if (SettingsFolder.isEmpty())
        return;
    saved::TKeyValueWriter w;
    w.Int("Top", y());
    w.Int("Left", x());
    w.Int("Width", width());
    w.Int("Height", height());
    w.Line("Lastdir", Edit1->text());
    const saved::TCriteria criteria = CriteriaOfControls(*this);
    saved::WriteCriteria(w, criteria, saved::TCriteriaKeys::Folder);
    w.Int("splpos", PairSplitter1->sizes().value(0, DefaultSplitter));
    saved::WriteCriteria(w, criteria, saved::TCriteriaKeys::Dates);
    w.Int("col1", ListView1->columnWidth(0));
    w.Int("col2", ListView1->columnWidth(1));
    w.Int("col3", ListView1->columnWidth(2));
    w.Line("OpenDir", OpenDialog1.FileName.isEmpty() ? OpenDialog1.InitialDir
                                                     : FolderOf(OpenDialog1.FileName));
    w.Line("SaveDir", SaveDialog1.FileName.isEmpty() ? SaveDialog1.InitialDir
                                                     : FolderOf(SaveDialog1.FileName));
    saved::WriteCriteria(w, criteria, saved::TCriteriaKeys::Text);
    w.Bool("Namesort", MenuItem8->isChecked());
    w.Bool("Preview", MenuItem10->isChecked());
    // While the pane is hidden the list takes its room; the place it had stays.
    w.Int("prevpos",
          PreviewPane1->isVisibleTo(this) ? PreviewSplitter1->sizes().value(0) : PreviewListHeight);
    w.Int("prevctx", PreviewPane1->ContextBox()->value());
    saved::WriteCriteria(w, criteria, saved::TCriteriaKeys::Masks);

    std::string reason;
    const std::string path = QFile::encodeName(SettingsFile).toStdString();
    // The commit reports a folder that could not be made.
    platform::MakeFolder(SettingsFolder);
    if (!w.Commit(path, &reason))
        CatchErr(this, std::runtime_error(saved::CannotSaveMessage(path, reason)));
}
