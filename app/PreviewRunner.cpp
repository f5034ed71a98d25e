// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/PreviewRunner.h"

#include <QMetaObject>

namespace app {

/// One preview: what it was asked for and whether it was dropped. Shared by
/// the thread that makes it and the queued calls that hand its results over.
struct TPreviewRunner::TJob {
    search::TPreviewRequest Request;
    TOnLines OnLines;
    TOnEnd OnEnd;
    std::atomic<bool> Dropped{false};
};

TPreviewRunner::TPreviewRunner(QObject* Receiver) : FReceiver(Receiver) {
    FPool.setMaxThreadCount(1);
    // The thread stays for the next preview while keys move through the rows.
    FPool.setExpiryTimeout(30'000);
}

TPreviewRunner::~TPreviewRunner() {
    Drop();
    WaitIdle();
}

void TPreviewRunner::Drop() {
    if (FCurrent)
        FCurrent->Dropped = true;
    FCurrent.reset();
}

void TPreviewRunner::WaitIdle() {
    FPool.waitForDone();
}

void TPreviewRunner::Start(search::TPreviewRequest Request, TOnLines OnLines, TOnEnd OnEnd) {
    Drop();
    auto job = std::make_shared<TJob>();
    job->Request = std::move(Request);
    job->OnLines = std::move(OnLines);
    job->OnEnd = std::move(OnEnd);
    FCurrent = job;
    // The receiver outlives every job: the destructor waits for them.
    QObject* const receiver = FReceiver;
    FPool.start([job, receiver] {
        // Previews dropped while they waited for the thread cost nothing.
        if (job->Dropped)
            return;
        // Each hand-over checks again: the job may be dropped meanwhile.
        const auto handOver = [&](auto call) {
            if (!job->Dropped)
                QMetaObject::invokeMethod(
                    receiver,
                    [job, call = std::move(call)]() mutable {
                        if (!job->Dropped)
                            call();
                    },
                    Qt::QueuedConnection);
        };
        const search::TPreviewEnd end = search::MakePreview(
            job->Request, [&] { return !job->Dropped; },
            [&](std::vector<search::TPreviewLine>& lines) {
                handOver([job, lines = std::move(lines)]() mutable { job->OnLines(lines); });
            });
        if (!end.Stopped)
            handOver([job, end] { job->OnEnd(end); });
    });
}

} // namespace app
