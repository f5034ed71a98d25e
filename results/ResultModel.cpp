#include "results/ResultModel.h"

#include "platform/Clock.h"
#include "results/Clipboard.h"
#include "results/ImageList.h"
#include "results/PathRule.h"
#include "results/RowText.h"
#include "results/Sort.h"

#include <QIcon>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <type_traits>

namespace {

const char* const Captions[] = {"Dateiname", "Größe", "Datum"};

// A batch goes to the views with the next event-loop pass while the list has
// fewer rows than this, or once it adds an eighth to what they know.
constexpr int ShortList = 20000;
constexpr int BatchFraction = 8;
// With flushes before paints: the rows that go out at once, more than a
// screen shows.
constexpr int ScreenfulRows = 1000;

// Texts are stored in blocks of this size, each on a huge page where the
// system offers them: a first touch of fresh memory costs a page fault per
// 4 KiB otherwise, more than the rest of adding a row. A row larger than a
// block gets a block of its own.
constexpr std::size_t BlockSize = std::size_t{2} << 20;

std::size_t VarintSize(std::size_t v) {
    std::size_t n = 1;
    while (v >= 0x80) {
        v >>= 7;
        ++n;
    }
    return n;
}

char* PutVarint(char* p, std::size_t v) {
    while (v >= 0x80) {
        *p++ = static_cast<char>((v & 0x7f) | 0x80);
        v >>= 7;
    }
    *p++ = static_cast<char>(v);
    return p;
}

const char* GetVarint(const char* p, std::size_t& v) {
    v = 0;
    int shift = 0;
    for (;;) {
        const auto byte = static_cast<unsigned char>(*p++);
        v |= static_cast<std::size_t>(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return p;
        shift += 7;
    }
}

/// The three texts of a stored row and the bytes the row takes.
struct Decoded {
    std::string_view Caption, Size, Date;
    std::size_t Bytes;
};

Decoded Decode(const char* start) {
    std::size_t c = 0, s = 0, d = 0;
    const char* p = GetVarint(start, c);
    p = GetVarint(p, s);
    p = GetVarint(p, d);
    Decoded out{{p + s + d, c}, {p, s}, {p + s, d}, 0};
    out.Bytes = static_cast<std::size_t>(p - start) + c + s + d;
    return out;
}

QString Text(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

/// Spare scratch vectors kept of each kind: a sort and the reorder after it
/// use two at a time.
constexpr std::size_t MaxSpares = 2;

template <typename T> std::vector<T> TakeSpare(std::vector<std::vector<T>>& spares, std::size_t n) {
    std::vector<T> taken;
    if (!spares.empty()) {
        taken = std::move(spares.back());
        spares.pop_back();
    }
    taken.resize(n);
    return taken;
}

template <typename T> void KeepSpare(std::vector<std::vector<T>>& spares, std::vector<T>&& given) {
    if (given.capacity() > 0 && spares.size() < MaxSpares)
        spares.push_back(std::move(given));
}

template <typename T> void Widen(std::uint64_t& to, const T& from) {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= sizeof(std::uint64_t));
    to = 0;
    std::memcpy(&to, &from, sizeof(T));
}

template <typename T> void Narrow(T& to, const std::uint64_t& from) {
    std::memcpy(&to, &from, sizeof(T));
}

/// Puts the first order.size() entries of two columns into order (entry r
/// becomes old entry order[r]), gathering both in one pass so that their
/// cache misses overlap.
template <typename A, typename B>
void Reorder(std::vector<A>& a, std::vector<B>& b, const std::vector<std::uint32_t>& order,
             std::vector<std::uint64_t>& scratchA, std::vector<std::uint64_t>& scratchB) {
    const std::size_t n = order.size();
    for (std::size_t r = 0; r < n; ++r) {
        const std::uint32_t from = order[r];
        Widen(scratchA[r], a[from]);
        Widen(scratchB[r], b[from]);
    }
    for (std::size_t r = 0; r < n; ++r) {
        Narrow(a[r], scratchA[r]);
        Narrow(b[r], scratchB[r]);
    }
}

} // namespace

TResultModel::TResultModel(QObject* parent)
    : QAbstractTableModel(parent), Dates(&results::TDateFormat::Regional()) {
    BatchTimer = new QTimer(this);
    BatchTimer->setSingleShot(true);
    connect(BatchTimer, &QTimer::timeout, this, &TResultModel::FlushBatch);
    ScratchTimer = new QTimer(this);
    ScratchTimer->setSingleShot(true);
    ScratchTimer->setInterval(KeepScratchMs);
    connect(ScratchTimer, &QTimer::timeout, this, &TResultModel::ReleaseScratch);
}

TResultModel::~TResultModel() {
    for (RowWatch* watch : Watches)
        watch->FRow = -1;
}

int TResultModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FAnnounced;
}

QModelIndex TResultModel::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || row >= FAnnounced || column < 0 || column >= 3)
        return {};
    return createIndex(row, column);
}

int TResultModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

TResultModel::RowView TResultModel::at(int i) const {
    const Decoded d = Decode(Texts[static_cast<std::size_t>(i)]);
    return {d.Caption, d.Size, d.Date, ImageIndexes[static_cast<std::size_t>(i)]};
}

TResultModel::RowView TResultModel::TextsAt(const void* address) {
    const Decoded d = Decode(static_cast<const char*>(address));
    return {d.Caption, d.Size, d.Date, -1};
}

QVariant TResultModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= FAnnounced)
        return {};
    switch (role) {
    case Qt::DisplayRole: {
        // Names that are not valid UTF-8 show replacement characters; the
        // stored bytes still name the file.
        const RowView row = at(index.row());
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

const char* TResultModel::Store(std::size_t bytes) {
    if (bytes > BlockSize) {
        // Kept apart; the current block stays in use for the next rows.
        LargeBlocks.push_back(platform::AllocateLarge(bytes, false));
        BlockBytes += bytes;
        return LargeBlocks.back().get();
    }
    if (bytes > FreeLeft) {
        if (SpareBlocks.empty()) {
            Blocks.push_back(platform::AllocateLarge(BlockSize, true));
        } else {
            Blocks.push_back(std::move(SpareBlocks.back()));
            SpareBlocks.pop_back();
        }
        BlockBytes += BlockSize;
        Free = Blocks.back().get();
        FreeLeft = BlockSize;
    }
    char* p = Free;
    Free += bytes;
    FreeLeft -= bytes;
    return p;
}

int TResultModel::Add(std::string_view Caption, std::string_view Size, std::string_view Date,
                      int ImageIndex) {
    const std::size_t bytes = VarintSize(Caption.size()) + VarintSize(Size.size()) +
                              VarintSize(Date.size()) + Caption.size() + Size.size() + Date.size();
    char* start = const_cast<char*>(Store(bytes));
    char* p = PutVarint(start, Caption.size());
    p = PutVarint(p, Size.size());
    p = PutVarint(p, Date.size());
    // Size and date before the path: the sort keys share the first cache
    // line with the lengths.
    for (std::string_view s : {Size, Date, Caption}) {
        if (!s.empty())
            std::memcpy(p, s.data(), s.size());
        p += s.size();
    }
    StoredBytes += bytes;
    Texts.push_back(start);
    ImageIndexes.push_back(ImageIndex);
    AddKeys(Size, Date);
    ScheduleFlush();
    return Count() - 1;
}

void TResultModel::AddKeys(std::string_view Size, std::string_view Date) {
    SizeKeys.push_back(results::SizeValue(Size));
    DateKeys.push_back(Dates->Parse(Date).value_or(NoDate));
}

void TResultModel::SetDateFormat(results::TDateFormat& format) {
    Dates = &format;
    for (std::size_t i = 0; i < Texts.size(); ++i)
        DateKeys[i] = Dates->Parse(Decode(Texts[i]).Date).value_or(NoDate);
}

std::vector<std::uint64_t> TResultModel::TakeWords(std::size_t n) const {
    return TakeSpare(SpareWords, n);
}

void TResultModel::GiveBack(std::vector<std::uint64_t>&& words) const {
    KeepSpare(SpareWords, std::move(words));
    KeepScratch();
}

std::vector<std::uint32_t> TResultModel::TakeRows(std::size_t n) const {
    return TakeSpare(SpareRows, n);
}

void TResultModel::GiveBack(std::vector<std::uint32_t>&& rows) const {
    KeepSpare(SpareRows, std::move(rows));
    KeepScratch();
}

void TResultModel::KeepScratch() const {
    ScratchTimer->start();
}

void TResultModel::ReleaseScratch() const {
    ScratchTimer->stop();
    SpareWords.clear();
    SpareRows.clear();
    SpareBlocks.clear();
}

void TResultModel::ScheduleFlush() {
    if (FlushPosted)
        return;
    const int pending = Count() - FAnnounced;
    // A view lays out every row it knows for each batch: a long list gets
    // its batches less often, so appending stays linear.
    const bool now = FlushedBeforePaints
                         ? FAnnounced < ScreenfulRows
                         : FAnnounced < ShortList || pending >= FAnnounced / BatchFraction;
    if (now) {
        FlushPosted = true;
        BatchTimer->stop();
        QMetaObject::invokeMethod(this, &TResultModel::Flush, Qt::QueuedConnection);
    } else if (!BatchTimer->isActive()) {
        BatchTimer->start(MaxBatchDelayMs);
    }
}

void TResultModel::FlushBatch() {
    // A spacing shorter than the paints' or the timer's makes no difference.
    if (FlushedBeforePaints && BatchSpacingMs > MaxBatchDelayMs && FAnnounced >= ScreenfulRows &&
        FAnnounced < Count()) {
        const std::int64_t wait =
            LastBatchMs + BatchSpacingMs - platform::Clock::instance().monotonicMs();
        if (wait > 0) {
            if (!BatchTimer->isActive())
                BatchTimer->start(static_cast<int>(std::min<std::int64_t>(wait, INT32_MAX)));
            return;
        }
    }
    Flush();
}

void TResultModel::Flush() {
    FlushPosted = false;
    BatchTimer->stop();
    if (FAnnounced >= Count())
        return;
    LastBatchMs = platform::Clock::instance().monotonicMs();
    beginInsertRows({}, FAnnounced, Count() - 1);
    FAnnounced = Count();
    endInsertRows();
}

void TResultModel::SetImageIndex(int i, int image) {
    if (i < 0 || i >= Count())
        return;
    ImageIndexes[static_cast<std::size_t>(i)] = image;
    if (i >= FAnnounced)
        return;
    const QModelIndex cell = index(i, 0);
    Q_EMIT dataChanged(cell, cell, {Qt::DecorationRole});
}

void TResultModel::ReleaseText() {
    Texts.clear();
    Texts.shrink_to_fit();
    ImageIndexes.clear();
    ImageIndexes.shrink_to_fit();
    SizeKeys.clear();
    SizeKeys.shrink_to_fit();
    DateKeys.clear();
    DateKeys.shrink_to_fit();
    ReleaseScratch();
    SpareBlocks = std::move(Blocks);
    Blocks.clear();
    LargeBlocks.clear();
    KeepScratch();
    Free = nullptr;
    FreeLeft = 0;
    StoredBytes = RemovedBytes = BlockBytes = 0;
}

void TResultModel::Clear() {
    beginResetModel();
    BatchTimer->stop();
    ReleaseText();
    FAnnounced = 0;
    ++FGeneration;
    for (RowWatch* watch : Watches)
        watch->FRow = -1;
    endResetModel();
}

void TResultModel::Reserve(std::size_t rows) {
    const std::size_t n = Texts.size() + rows;
    Texts.reserve(n);
    ImageIndexes.reserve(n);
    SizeKeys.reserve(n);
    DateKeys.reserve(n);
}

void TResultModel::RemoveRows(int first, int count) {
    if (first < 0 || count <= 0 || first + count > Count())
        return;
    Flush();
    beginRemoveRows({}, first, first + count - 1);
    for (int i = first; i < first + count; ++i)
        RemovedBytes += Decode(Texts[static_cast<std::size_t>(i)]).Bytes;
    Texts.erase(Texts.begin() + first, Texts.begin() + first + count);
    ImageIndexes.erase(ImageIndexes.begin() + first, ImageIndexes.begin() + first + count);
    SizeKeys.erase(SizeKeys.begin() + first, SizeKeys.begin() + first + count);
    DateKeys.erase(DateKeys.begin() + first, DateKeys.begin() + first + count);
    FAnnounced = Count();
    ++FGeneration;
    for (RowWatch* watch : Watches) {
        if (watch->FRow >= first + count)
            watch->FRow -= count;
        else if (watch->FRow >= first)
            watch->FRow = -1;
    }
    endRemoveRows();
    if (RemovedBytes > 8 * BlockSize && RemovedBytes > StoredBytes / 2)
        Compact();
}

void TResultModel::Compact() {
    std::vector<platform::LargeBuffer> old = std::move(Blocks);
    std::vector<platform::LargeBuffer> oldLarge = std::move(LargeBlocks);
    Blocks.clear();
    LargeBlocks.clear();
    Free = nullptr;
    FreeLeft = 0;
    StoredBytes = RemovedBytes = BlockBytes = 0;
    for (const char*& text : Texts) {
        const std::size_t bytes = Decode(text).Bytes;
        char* copy = const_cast<char*>(Store(bytes));
        std::memcpy(copy, text, bytes);
        StoredBytes += bytes;
        text = copy;
    }
}

void TResultModel::Permute(const std::vector<std::uint32_t>& Order) {
    const std::size_t n = Order.size();
    if (n < 2 || n > Texts.size())
        return;
    Flush();
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);

    std::vector<std::uint32_t> newRow = TakeRows(n);
    for (std::size_t r = 0; r < n; ++r)
        newRow[Order[r]] = static_cast<std::uint32_t>(r);
    {
        std::vector<std::uint64_t> a = TakeWords(n);
        std::vector<std::uint64_t> b = TakeWords(n);
        Reorder(Texts, SizeKeys, Order, a, b);
        Reorder(DateKeys, ImageIndexes, Order, a, b);
        GiveBack(std::move(a));
        GiveBack(std::move(b));
    }

    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& old : from) {
        const auto row = static_cast<std::size_t>(old.row());
        to.append(index(row < n ? static_cast<int>(newRow[row]) : old.row(), old.column()));
    }
    changePersistentIndexList(from, to);
    for (RowWatch* watch : Watches)
        if (watch->FRow >= 0 && static_cast<std::size_t>(watch->FRow) < n)
            watch->FRow = static_cast<int>(newRow[static_cast<std::size_t>(watch->FRow)]);
    GiveBack(std::move(newRow));
    ++FGeneration;
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

std::size_t TResultModel::MemoryBytes() const {
    return BlockBytes + Texts.capacity() * sizeof(const char*) +
           ImageIndexes.capacity() * sizeof(std::int32_t) +
           (SizeKeys.capacity() + DateKeys.capacity()) * sizeof(std::int64_t);
}

TResultModel::RowWatch::RowWatch(TResultModel& model, int row) : Model(model), FRow(row) {
    Model.Watches.push_back(this);
}

TResultModel::RowWatch::~RowWatch() {
    auto& w = Model.Watches;
    w.erase(std::remove(w.begin(), w.end(), this), w.end());
}
