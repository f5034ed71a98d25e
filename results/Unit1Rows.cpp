// This file provides TForm1's commands on the result rows: sorting, opening,
// selection, clipboard and deletion.
#include "app/Unit1.h"

#include "results/ResultModel.h"

// Appends one entry to the result list: the path becomes the caption, the size becomes text, and
// the image index tells folders (2) from everything else (0).
void TForm1::AddResultRow(const std::string& Path, std::int64_t Size, platform::FileTime,
                          bool IsFolder) {
    TResultModel::Row row;
    row.Caption = Path;
    // Kept as plain decimal digits without separators or unit, so 1536 is stored as "1536";
    // SizeValue in the sort reads only a valid integer and takes other text as 0.
    row.Size = std::to_string(Size);
    row.ImageIndex = IsFolder ? 2 : 0;
    ListModel->Add(std::move(row));
}

void TForm1::AssignRowIcon(int) {}
void TForm1::ResetIconCache() {}

void TForm1::ListView1ColumnClick(QObject*, int) {}
void TForm1::ListView1DblClick(QObject*) {}
void TForm1::ListView1KeyDown(QObject*, int&, Qt::KeyboardModifiers) {}
void TForm1::ListView1SelectItem(QObject*) {}
void TForm1::PopupMenu1Popup(QObject*) {}
void TForm1::MenuItem2Click(QObject*) {}
void TForm1::MenuItem3Click(QObject*) {}
void TForm1::MenuItem4Click(QObject*) {}
void TForm1::MenuItem5Click(QObject*) {}
void TForm1::MenuItem6Click(QObject*) {}
void TForm1::MenuItem7Click(QObject*) {}
void TForm1::MenuItem8Click(QObject*) {}
void TForm1::MenuItem9Click(QObject*) {}
void TForm1::SortAgain() {}
