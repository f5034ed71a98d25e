// SPDX-License-Identifier: GPL-3.0-or-later
// Previews made on a thread of their own, one at a time: a new one drops the
// one before, and the window's thread never waits for one.
#pragma once

#include "search/Preview.h"

#include <QObject>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace app {

class TPreviewRunner {
public:
    using TOnLines = std::function<void(std::vector<search::TPreviewLine>&)>;
    using TOnEnd = std::function<void(const search::TPreviewEnd&)>;

    /// Results are handed over on Receiver's thread, as queued calls.
    explicit TPreviewRunner(QObject* Receiver);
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
    QObject* FReceiver;
    QThreadPool FPool;
    std::shared_ptr<TJob> FCurrent;
};

} // namespace app
