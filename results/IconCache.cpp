#include "results/IconCache.h"

namespace {
// A line without "=" has no name and is never found.
std::optional<QString> NameOf(const QString& line) {
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return std::nullopt;
    return line.left(eq).toCaseFolded();
}
} // namespace

void TIconCache::Append(const QString& Line) {
    if (const auto name = NameOf(Line); name && !FirstLine.contains(*name))
        FirstLine.insert(*name, static_cast<int>(FLines.size()));
    FLines.append(Line);
}

void TIconCache::clear() {
    FLines.clear();
    FirstLine.clear();
}

std::optional<QString> TIconCache::Value(const QString& Name) const {
    const auto it = FirstLine.constFind(Name.toCaseFolded());
    if (it == FirstLine.constEnd())
        return std::nullopt;
    const QString& line = FLines[it.value()];
    return line.mid(line.indexOf(u'=') + 1);
}
