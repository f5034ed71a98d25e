// SPDX-License-Identifier: GPL-3.0-or-later
// Runs one whole search through the real window offscreen: sets the start
// folder and the criteria, clicks "Suche starten / fortsetzen", and reports
// the rows and the time from the click to the end of the walk.
//
//   window_search --root DIR [--include MASK]... [--exclude MASK]...
//                 [--text TEXT] [--case] [--no-sub] [--folders] [--out FILE]
//                 [--slow-pumps] [--null] [--no-preview]
//   window_search --startup
//
// Prints "rows=<n> ms=<search time>"; --out writes the rows' paths, one a line,
// or with --null each ended by a NUL byte, as paths may hold line breaks.
// --slow-pumps runs the pump's clock a hundred times slower, so the window
// handles events (and paints) every second instead of every 10 ms: the
// difference to a normal run is what keeping the window live costs.
// --no-preview hides the preview pane below the list first.
// --startup only starts the window (no settings file) and prints
// "shown_ns=<CLOCK_MONOTONIC>" once it is shown and painted, so that the
// caller can take off the time it started the process.
#include "app/Application.h"
#include "app/Unit1.h"
#include "bench/BenchHome.h"
#include "platform/Clock.h"
#include "results/ResultModel.h"
#include "widgets/StatusBar.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWindow>

#include <cstdio>
#include <cstring>
#include <string>

#include <time.h>

namespace {

class SlowClock : public platform::TClock {
public:
    std::int64_t MonotonicMs() const override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return (static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000) / 100;
    }
};

int Usage() {
    std::fprintf(stderr,
                 "usage: window_search --root DIR [--include MASK]... [--exclude MASK]... "
                 "[--text TEXT] [--case] [--no-sub] [--folders] [--out FILE] [--slow-pumps] "
                 "[--null] [--no-preview]\n"
                 "       window_search --startup\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QString root, text, out;
    QStringList include, exclude;
    bool caseSensitive = false, subFolders = true, folders = false, slowPumps = false,
         nullEnds = false, startup = false, noPreview = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--root" && hasValue)
            root = QString::fromLocal8Bit(argv[++i]);
        else if (arg == "--include" && hasValue)
            include << QString::fromLocal8Bit(argv[++i]);
        else if (arg == "--exclude" && hasValue)
            exclude << QString::fromLocal8Bit(argv[++i]);
        else if (arg == "--text" && hasValue)
            text = QString::fromLocal8Bit(argv[++i]);
        else if (arg == "--out" && hasValue)
            out = QString::fromLocal8Bit(argv[++i]);
        else if (arg == "--case")
            caseSensitive = true;
        else if (arg == "--no-sub")
            subFolders = false;
        else if (arg == "--folders")
            folders = true;
        else if (arg == "--slow-pumps")
            slowPumps = true;
        else if (arg == "--null")
            nullEnds = true;
        else if (arg == "--startup")
            startup = true;
        else if (arg == "--no-preview")
            noPreview = true;
        else
            return Usage();
    }
    if (root.isEmpty() && !startup)
        return Usage();

    const TBenchHome home;

    TApplication app(argc, argv);
    TForm1 form;
    form.show();
    QCoreApplication::processEvents();
    if (startup) {
        while (!form.windowHandle() || !form.windowHandle()->isExposed())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        form.repaint();
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        std::printf("shown_ns=%lld\n",
                    static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
        return 0;
    }

    if (noPreview)
        form.ShowPreviewPane(false);
    form.Edit1->setText(root);
    form.Memo1->setPlainText(include.join(QLatin1Char('\n')));
    form.Memo2->setPlainText(exclude.join(QLatin1Char('\n')));
    form.CheckBox1->setChecked(subFolders);
    form.CheckBox3->setChecked(folders);
    form.Edit2->setText(text);
    form.CheckBox2->setChecked(caseSensitive);
    if (!form.Button2->isEnabled()) {
        std::fprintf(stderr, "not a folder: %s\n", qPrintable(root));
        return 1;
    }

    SlowClock slowClock;
    if (slowPumps)
        platform::TClock::SetInstance(&slowClock);
    QElapsedTimer timer;
    timer.start();
    form.Button2->click();
    const qint64 ms = timer.elapsed();

    const QString end = form.StatusBar1->PanelText(0);
    // "Die Suche beendet", with the count of unreadable files after it when
    // there were any: the walk ended normally either way.
    if (!end.startsWith(QStringLiteral("Die Suche beendet"))) {
        std::fprintf(stderr, "the search did not end normally: %s\n", qPrintable(end));
        return 1;
    }
    const int rows = form.ListModel->Count();
    if (!out.isEmpty()) {
        QFile file(out);
        if (!file.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
            return 1;
        }
        for (int i = 0; i < rows; ++i) {
            const std::string_view path = form.ListModel->Caption(i);
            file.write(path.data(), static_cast<qint64>(path.size()));
            file.write(nullEnds ? "\0" : "\n", 1);
        }
    }
    std::printf("rows=%d ms=%lld\n", rows, static_cast<long long>(ms));
    return 0;
}
