// TResultModel: the rows behind ListView1. A row is its three texts (path,
// size, date) and its image index, nothing else.
#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <string>
#include <vector>

class TImageList;

class TResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Row {
        std::string Caption; ///< full path, bytes as the system gave them
        std::string Size;    ///< plain decimal digits
        std::string Date;    ///< regional date and time
        int ImageIndex = -1;
    };

    explicit TResultModel(QObject* parent = nullptr);

    void setImageList(const TImageList* images) { Images = images; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    int Count() const { return static_cast<int>(Rows.size()); }
    const Row& at(int i) const { return Rows[static_cast<std::size_t>(i)]; }
    /// Appends a row and returns its index.
    int Add(Row row);
    void SetImageIndex(int i, int image);
    /// Removes every row in one reset.
    void Clear();

private:
    std::vector<Row> Rows;
    const TImageList* Images = nullptr;
};
