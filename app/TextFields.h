// SPDX-License-Identifier: GPL-3.0-or-later
// Text fields of the window: which controls count as one, so that the keys
// meant for typing reach them, and one-line fields that keep their text on
// one line whatever is pasted or set.
#pragma once

#include <QString>
#include <QValidator>

class QObject;

namespace app {

/// Whether a key sent to Receiver is meant for a text field: a one-line edit,
/// a memo, a date picker's field or an editable drop-down list, or any widget
/// inside one of them.
bool IsTextField(const QObject* Receiver);

/// Text as a one-line field holds it: line ends at the end dropped, every
/// other line end (CR LF, LF or CR) a blank.
QString OneLineText(const QString& Text);

/// Puts OneLineText on every text a line edit takes: typed, pasted, or set
/// from code.
class TOneLineValidator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& Input, int& Pos) const override;
};

} // namespace app
