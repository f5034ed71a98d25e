// TIconCache: the lines "extension=image index" that let all files of one type
// share one image, with an index beside them so that a lookup costs one hash
// probe instead of a walk over the lines.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

class TIconCache {
  public:
    /// The lines in the order they were appended.
    const QStringList& Lines() const { return FLines; }
    int size() const { return static_cast<int>(FLines.size()); }
    bool isEmpty() const { return FLines.isEmpty(); }

    /// Appends a line; only the first line of a name is ever found.
    void Append(const QString& Line);
    void clear();

    /// The text after the first "=" of the first line whose text before it
    /// equals Name without regard to case; nothing when there is none.
    std::optional<QString> Value(const QString& Name) const;

  private:
    QStringList FLines;
    QHash<QString, int> FirstLine; ///< case-folded name -> line number
};
