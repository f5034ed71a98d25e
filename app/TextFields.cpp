// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/TextFields.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>
#include <algorithm>

namespace app {

namespace {

bool IsLineEnd(QChar c) {
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

bool IsTextFieldItself(const QWidget* w) {
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
        qobject_cast<const QTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w))
        return true;
    const auto* combo = qobject_cast<const QComboBox*>(w);
    return combo && combo->isEditable();
}

/// The text with each line end (CR LF, LF or CR) made a blank.
QString LinesJoined(QStringView Text) {
    QString line;
    line.reserve(Text.size());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        if (!IsLineEnd(Text[i])) {
            line += Text[i];
            continue;
        }
        if (Text[i] == QLatin1Char('\r') && i + 1 < Text.size() && Text[i + 1] == QLatin1Char('\n'))
            ++i;
        line += QLatin1Char(' ');
    }
    return line;
}

} // namespace

bool IsTextField(const QObject* Receiver) {
    // A memo's keys may arrive at its viewport, a date picker's at its inner
    // line edit: the field is the nearest text field up to the window.
    for (auto* w = qobject_cast<const QWidget*>(Receiver); w; w = w->parentWidget()) {
        if (IsTextFieldItself(w))
            return true;
        if (w->isWindow())
            break;
    }
    return false;
}

QString OneLineText(const QString& Text) {
    qsizetype end = Text.size();
    while (end > 0 && IsLineEnd(Text[end - 1]))
        --end;
    return LinesJoined(QStringView(Text).left(end));
}

QValidator::State TOneLineValidator::validate(QString& Input, int& Pos) const {
    if (!Input.contains(QLatin1Char('\n')) && !Input.contains(QLatin1Char('\r')))
        return Acceptable;
    // The cursor stays behind what was before it.
    const qsizetype before = LinesJoined(QStringView(Input).left(Pos)).size();
    Input = OneLineText(Input);
    Pos = static_cast<int>(std::min(before, Input.size()));
    return Acceptable;
}

} // namespace app
