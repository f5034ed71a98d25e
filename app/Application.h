// SPDX-License-Identifier: GPL-3.0-or-later
// TApplication: the application object. It gives the main window the first
// look at every key (key preview) and catches every exception that leaves an
// event handler, so that no error ends the program.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <exception>
#include <functional>

class QKeyEvent;

/// The text of an error for the user. The program's own errors carry German
/// texts; the standard library's carry English ones, which are put in German.
QString ErrorMessage(const std::exception& error);

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);

    /// The running application object, or nullptr when it is not a TApplication.
    static TApplication* Instance();

    /// Called for every key press meant for a widget of window, before the
    /// focused widget sees it; returns true when the key is consumed.
    using TKeyPreview = std::function<bool(QObject* receiver, QKeyEvent* event)>;
    void SetKeyPreview(QWidget* window, TKeyPreview preview);

    /// Where an error that no code handles is reported.
    using TErrorHandler = std::function<void(QObject* sender, const std::exception& error)>;
    void SetOnException(TErrorHandler handler) { OnException = std::move(handler); }
    /// Reports an error through the handler (or to stderr when none is set).
    void HandleException(QObject* sender, const std::exception& error);

    /// The application title; on this desktop it is what the taskbar shows,
    /// so it is carried by the main window's title.
    QString Title() const { return FTitle; }
    void SetTitle(const QString& title);
    void SetMainForm(QWidget* form) { MainForm = form; }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    QPointer<QWidget> PreviewWindow;
    TKeyPreview Preview;
    TErrorHandler OnException;
    QString FTitle;
    QPointer<QWidget> MainForm;
};

/// Runs a handler and reports what it throws through the application's error
/// handler, so no exception unwinds through the toolkit's own frames.
template <typename F> void Guarded(QObject* sender, F&& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        if (auto* app = TApplication::Instance())
            app->HandleException(sender, e);
        else
            throw;
    }
}
