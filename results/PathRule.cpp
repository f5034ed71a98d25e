// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/PathRule.h"

namespace results {

// Decides component by component whether a path may be acted on, splits a list by that test and
// words the refused paths for the status text.
bool IsPlainAbsolutePath(std::string_view Path) {
    if (Path.empty() || Path.front() != '/')
        return false;
    std::size_t start = 1;
    while (true) {
        const std::size_t slash = Path.find('/', start);
        const std::string_view name = Path.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        // "/a//b" fails at its second component, which is empty. "/" alone fails as well, since
        // nothing follows its slash.
        if (name.empty() || name == "." || name == ".." ||
            name.find('\0') != std::string_view::npos)
            return false;
        if (slash == std::string_view::npos)
            return true;
        start = slash + 1;
    }
}

TCheckedPaths CheckPaths(std::vector<std::string> Paths) {
    TCheckedPaths checked;
    checked.Usable.reserve(Paths.size());
    for (std::string& path : Paths)
        (IsPlainAbsolutePath(path) ? checked.Usable : checked.Refused).push_back(std::move(path));
    return checked;
}

QString RefusedPathsText(const std::vector<std::string>& Refused) {
    if (Refused.empty())
        return {};
    const std::string& first = Refused.front();
    QString text = QStringLiteral("Pfad nicht zulässig: ") +
                   QString::fromUtf8(first.data(), static_cast<qsizetype>(first.size()));
    // The count leaves out the path already named: three refused paths give the first one and
    // "(und 2 weitere)".
    if (Refused.size() > 1)
        text += QStringLiteral(" (und %1 weitere)").arg(Refused.size() - 1);
    return text;
}

} // namespace results
