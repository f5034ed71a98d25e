// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/ResultModel.h"

#include "platform/Clock.h"
#include "results/Clipboard.h"
#include "results/ImageList.h"
#include "results/PathRule.h"

#include <QIcon>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>

namespace results {

namespace {

// Presents the stored rows to Qt views as a table of three columns. Rows can hold more than the
// views have been told of: FAnnounced is the number announced, Count() the number stored. Add
// appends and lets the batch policy choose when to announce; Flush then closes the gap with a
// single insertion. RemoveRows and Permute flush first, so that their signals speak of rows the
// views know, and afterwards bring the row watches up to date.
const char* const Captions[] = {"Dateiname", "Größe", "Datum"};

QString Text(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

TResultModel::TResultModel(QObject* parent) : QAbstractTableModel(parent) {
    BatchTimer = new QTimer(this);
    BatchTimer->setSingleShot(true);
    connect(BatchTimer, &QTimer::timeout, this, &TResultModel::FlushBatch);
    ScratchTimer = new QTimer(this);
    ScratchTimer->setSingleShot(true);
    ScratchTimer->setInterval(KeepScratchMs);
    connect(ScratchTimer, &QTimer::timeout, this, &TResultModel::ReleaseScratch);
}

TResultModel::~TResultModel() {
    for (TRowWatch* watch : Watches)
        watch->FRow = -1;
}

int TResultModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FAnnounced;
}

QModelIndex TResultModel::index(int row, int column, const QModelIndex& parent) const {
    // Rows between FAnnounced and Count() get no index, since Qt has not been told of them.
    if (parent.isValid() || row < 0 || row >= FAnnounced || column < 0 || column >= 3)
        return {};
    return createIndex(row, column);
}

int TResultModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

QVariant TResultModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= FAnnounced)
        return {};
    switch (role) {
    case Qt::DisplayRole: {
        // Names that are not valid UTF-8 show replacement characters; the
        // stored bytes still name the file.
        const RowView row = At(index.row());
        switch (index.column()) {
        case 0:
            return Text(row.Caption);
        case 1:
            return Text(row.Size);
        case 2:
            return Text(row.Date);
        }
        return {};
    }
    case Qt::DecorationRole:
        if (index.column() == 0 && Images)
            return Images->Icon(ImageIndex(index.row()));
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == 0)
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

QVariant TResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section > 2)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromUtf8(Captions[section]);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(section == 0 ? Qt::AlignLeft | Qt::AlignVCenter
                                                : Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags TResultModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled |
           Qt::ItemNeverHasChildren;
}

QStringList TResultModel::mimeTypes() const {
    return results::FileListFormats();
}

QMimeData* TResultModel::mimeData(const QModelIndexList& indexes) const {
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(indexes.size()));
    for (const QModelIndex& i : indexes)
        if (i.isValid() && i.row() < Count())
            rows.push_back(i.row());
    // Each row once, in list order, whatever order the rows were selected in.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::vector<std::string> paths;
    paths.reserve(rows.size());
    // A file manager may move what is dropped: a row it must not act on is
    // left out.
    for (int row : rows)
        if (results::IsPlainAbsolutePath(Caption(row)))
            paths.emplace_back(Caption(row));
    return results::FileListData(paths);
}

int TResultModel::Add(std::string_view Caption, std::string_view Size, std::string_view Date,
                      int ImageIndex) {
    // The returned row counts stored rows, so it can lie beyond what rowCount gives until the next
    // Flush.
    const int row = Rows.Add(Caption, Size, Date, ImageIndex);
    ScheduleFlush();
    return row;
}

void TResultModel::GiveBack(std::vector<std::uint64_t>&& words) const {
    Rows.GiveBack(std::move(words));
    KeepScratch();
}

void TResultModel::GiveBack(std::vector<std::uint32_t>&& rows) const {
    Rows.GiveBack(std::move(rows));
    KeepScratch();
}

void TResultModel::KeepScratch() const {
    // Starting a running timer begins its interval anew, so the buffers are released KeepScratchMs
    // after the last call, not the first.
    ScratchTimer->start();
}

void TResultModel::ReleaseScratch() const {
    ScratchTimer->stop();
    Rows.ReleaseScratch();
}

void TResultModel::ScheduleFlush() {
    // The queued Flush announces whatever has been added by the time it runs, so the policy need
    // not be asked again.
    if (FlushPosted)
        return;
    Carry(Batches.Appended(Count(), FAnnounced));
}

void TResultModel::FlushBatch() {
    Carry(Batches.Due(Count(), FAnnounced, platform::TClock::Instance()));
}

void TResultModel::Carry(results::TBatchPolicy::TAnswer answer) {
    switch (answer.Kind) {
    case results::TBatchPolicy::TAnswer::SendNow:
        Flush();
        return;
    case results::TBatchPolicy::TAnswer::NextPass:
        FlushPosted = true;
        BatchTimer->stop();
        // Queued, so that the insertion is signalled from the event loop and not from within the
        // caller. FlushPosted stays set until Flush runs.
        QMetaObject::invokeMethod(this, &TResultModel::Flush, Qt::QueuedConnection);
        return;
    case results::TBatchPolicy::TAnswer::Wait:
        // A running timer keeps its deadline; restarting it on each Add would let a steady stream
        // of rows put off the announcement again and again. The wait is capped because QTimer
        // takes an int.
        if (!BatchTimer->isActive())
            BatchTimer->start(static_cast<int>(std::min<std::int64_t>(answer.WaitMs, INT32_MAX)));
        return;
    }
}

void TResultModel::Flush() {
    // A direct call can overtake a queued one. The queued call then announces only rows added
    // since, or returns below.
    FlushPosted = false;
    BatchTimer->stop();
    if (FAnnounced >= Count())
        return;
    Batches.Sent(platform::TClock::Instance().MonotonicMs());
    // With 100 rows announced and 250 stored, this inserts rows 100 to 249. FAnnounced changes
    // between the two calls because Qt expects rowCount to grow there.
    beginInsertRows({}, FAnnounced, Count() - 1);
    FAnnounced = Count();
    endInsertRows();
}

void TResultModel::SetImageIndex(int i, int image) {
    if (i < 0 || i >= Count())
        return;
    Rows.SetImageIndex(i, image);
    // A row not yet announced needs no signal: the views read its image once they learn of it.
    if (i >= FAnnounced)
        return;
    const QModelIndex cell = index(i, 0);
    Q_EMIT dataChanged(cell, cell, {Qt::DecorationRole});
}

void TResultModel::Clear() {
    beginResetModel();
    BatchTimer->stop();
    Rows.Clear();
    // The emptied list's blocks are kept for the next rows for a while.
    KeepScratch();
    FAnnounced = 0;
    // Raised here, in RemoveRows and in Permute, where an existing row number can come to mean
    // another row or none; appending leaves it alone.
    ++FGeneration;
    for (TRowWatch* watch : Watches)
        watch->FRow = -1;
    endResetModel();
}

void TResultModel::RemoveRows(int first, int count) {
    if (first < 0 || count <= 0 || first + count > Count())
        return;
    // Makes FAnnounced equal to Count(), so the removed range lies wholly within the rows the
    // views know.
    Flush();
    beginRemoveRows({}, first, first + count - 1);
    Rows.RemoveRows(first, count);
    FAnnounced = Count();
    ++FGeneration;
    for (TRowWatch* watch : Watches) {
        // Removing rows 3 and 4 moves a watch on row 7 to 5, sets one on row 4 to -1 and leaves
        // one on row 2 alone.
        if (watch->FRow >= first + count)
            watch->FRow -= count;
        else if (watch->FRow >= first)
            watch->FRow = -1;
    }
    endRemoveRows();
}

void TResultModel::Permute(const std::vector<std::uint32_t>& Order) {
    const std::size_t n = Order.size();
    // Order may cover just the first n rows; the rows after them keep their places.
    if (n < 2 || n > static_cast<std::size_t>(Count()))
        return;
    Flush();
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);

    // Order[r] is the old row that ends up at r, and newRow is the inverse: Order {2, 0, 1} gives
    // newRow {1, 2, 0}. Order must hold each number from 0 to n - 1 once, as its values index
    // newRow.
    std::vector<std::uint32_t> newRow = TakeRows(n);
    for (std::size_t r = 0; r < n; ++r)
        newRow[Order[r]] = static_cast<std::uint32_t>(r);
    Rows.Permute(Order);

    // Read only after layoutAboutToBeChanged, as views may create persistent indexes in answer to
    // it. Translating them lets selection and current row follow their entries.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& old : from) {
        const auto row = static_cast<std::size_t>(old.row());
        to.append(index(row < n ? static_cast<int>(newRow[row]) : old.row(), old.column()));
    }
    changePersistentIndexList(from, to);
    for (TRowWatch* watch : Watches)
        if (watch->FRow >= 0 && static_cast<std::size_t>(watch->FRow) < n)
            watch->FRow = static_cast<int>(newRow[static_cast<std::size_t>(watch->FRow)]);
    // The buffer goes back only now, when indexes and watches have both been translated with it.
    GiveBack(std::move(newRow));
    ++FGeneration;
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

TResultModel::TRowWatch::TRowWatch(TResultModel& model, int row) : Model(model), FRow(row) {
    // The model keeps this address and writes FRow through it, so a watch must stay at its place
    // in memory until its destructor takes it off the list.
    Model.Watches.push_back(this);
}

TResultModel::TRowWatch::~TRowWatch() {
    auto& w = Model.Watches;
    w.erase(std::remove(w.begin(), w.end(), this), w.end());
}

} // namespace results
