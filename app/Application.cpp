// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Application.h"

#include <QKeyEvent>
#include <QLibraryInfo>
#include <QTranslator>
#include <QWidget>
#include <cstdio>
#include <new>
#include <stdexcept>

namespace {

class TUnknownError : public std::exception {
public:
    const char* what() const noexcept override { return "Unbekannter Fehler"; }
};

} // namespace

QString ErrorMessage(const std::exception& error) {
    // A request for more memory than there is, or than a container can hold.
    if (dynamic_cast<const std::bad_alloc*>(&error) ||
        dynamic_cast<const std::length_error*>(&error))
        return QStringLiteral("Nicht genügend Arbeitsspeicher");
    return QString::fromUtf8(error.what());
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // The program speaks German whatever the locale; Qt's own texts (key
    // names in menus, dialog buttons, the file dialog) follow from Qt's
    // German translation where it is installed.
    auto* qtTexts = new QTranslator(this);
    if (qtTexts->load(QStringLiteral("qtbase_de"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(qtTexts);
    else
        delete qtTexts;
}

TApplication* TApplication::Instance() {
    return qobject_cast<TApplication*>(QCoreApplication::instance());
}

void TApplication::SetKeyPreview(QWidget* window, TKeyPreview preview) {
    PreviewWindow = window;
    Preview = std::move(preview);
}

void TApplication::HandleException(QObject* sender, const std::exception& error) {
    if (OnException) {
        try {
            OnException(sender, error);
            return;
        } catch (...) {
            // The handler itself failed; fall through to the last resort.
        }
    }
    std::fprintf(stderr, "%s\n", error.what());
}

void TApplication::SetTitle(const QString& title) {
    FTitle = title;
    if (MainForm)
        MainForm->setWindowTitle(title);
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        if (event->type() == QEvent::KeyPress && Preview && PreviewWindow &&
            receiver->isWidgetType() &&
            static_cast<QWidget*>(receiver)->window() == PreviewWindow.data()) {
            if (Preview(receiver, static_cast<QKeyEvent*>(event)))
                return true;
        }
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        HandleException(receiver, e);
    } catch (...) {
        HandleException(receiver, TUnknownError());
    }
    return false;
}
