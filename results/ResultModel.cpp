#include "results/ResultModel.h"

#include "results/ImageList.h"

namespace {
const char* const Captions[] = {"Dateiname", "Größe", "Datum"};
}

TResultModel::TResultModel(QObject* parent) : QAbstractTableModel(parent) {}

int TResultModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count();
}

int TResultModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

QVariant TResultModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= Count())
        return {};
    const Row& row = at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case 0:
            return QString::fromUtf8(row.Caption);
        case 1:
            return QString::fromUtf8(row.Size);
        case 2:
            return QString::fromUtf8(row.Date);
        }
        return {};
    case Qt::DecorationRole:
        if (index.column() == 0 && Images)
            return Images->Icon(row.ImageIndex);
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

int TResultModel::Add(Row row) {
    const int i = Count();
    beginInsertRows({}, i, i);
    Rows.push_back(std::move(row));
    endInsertRows();
    return i;
}

void TResultModel::SetImageIndex(int i, int image) {
    if (i < 0 || i >= Count())
        return;
    Rows[static_cast<std::size_t>(i)].ImageIndex = image;
    const QModelIndex cell = index(i, 0);
    Q_EMIT dataChanged(cell, cell, {Qt::DecorationRole});
}

void TResultModel::Clear() {
    beginResetModel();
    Rows.clear();
    Rows.shrink_to_fit();
    endResetModel();
}
