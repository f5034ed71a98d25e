// SPDX-License-Identifier: GPL-3.0-or-later
// The saved-search reader: the bytes of a .search file through the key index,
// the criteria, the mask lists and every row line into the row model, as the
// open command reads them; and the same bytes as a file through the two
// passes of the open command, which must give exactly what the index gives.
#include "results/ResultModel.h"
#include "saved/SearchFile.h"

#include <QCoreApplication>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Regional formats come from the environment, as in the program.
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    return 0;
}

namespace {

bool SameCriteria(const saved::TReadCriteria& a, const saved::TReadCriteria& b) {
    return a.Lastdir == b.Lastdir && a.Edit1 == b.Edit1 && a.Unterordner == b.Unterordner &&
           a.Zeit == b.Zeit && a.Zeit1 == b.Zeit1 && a.Zeit2 == b.Zeit2 && a.OpenDir == b.OpenDir &&
           a.SearchPattern == b.SearchPattern && a.CaseSens == b.CaseSens &&
           a.Showfolder == b.Showfolder && a.Namesort == b.Namesort && a.Memo == b.Memo;
}

/// Opens the bytes as a file in two passes, with a buffer size picked by the
/// input, and stops the fuzzer where anything differs from the index.
void CompareTwoPasses(const std::string& bytes, const saved::TKeyValueFile& file) {
    const int fd = ::memfd_create("search", MFD_CLOEXEC);
    if (fd < 0)
        return;
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    static constexpr std::size_t Chunks[] = {1, 2, 7, 64, 4096};
    saved::TSearchFileReader reader(Chunks[bytes.size() % std::size(Chunks)]);
    if (!reader.Open("/proc/self/fd/" + std::to_string(fd)))
        __builtin_trap();
    const std::string_view text = file.Content();
    if (reader.HasNul() != (text.find('\0') != std::string_view::npos))
        __builtin_trap();
    if (!SameCriteria(saved::ReadCriteria(reader.Keys()), saved::ReadCriteria(file)) ||
        reader.Keys().Value("ListItemCount") != file.Value("ListItemCount") ||
        reader.RowKeyCount() != saved::RowKeyCount(file))
        __builtin_trap();
    saved::TKeyValueFile::TNumbered row;
    for (const saved::TKeyValueFile::TNumbered& expected : saved::RowLines(file)) {
        if (!reader.NextRow(row) || row.Index != expected.Index || row.Value != expected.Value)
            __builtin_trap();
    }
    if (reader.NextRow(row))
        __builtin_trap();
    const bool cut = !text.empty() && text.back() != '\n' && text.back() != '\r';
    if (reader.Cut() != cut)
        __builtin_trap();
    ::close(fd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    saved::TKeyValueFile file;
    file.LoadFromBytes(std::string(reinterpret_cast<const char*>(data), size));
    const saved::TReadCriteria c = saved::ReadCriteria(file);
    volatile qsizetype sink = c.Edit1.size() + c.SearchPattern.size();
    for (const QStringList& memo : c.Memo)
        sink = sink + memo.join(QLatin1Char('\n')).size();

    results::TResultModel model;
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
    CompareTwoPasses(std::string(reinterpret_cast<const char*>(data), size), file);
    return 0;
}
