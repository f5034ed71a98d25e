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
    LastValid = false;
}

void TIconCache::clear() {
    FLines.clear();
    FirstLine.clear();
    LastValid = false;
}

std::optional<QString> TIconCache::Value(const QString& Name) const {
    const auto it = FirstLine.constFind(Name.toCaseFolded());
    if (it == FirstLine.constEnd())
        return std::nullopt;
    const QString& line = FLines[it.value()];
    return line.mid(line.indexOf(u'=') + 1);
}

std::optional<QString> TIconCache::Value(std::string_view Name) const {
    if (!LastValid || Name != LastName) {
        LastValue = Value(QString::fromUtf8(Name.data(), static_cast<qsizetype>(Name.size())));
        LastName.assign(Name);
        LastValid = true;
    }
    return LastValue;
}
