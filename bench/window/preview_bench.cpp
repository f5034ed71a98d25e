// SPDX-License-Identifier: GPL-3.0-or-later
// The preview pane on the real window offscreen: how long a preview takes
// from the change of the current row to its first match in the pane, and how
// long the window's thread is ever blocked while a held arrow key moves
// through the rows and every row's preview is started and dropped.
//
//   preview_bench --dir DIR [--reps N] [--rows N] [--held-hidden]
//
// DIR gets (once) big.txt, 10 MiB of text with its only match at the end;
// huge.txt, 10 GiB whose first MiB is text and ends with the match, the rest
// sparse; and rows/, N small files with a match each. Prints
//   big_ms=<median> huge_ms=<median> held_max_block_ms=<longest>
//   held_p99_block_ms=<99th percentile> held_rows=<rows passed>
// where a block is the gap between two turns of a 1 ms heartbeat timer.
// --held-hidden holds the key with the pane hidden: what the list costs alone.
#include "app/Application.h"
#include "app/Unit1.h"
#include "bench/BenchHome.h"
#include "results/ResultModel.h"
#include "widgets/PreviewPane.h"
#include "widgets/StatusBar.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool WriteFile(const QString& path, const std::string& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) &&
           f.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
               static_cast<qint64>(bytes.size());
}

/// Text lines of about 60 bytes up to size bytes, the last one with the match.
std::string TextOf(std::size_t size) {
    std::string s;
    s.reserve(size);
    for (int i = 0; s.size() + 80 < size; ++i)
        s += "Zeile " + std::to_string(i) + " mit etwas Text, aber ohne das gesuchte Wort\n";
    s += "hier endlich die Nadel im Heu\n";
    return s;
}

bool MakeFiles(const QString& dir, int rows) {
    QDir().mkpath(dir + "/rows");
    if (!QFile::exists(dir + "/big.txt") && !WriteFile(dir + "/big.txt", TextOf(10u << 20)))
        return false;
    const QString huge = dir + "/huge.txt";
    if (!QFile::exists(huge)) {
        if (!WriteFile(huge, TextOf(1u << 20)))
            return false;
        if (::truncate(QFile::encodeName(huge).constData(), off_t{10} << 30) != 0)
            return false;
    }
    for (int i = 0; i < rows; ++i) {
        const QString path = dir + QStringLiteral("/rows/r%1.txt").arg(i, 5, 10, QLatin1Char('0'));
        if (!QFile::exists(path) && !WriteFile(path, TextOf(2048)))
            return false;
    }
    return true;
}

int RowOf(const TForm1& form, const std::string& suffix) {
    for (int i = 0; i < form.ListModel->Count(); ++i) {
        const std::string_view c = form.ListModel->Caption(i);
        if (c.size() >= suffix.size() && c.substr(c.size() - suffix.size()) == suffix)
            return i;
    }
    return -1;
}

/// Milliseconds from making row current to its first match in the pane.
double TimeToMatch(TForm1& form, int row) {
    QElapsedTimer t;
    t.start();
    form.ListView1->setCurrentIndex(form.ListModel->index(row, 0));
    while (form.PreviewPane1->MatchCount() == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 1);
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QString dir;
    int reps = 15, rows = 1000;
    bool heldHidden = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--dir" && i + 1 < argc)
            dir = QString::fromLocal8Bit(argv[++i]);
        else if (arg == "--reps" && i + 1 < argc)
            reps = std::atoi(argv[++i]);
        else if (arg == "--rows" && i + 1 < argc)
            rows = std::atoi(argv[++i]);
        else if (arg == "--held-hidden")
            heldHidden = true;
        else {
            std::fprintf(stderr,
                         "usage: preview_bench --dir DIR [--reps N] [--rows N] [--held-hidden]\n");
            return 2;
        }
    }
    if (dir.isEmpty() || !MakeFiles(dir, rows)) {
        std::fprintf(stderr, "cannot make the files in %s\n", qPrintable(dir));
        return 1;
    }

    const TBenchHome home;
    TApplication app(argc, argv);
    TForm1 form;
    form.show();
    QCoreApplication::processEvents();
    form.Edit1->setText(dir);
    form.Edit2->setText(QStringLiteral("Nadel"));
    form.Button2->click();
    if (form.StatusBar1->PanelText(0) != QStringLiteral("Die Suche beendet")) {
        std::fprintf(stderr, "the search did not end normally\n");
        return 1;
    }
    const int big = RowOf(form, "/big.txt"), huge = RowOf(form, "/huge.txt"),
              first = RowOf(form, "/r00000.txt");
    if (big < 0 || huge < 0 || first < 0) {
        std::fprintf(stderr, "rows missing\n");
        return 1;
    }

    // Warm: the files are read once before the timed runs.
    std::vector<double> bigMs, hugeMs;
    for (int r = 0; r <= reps; ++r) {
        const double b = TimeToMatch(form, big);
        const double h = TimeToMatch(form, huge);
        if (r > 0) {
            bigMs.push_back(b);
            hugeMs.push_back(h);
        }
    }

    // A held key: a Down every 30 ms, as a key repeats, through the rows.
    if (heldHidden)
        form.ShowPreviewPane(false);
    form.ListView1->setFocus();
    form.ListView1->setCurrentIndex(form.ListModel->index(0, 0));
    QElapsedTimer clock;
    clock.start();
    std::vector<double> gaps;
    qint64 last = clock.nsecsElapsed();
    QTimer heartbeat;
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        gaps.push_back(static_cast<double>(now - last) / 1e6);
        last = now;
    });
    int passed = 0;
    QTimer key;
    key.setInterval(30);
    QObject::connect(&key, &QTimer::timeout, [&] {
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
            QCoreApplication::postEvent(form.ListView1,
                                        new QKeyEvent(type, Qt::Key_Down, Qt::NoModifier));
        ++passed;
    });
    heartbeat.start();
    key.start();
    const int lastRow = form.ListModel->Count() - 1;
    while (form.ListView1->currentIndex().row() < lastRow)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    key.stop();
    heartbeat.stop();
    std::vector<double> sorted = gaps;
    std::sort(sorted.begin(), sorted.end());
    const double worst = sorted.empty() ? 0 : sorted.back();
    const double p99 = sorted.empty() ? 0 : sorted[sorted.size() * 99 / 100];
    std::printf("big_ms=%.1f huge_ms=%.1f held_max_block_ms=%.1f held_p99_block_ms=%.1f "
                "held_rows=%d\n",
                Median(bigMs), Median(hugeMs), worst, p99, passed);
    return 0;
}
