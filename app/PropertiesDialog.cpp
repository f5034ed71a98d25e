// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/PropertiesDialog.h"

#include "results/Properties.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Builds a non-modal window with one label and value row for each property line of the given
// paths, and returns it without showing it. Closing it also deletes it, so a caller that keeps the
// pointer must expect it to dangle afterwards.
QDialog* CreatePropertiesDialog(QWidget* Parent, const std::vector<std::string>& Paths) {
    auto* dialog = new QDialog(Parent);
    dialog->setObjectName(QStringLiteral("PropertiesDialog"));
    dialog->setWindowTitle(results::PropertiesTitle(Paths));
    dialog->setModal(false);

    auto* form = new QFormLayout;
    // Numbers the object names by row: the first row holds Label0 and Value0.
    int n = 0;
    for (const results::TPropertyLine& line : results::PropertyLines(Paths)) {
        auto* label = new QLabel(line.Label + QLatin1Char(':'), dialog);
        label->setObjectName(QStringLiteral("Label%1").arg(n));
        auto* value = new QLabel(line.Value, dialog);
        value->setObjectName(QStringLiteral("Value%1").arg(n));
        // A label guesses its format by default, so a value such as "<b>x</b>" would lose its
        // tags.
        value->setTextFormat(Qt::PlainText);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(label, value);
        ++n;
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Schließen"));
    // Close has the reject role, so a click emits rejected; reject() then emits finished, which
    // triggers the deletion below.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);

    auto* layout = new QVBoxLayout(dialog);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // Closed by the user, it is freed once its events are done.
    QObject::connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    return dialog;
}
