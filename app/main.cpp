// SPDX-License-Identifier: GPL-3.0-or-later
// Program start: the application object, the one window and the message loop.
#include "app/Application.h"
#include "app/StartFolder.h"
#include "app/Unit1.h"

#include <memory>

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    TApplication::setApplicationName(QStringLiteral("dateisuche"));
    TApplication::setDesktopFileName(QStringLiteral("dateisuche"));
    // The window's fixed layout is laid out for a 9-point interface font.
    QFont font = TApplication::font();
    font.setPointSize(9);
    TApplication::setFont(font);

    // main owns the window and destroys it only after the loop has returned,
    // so nothing still on the stack of a closing handler is freed under it.
    auto form = std::make_unique<TForm1>();
    // A folder given to the program (a file manager's "open with") wins over
    // the one the settings file restored.
    ApplyStartArguments(*form, TApplication::arguments().mid(1));
    form->show();
    const int rc = TApplication::exec();
    form.reset();
    return rc;
}
