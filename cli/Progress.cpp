// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Progress.h"

#include "platform/Terminal.h"

#include <QString>
#include <algorithm>
#include <cstdio>
#include <utility>

#include <unistd.h>

namespace cli {
namespace {

constexpr auto DrawInterval = std::chrono::milliseconds(100);

int TerminalWidth() {
    const int columns = platform::TerminalColumns(STDERR_FILENO);
    return columns > 0 ? columns : 80;
}

void WriteErr(const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace

TProgressLine::TProgressLine(bool enabled, QString noun)
    : FActive(enabled && platform::IsTerminal(STDERR_FILENO)),
      Start(std::chrono::steady_clock::now()), LastDraw(Start), FNoun(std::move(noun)) {}

TProgressLine::~TProgressLine() {
    Clear();
}

void TProgressLine::Update(const std::string& Current, std::int64_t Count) {
    if (!FActive)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - LastDraw < DrawInterval)
        return;
    LastDraw = now;
    FCurrent = Current;
    FCount = Count;
    Draw();
}

void TProgressLine::Clear() {
    if (!FShown)
        return;
    FShown = false;
    // Back to the start of the line and erase to its end.
    WriteErr(QByteArrayLiteral("\r\x1b[K"));
}

void TProgressLine::Draw() {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - Start)
            .count();
    const QString head = QStringLiteral("%1:%2  %3 %4  ")
                             .arg(seconds / 60)
                             .arg(seconds % 60, 2, 10, QLatin1Char('0'))
                             .arg(FCount)
                             .arg(FNoun);
    QString current = QString::fromUtf8(FCurrent.data(), static_cast<qsizetype>(FCurrent.size()));
    // A name may hold control characters; the terminal would act on them.
    for (QChar& c : current) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('?');
    }
    // A line longer than the terminal would wrap, and "\r" would then redraw
    // only its last part: a long path loses its beginning instead.
    const qsizetype room = std::max<qsizetype>(TerminalWidth() - 1 - head.size(), 8);
    if (current.size() > room)
        current = QStringLiteral("…") + current.right(room - 1);
    WriteErr("\r" + (head + current).toUtf8() + "\x1b[K");
    FShown = true;
}

} // namespace cli
