// SPDX-License-Identifier: GPL-3.0-or-later
// What the content fuzz targets share: the input split into a flag byte, a
// search text and a file's bytes, and the one file of the process each run
// writes them to.
#pragma once

#include <QDir>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

namespace fuzzinput {

/// A flag byte, the length of the search text, the search text as UTF-8
/// bytes (invalid bytes become U+FFFD), then the file's bytes.
struct TInput {
    std::uint8_t Flags = 0;
    QString Text;
    std::string_view Body;
};

inline std::optional<TInput> Split(const std::uint8_t* Data, std::size_t Size) {
    if (Size < 2)
        return std::nullopt;
    const std::size_t textLen = std::min<std::size_t>(Data[1], Size - 2);
    return TInput{
        Data[0],
        QString::fromUtf8(reinterpret_cast<const char*>(Data + 2), static_cast<qsizetype>(textLen)),
        std::string_view(reinterpret_cast<const char*>(Data + 2 + textLen), Size - 2 - textLen)};
}

/// The file each run rewrites, named after the target and the process.
inline std::string& ScratchPath() {
    static std::string path;
    return path;
}

/// Names the file; called once, from LLVMFuzzerInitialize. Rewriting a file
/// on a disk can wait for the disk at every close; a memory file system
/// keeps the runs fast. The file goes when the process ends.
inline void MakeScratch(const char* Target) {
    const QString dir =
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    ScratchPath() = dir.toStdString() + "/dateisuche-" + Target + "-" + std::to_string(::getpid());
    std::atexit([] { ::unlink(ScratchPath().c_str()); });
}

/// Makes Content the file's whole content; a failure ends the run.
inline void WriteScratch(const std::string& Content) {
    const int fd = ::open(ScratchPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, Content.data(), Content.size()) != ssize_t(Content.size()))
        std::abort();
    ::close(fd);
}

} // namespace fuzzinput
