// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/PreviewRunner.h"

#include <QMetaObject>

namespace app {

void TPreviewInbox::Post(std::function<void()> Call) {
    bool first = false;
    {
        const std::lock_guard<std::mutex> hold(Lock);
        Calls.push_back(std::move(Call));
        first = Calls.size() == 1;
    }
    // One wake-up for all calls waiting; a queued call by name carries
    // nothing of ours across.
    if (first)
        QMetaObject::invokeMethod(this, "Deliver", Qt::QueuedConnection);
}

void TPreviewInbox::Deliver() {
    std::deque<std::function<void()>> calls;
    {
        const std::lock_guard<std::mutex> hold(Lock);
        calls.swap(Calls);
    }
    for (const std::function<void()>& call : calls)
        call();
}

/// One preview: what it was asked for and whether it was dropped. Shared by
/// the thread that makes it and the calls that hand its results over.
struct TPreviewRunner::TJob {
    search::TPreviewRequest Request;
    TOnLines OnLines;
    TOnEnd OnEnd;
    std::atomic<bool> Dropped{false};
};

TPreviewRunner::TPreviewRunner() = default;

TPreviewRunner::~TPreviewRunner() {
    Drop();
    {
        const std::lock_guard<std::mutex> hold(FLock);
        FQuit = true;
        FNext.reset();
    }
    FWake.notify_all();
    if (FThread.joinable())
        FThread.join();
}

void TPreviewRunner::Drop() {
    if (FCurrent)
        FCurrent->Dropped = true;
    FCurrent.reset();
}

void TPreviewRunner::WaitIdle() {
    std::unique_lock<std::mutex> hold(FLock);
    FWake.wait(hold, [this] { return !FNext && !FBusy; });
}

void TPreviewRunner::Start(search::TPreviewRequest Request, TOnLines OnLines, TOnEnd OnEnd) {
    Drop();
    auto job = std::make_shared<TJob>();
    job->Request = std::move(Request);
    job->OnLines = std::move(OnLines);
    job->OnEnd = std::move(OnEnd);
    FCurrent = job;
    {
        // A preview still waiting for the thread is replaced, never made.
        const std::lock_guard<std::mutex> hold(FLock);
        FNext = std::move(job);
    }
    FWake.notify_all();
    if (!FThread.joinable())
        FThread = std::thread([this] { Work(); });
}

void TPreviewRunner::Work() {
    std::unique_lock<std::mutex> hold(FLock);
    for (;;) {
        FWake.wait(hold, [this] { return FQuit || FNext; });
        if (FQuit)
            return;
        const std::shared_ptr<TJob> job = std::move(FNext);
        FNext.reset();
        FBusy = true;
        hold.unlock();
        Make(job, FInbox);
        hold.lock();
        FBusy = false;
        FWake.notify_all();
    }
}

void TPreviewRunner::Make(const std::shared_ptr<TJob>& Job, TPreviewInbox& Inbox) {
    if (Job->Dropped)
        return;
    // Each hand-over checks again: the job may be dropped meanwhile.
    const auto handOver = [&](std::function<void()> call) {
        if (!Job->Dropped)
            Inbox.Post([job = Job, call = std::move(call)] {
                if (!job->Dropped)
                    call();
            });
    };
    const search::TPreviewEnd end = search::MakePreview(
        Job->Request, [&] { return !Job->Dropped; },
        [&](std::vector<search::TPreviewLine>& lines) {
            auto batch = std::make_shared<std::vector<search::TPreviewLine>>(std::move(lines));
            handOver([job = Job, batch] { job->OnLines(*batch); });
        });
    if (!end.Stopped)
        handOver([job = Job, end] { job->OnEnd(end); });
}

} // namespace app
