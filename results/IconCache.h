// SPDX-License-Identifier: GPL-3.0-or-later
// TIconCache: the lines "extension=image index" that let all files of one type
// share one image, with an index beside them so that a lookup costs one hash
// probe instead of a walk over the lines.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace results {

class TIconCache {
public:
    /// The lines in the order they were appended.
    const QStringList& Lines() const { return FLines; }
    int size() const { return static_cast<int>(FLines.size()); }
    bool isEmpty() const { return FLines.isEmpty(); }

    /// Appends a line; only the first line of a name is ever found.
    void Append(const QString& Line);
    void Clear();

    /// The text after the first "=" of the first line whose text before it
    /// equals Name without regard to case; nothing when there is none.
    std::optional<QString> Value(const QString& Name) const;
    /// The same for a name in UTF-8; answers are kept by name until the
    /// lines change, as a list holds few types among many rows.
    std::optional<QString> Value(std::string_view Name) const;

private:
    QStringList FLines;
    QHash<QString, int> FirstLine; ///< case-folded name -> line number
    struct TNameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };
    mutable std::unordered_map<std::string, std::optional<QString>, TNameHash, std::equal_to<>>
        Answers;
};

} // namespace results
