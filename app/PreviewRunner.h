// SPDX-License-Identifier: GPL-3.0-or-later
// Previews made on a thread of their own, one at a time: a new one drops the
// one before, and the window's thread never waits for one.
#pragma once

#include "search/Preview.h"

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace app {

/// Where the preview thread leaves what the window's thread is to run. The
/// hand-over goes through a lock of this program's own, so that a checker
/// of threads sees it (Qt's own locks it cannot see).
class TPreviewInbox : public QObject {
    Q_OBJECT
public:
    /// From any thread: Call runs on the thread this object lives in.
    void Post(std::function<void()> Call);
    Q_INVOKABLE void Deliver();

private:
    std::mutex Lock;
    std::deque<std::function<void()>> Calls;
};

class TPreviewRunner {
public:
    using TOnLines = std::function<void(std::vector<search::TPreviewLine>&)>;
    using TOnEnd = std::function<void(const search::TPreviewEnd&)>;

    /// Results are handed over on the thread that makes the runner.
    TPreviewRunner();
    /// Drops the preview being made and waits for its thread, which stops
    /// between two chunks of its file.
    ~TPreviewRunner();
    TPreviewRunner(const TPreviewRunner&) = delete;
    TPreviewRunner& operator=(const TPreviewRunner&) = delete;

    /// Drops the preview before and starts one for Request. OnLines gets its
    /// lines in batches, OnEnd its end; neither is called once another
    /// preview starts or this one is dropped.
    void Start(search::TPreviewRequest Request, TOnLines OnLines, TOnEnd OnEnd);
    /// Drops the preview being made; nothing more of it arrives.
    void Drop();
    /// Waits until no preview is being made (for tests and the close).
    void WaitIdle();

private:
    struct TJob;
    /// The preview thread: makes the job in FNext, one after the other.
    void Work();
    static void Make(const std::shared_ptr<TJob>& Job, TPreviewInbox& Inbox);

    TPreviewInbox FInbox;
    std::shared_ptr<TJob> FCurrent; ///< the window's thread's own
    std::thread FThread;            ///< started with the first preview
    std::mutex FLock;
    std::condition_variable FWake;
    std::shared_ptr<TJob> FNext; ///< waiting for the thread
    bool FBusy = false;          ///< the thread makes a preview
    bool FQuit = false;
};

} // namespace app
