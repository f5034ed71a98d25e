// The saved-search reader: the bytes of a .search file through the key index,
// the criteria, the mask lists and every row line into the row model, as the
// open command reads them.
#include "results/ResultModel.h"
#include "saved/SearchFile.h"

#include <QCoreApplication>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Regional formats come from the environment, as in the program.
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    saved::TKeyValueFile file;
    file.LoadFromBytes(std::string(reinterpret_cast<const char*>(data), size));
    const saved::TReadCriteria c = saved::ReadCriteria(file);
    volatile qsizetype sink = c.Edit1.size() + c.SearchPattern.size();
    for (const QStringList& memo : c.Memo)
        sink = sink + memo.join(QLatin1Char('\n')).size();

    TResultModel model;
    for (const std::int64_t i : saved::RowIndices(file)) {
        const std::string_view line = saved::RowLine(file, i);
        if (line.empty())
            continue;
        const saved::TRowTexts texts = saved::SplitRowLine(line);
        const int row = model.Add(texts.Caption, texts.Size, texts.Date, -1);
        // The texts as the list shows them.
        for (int column = 0; column < 3; ++column)
            sink = sink + model.data(model.index(row, column), Qt::DisplayRole).toString().size();
    }
    (void)sink;
    return 0;
}
