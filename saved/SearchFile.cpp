#include "saved/SearchFile.h"

#include "platform/Regional.h"

#include <QLocale>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace saved {
namespace {

const char* const MemoKeys[4] = {"Memo1_", "Memo2_", "Memo3_", "Memo4_"};

std::string Bool(bool b) { return b ? "-1" : "0"; }

std::string Date(const QDate& d) {
    if (!d.isValid())
        return {};
    return platform::RegionalLocale().toString(d, platform::ShortDateFormat()).toStdString();
}

/// Count lines and keyed lines read together: the count, but never beyond
/// the highest index present.
std::int64_t BoundedCount(const TKeyValueFile& file, std::string_view countKey,
                          std::string_view prefix) {
    const std::optional<std::int64_t> n = ParseInt(file.Value(countKey));
    if (!n || *n <= 0)
        return 0;
    return std::min(*n, file.MaxIndex(prefix) + 1);
}

} // namespace

TRowTexts SplitRowLine(std::string_view line) {
    TRowTexts row;
    const std::size_t last = line.rfind('|');
    if (last == std::string_view::npos) {
        row.Caption = line;
        return row;
    }
    const std::size_t second = last == 0 ? std::string_view::npos : line.rfind('|', last - 1);
    if (second == std::string_view::npos) {
        row.Caption = line.substr(0, last);
        row.Size = line.substr(last + 1);
        return row;
    }
    row.Caption = line.substr(0, second);
    row.Size = line.substr(second + 1, last - second - 1);
    row.Date = line.substr(last + 1);
    return row;
}

TSearchFileWriter::TSearchFileWriter(const TSavedCriteria& c, std::int64_t rowCount) {
    Line("Edit1", c.Edit1);
    Line("Unterordner", Bool(c.Unterordner));
    Line("Showfolder", Bool(c.Showfolder));
    Line("Zeit", std::to_string(c.Zeit));
    Line("Zeit1", Date(c.Zeit1));
    Line("Zeit2", Date(c.Zeit2));
    Line("Namesort", Bool(c.Namesort));
    Line("SaveDir", c.SaveDir);
    const QByteArray pattern = c.SearchPattern.toUtf8();
    Line("SearchPattern",
         TrimBlanks(std::string_view(pattern.constData(), static_cast<std::size_t>(pattern.size()))));
    Line("CaseSens", Bool(c.CaseSens));
    for (int m = 0; m < 4; ++m) {
        const QStringList& lines = c.Memo[static_cast<std::size_t>(m)];
        const std::string prefix = MemoKeys[m];
        Line(prefix + "count", std::to_string(lines.size()));
        for (qsizetype i = 0; i < lines.size(); ++i)
            Line(prefix + std::to_string(i), lines[i]);
    }
    Line("ListItemCount", std::to_string(rowCount));
}

void TSearchFileWriter::Line(std::string_view key, std::string_view value) {
    Buffer.append(key);
    Buffer.push_back('=');
    Buffer.append(value);
    Buffer.append("\r\n");
}

void TSearchFileWriter::Line(std::string_view key, const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    Line(key, std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

bool TSearchFileWriter::AddRow(std::int64_t index, std::string_view caption,
                               std::string_view size, std::string_view date) {
    if (caption.find_first_of("\r\n") != std::string_view::npos) {
        ++Skipped;
        return false;
    }
    Buffer.append("ListItem");
    Buffer.append(std::to_string(index));
    Buffer.push_back('=');
    Buffer.append(caption);
    Buffer.push_back('|');
    Buffer.append(size);
    Buffer.push_back('|');
    Buffer.append(date);
    Buffer.append("\r\n");
    return true;
}

bool TSearchFileWriter::Commit(const std::string& path, std::string* error) {
    std::string reason;
    if (WriteFileAtomically(path, Buffer, &reason))
        return true;
    if (error)
        *error = "Unable to create file \"" + path + "\": " + reason;
    return false;
}

TReadCriteria ReadCriteria(const TKeyValueFile& file) {
    TReadCriteria c;
    c.Lastdir = ToQString(file.Value("Lastdir"));
    c.Edit1 = ToQString(file.Value("Edit1"));
    c.Unterordner = ParseBool(file.Value("Unterordner"));
    c.Zeit = ParseInt(file.Value("Zeit")).value_or(0);
    c.Zeit1 = ParseDate(file.Value("Zeit1"));
    c.Zeit2 = ParseDate(file.Value("Zeit2"));
    c.OpenDir = ToQString(file.Value("OpenDir"));
    c.SearchPattern = ToQString(TrimBlanks(file.Value("SearchPattern")));
    c.CaseSens = ParseBool(file.Value("CaseSens"));
    c.Showfolder = ParseBool(file.Value("Showfolder"));
    c.Namesort = ParseBool(file.Value("Namesort"));
    for (int m = 0; m < 4; ++m) {
        const std::string prefix = MemoKeys[m];
        const std::int64_t n = BoundedCount(file, prefix + "count", prefix);
        QStringList& lines = c.Memo[static_cast<std::size_t>(m)];
        for (std::int64_t i = 0; i < n; ++i) {
            const std::string_view value = file.Value(prefix + std::to_string(i));
            if (!IsBlank(value))
                lines.append(ToQString(value));
        }
    }
    return c;
}

std::int64_t RowKeyCount(const TKeyValueFile& file) {
    return BoundedCount(file, "ListItemCount", "ListItem");
}

std::string_view RowLine(const TKeyValueFile& file, std::int64_t i) {
    return file.Value("ListItem" + std::to_string(i));
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error) {
    auto fail = [error](int err) {
        if (error)
            *error = std::strerror(err);
        return false;
    };

    // Keep the target's permissions; a new file gets 0666 less the umask.
    mode_t mode = 0;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return fail(EISDIR);
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }

    std::string temp = path + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    auto abandon = [&](int err) {
        ::close(fd);
        ::unlink(temp.c_str());
        return fail(err);
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return abandon(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)
        return abandon(errno);
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return fail(err);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return fail(err);
    }
    return true;
}

} // namespace saved
