// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/IconCache.h"

namespace results {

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
    Answers.clear();
}

void TIconCache::Clear() {
    FLines.clear();
    FirstLine.clear();
    Answers.clear();
}

std::optional<QString> TIconCache::Value(const QString& Name) const {
    const auto it = FirstLine.constFind(Name.toCaseFolded());
    if (it == FirstLine.constEnd())
        return std::nullopt;
    const QString& line = FLines[it.value()];
    return line.mid(line.indexOf(u'=') + 1);
}

std::optional<QString> TIconCache::Value(std::string_view Name) const {
    const auto known = Answers.find(Name);
    if (known != Answers.end())
        return known->second;
    // Names are file types; a list of many of them still keeps this small.
    if (Answers.size() >= 4096)
        Answers.clear();
    std::optional<QString> value =
        Value(QString::fromUtf8(Name.data(), static_cast<qsizetype>(Name.size())));
    Answers.emplace(std::string(Name), value);
    return value;
}

} // namespace results
