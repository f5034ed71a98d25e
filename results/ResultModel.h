// SPDX-License-Identifier: GPL-3.0-or-later
// TResultModel: the rows behind ListView1, as the views see them. The rows
// themselves lie in a results::TRowStore; the model tells the views of them
// and of their changes, moves selections and watched rows along, and sends
// rows appended during a walk in the batches results::TBatchPolicy decides.
#pragma once

#include "results/BatchPolicy.h"
#include "results/RowStore.h"

#include <QAbstractTableModel>
#include <cstdint>
#include <string_view>
#include <vector>

class QTimer;

namespace results {

class TDateFormat;
class TImageList;

class TResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using RowView = results::TRowStore::RowView;
    using Row = results::TRowStore::Row;

    explicit TResultModel(QObject* parent = nullptr);
    ~TResultModel() override;

    void SetImageList(const TImageList* images) { Images = images; }

    int rowCount(const QModelIndex& parent = {}) const override;
    /// The table's own bounds test: a view laying out a million rows asks
    /// for each of them.
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    /// Rows dragged out of the list are their files, as on the clipboard.
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

    /// Every row, those the views have not been told of yet included.
    int Count() const { return Rows.Count(); }
    RowView At(int i) const { return Rows.At(i); }
    /// The texts stored at a row's TextAddress (its image index left at -1).
    static RowView TextsAt(const void* address) { return results::TRowStore::TextsAt(address); }
    std::string_view Caption(int i) const { return At(i).Caption; }
    std::string_view SizeText(int i) const { return At(i).Size; }
    std::string_view DateText(int i) const { return At(i).Date; }
    int ImageIndex(int i) const { return Rows.ImageIndex(i); }
    /// Where row i's texts lie in the store: rows whose addresses are close
    /// are cheap to visit one after the other.
    const char* TextAddress(int i) const { return Rows.TextAddress(i); }

    /// The format the date keys are read with: the user's regional one
    /// unless set. Setting another reads every row's date text again.
    void SetDateFormat(results::TDateFormat& format) { Rows.SetDateFormat(format); }
    results::TDateFormat& DateFormat() const { return Rows.DateFormat(); }
    /// What row i's size text reads as (results::SizeValue).
    std::int64_t SizeKey(int i) const { return Rows.SizeKey(i); }
    /// The moment row i's date text reads as with DateFormat() (on the
    /// LocalMs scale), NoDate when it cannot be read.
    std::int64_t DateKey(int i) const { return Rows.DateKey(i); }
    static constexpr std::int64_t NoDate = results::TRowStore::NoDate;

    /// Scratch memory for sorting and reordering the rows, lent out and
    /// given back. It is kept for KeepScratchMs after its last use: fresh
    /// memory for a million rows costs thousands of page faults, more than
    /// the sort itself. Its contents are whatever the last user left.
    std::vector<std::uint64_t> TakeWords(std::size_t n) const { return Rows.TakeWords(n); }
    void GiveBack(std::vector<std::uint64_t>&& words) const;
    std::vector<std::uint32_t> TakeRows(std::size_t n) const { return Rows.TakeRows(n); }
    void GiveBack(std::vector<std::uint32_t>&& rows) const;
    static constexpr int KeepScratchMs = 20000;
    /// Frees the scratch memory at once, and the text blocks that emptying
    /// the list left for the next rows to reuse.
    void ReleaseScratch() const;

    /// Appends a row at the end and returns its index. The views learn of it
    /// with the next batch (Flush).
    int Add(std::string_view Caption, std::string_view Size, std::string_view Date,
            int ImageIndex = -1);
    int Add(const Row& row) { return Add(row.Caption, row.Size, row.Date, row.ImageIndex); }
    void SetImageIndex(int i, int image);
    /// Removes every row in one reset.
    void Clear();
    /// Room for rows more rows, taken at once: a list that grows by a known
    /// count copies and touches its fixed fields once instead of at every
    /// doubling.
    void Reserve(std::size_t rows) { Rows.Reserve(rows); }
    /// Removes count rows from first on.
    void RemoveRows(int first, int count);
    /// Puts the rows [0, Order.size()) into a new order: new row r is old row
    /// Order[r]; later rows stay. Selections and current rows move with them.
    void Permute(const std::vector<std::uint32_t>& Order);

    /// Tells the views of the rows appended since the last batch. Runs by
    /// itself when results::TBatchPolicy says: with the next pass of the
    /// event loop, or at the latest after MaxBatchDelayMs.
    void Flush();
    static constexpr int MaxBatchDelayMs = results::TBatchPolicy::MaxDelayMs;
    /// Says that whoever paints the views calls FlushBatch before each paint
    /// (results::TBatchPolicy::SetFlushedBeforePaints).
    void SetFlushedBeforePaints(bool On) { Batches.SetFlushedBeforePaints(On); }
    /// What the painter calls before each paint: Flush, unless the policy
    /// has the batch wait; the timer then sends it when its wait is over.
    void FlushBatch();
    /// The least time between two batches of appended rows
    /// (results::TBatchPolicy::SetSpacing). Flush itself never waits.
    void SetBatchSpacing(std::int64_t Ms) { Batches.SetSpacing(Ms); }
    /// The spacing from the time the views' last layout of every row took
    /// (results::TBatchPolicy::SetLayoutMs).
    void SetLayoutMs(std::int64_t Ms) { Batches.SetLayoutMs(Ms); }
    /// Rows the views know of.
    int Announced() const { return FAnnounced; }
    /// Changes whenever rows are removed or reordered (not when appended).
    std::uint64_t Generation() const { return FGeneration; }
    /// Bytes held by the row store.
    std::size_t MemoryBytes() const { return Rows.MemoryBytes(); }
    /// Bytes of the texts of the rows there are (a little more, in truth).
    std::size_t TextBytes() const { return Rows.TextBytes(); }

    /// Follows one row through reorders and removals while it is alive; its
    /// row becomes -1 when that row is removed.
    class TRowWatch {
    public:
        TRowWatch(TResultModel& model, int row);
        ~TRowWatch();
        TRowWatch(const TRowWatch&) = delete;
        TRowWatch& operator=(const TRowWatch&) = delete;
        int Row() const { return FRow; }

    private:
        friend class TResultModel;
        TResultModel& Model;
        int FRow;
    };

private:
    void KeepScratch() const;
    void ScheduleFlush();
    void Carry(results::TBatchPolicy::TAnswer answer);

    results::TRowStore Rows;
    results::TBatchPolicy Batches;
    int FAnnounced = 0;
    bool FlushPosted = false;
    QTimer* BatchTimer = nullptr;
    QTimer* ScratchTimer = nullptr;
    std::uint64_t FGeneration = 0;
    std::vector<TRowWatch*> Watches;
    const TImageList* Images = nullptr;
};

} // namespace results
