// SPDX-License-Identifier: GPL-3.0-or-later
// Deciding about files ahead of the walk: in a content search, worker threads
// decide (state read, date, content) about the files still to come in the
// folder in hand, up to the next sub-folder, and the handler takes the finished
// verdict when the walk reaches the file; while it would wait, it decides the
// files no worker has begun itself. What the handler sees stays as without
// workers: the same verdicts in the same order, and its hooks called in the
// same order (replayed from what the worker did). A file is judged by its
// state when it was tested.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/BatchedRead.h"
#include "search/FileDecision.h"

namespace zq {
class TzqCustomSearchFiles;
}

namespace search {

class TLookahead {
public:
    /// Files decided ahead per worker at most: enough to keep every worker
    /// busy while the handler takes verdicts, few enough that nothing grows
    /// with the tree (each file in flight costs its name only; each worker one
    /// content buffer).
    static constexpr std::size_t PerWorker = 16;
    /// Threads per processor at most while the files come from a disk:
    /// measured on a two-processor machine, four per processor read a cold
    /// tree some 20% faster than one, in the cache they would be slower.
    static constexpr int DiskThreadsPerProcessor = 4;

    /// Workers 0 decides every file in hand, on the caller's thread. The
    /// worker threads are made when the first file is handed on. Up to
    /// MostWorkers (at least Workers) are made while many verdicts take
    /// longer than files in the cache can, as when they come from a disk:
    /// more reads in flight than processors then pay off, and in the cache
    /// they would only cost.
    explicit TLookahead(int Workers, int MostWorkers = 0);
    /// The worker threads made so far; for tests.
    std::size_t WorkersMade() const { return Workers.size(); }
    /// A verdict slower than this per byte of its file (and slower than a
    /// small file in the cache) counts as one from a disk; for tests, whose
    /// files all come from the cache.
    void SetDiskNanosPerByte(std::int64_t Nanos) { FDiskNanosPerByte = Nanos; }
    ~TLookahead();
    TLookahead(const TLookahead&) = delete;
    TLookahead& operator=(const TLookahead&) = delete;

    /// The criteria of the verdicts to come; when they differ from those in
    /// use, every verdict made with the old ones is dropped.
    void SetCriteria(const TSearchCriteria& Criteria);
    /// Drops every verdict in flight and stops the reading of each at once.
    void Drop();

    /// Decides about the engine's current file as DecideFile would (Matcher,
    /// File and Hooks as there), taking the verdict a worker made ahead when
    /// there is one, and gives the workers the files to come.
    TFileDecision Decide(zq::TzqCustomSearchFiles& Engine, TContentMatcher* Matcher,
                         const TFileInHand& File, const TFileHooks& Hooks);

    /// How many verdicts the handler took from a worker; for tests.
    std::size_t TakenAhead() const { return FTakenAhead; }
    /// Whether the handler decides a file in hand that no worker has begun,
    /// instead of waiting for one; on by default, tests turn it off.
    void SetTakeOver(bool On) { FTakeOver = On; }

private:
    /// The handler's hooks a worker met, to be called on the handler's thread.
    enum class THook : char { StateRead, BeforeContent, AfterContent, StopPoint };
    struct TJob;
    struct TCriteriaSnapshot;
    struct TSharedFolder;
    struct TDecider;
    struct TRingWork;
    void StartWorker();
    /// The matcher of the job's criteria in Decider, made when they changed.
    void PrepareDecider(const TJob& Job, TDecider& Decider);
    /// Publishes a job's verdict and wakes a waiting handler.
    void Publish(TJob& Job);
    /// Decides the job whose chain came back as d, and publishes it; with
    /// Stopping, or once dropped, its verdict is Stopped.
    void FinishChain(TRingWork& Ring, TDecider& Decider, const platform::TBatchReader::TDone& d,
                     std::chrono::steady_clock::time_point Reaped, bool Stopping,
                     const std::function<bool()>* HandlerGoes, bool* Stopped);
    /// Reaps what Ring has finished, waiting up to Millis for the first, and
    /// decides it in walk order with FinishChain; gives the time of the reap.
    std::chrono::steady_clock::time_point ReapInWalkOrder(TRingWork& Ring, TDecider& Decider,
                                                          int Millis, bool Stopping,
                                                          const std::function<bool()>* HandlerGoes,
                                                          bool* Stopped);
    /// Reads Mine and the files that follow it, not yet begun, through the
    /// handler's own ring, and decides them; false when the handler's stop
    /// check said no meanwhile.
    /// MineInHand is set when Mine must be decided in hand the plain way
    /// (a failure, a file longer than one chunk).
    bool DecideBatchInHand(const std::shared_ptr<TJob>& Mine, const TFileHooks& Hooks,
                           bool& MineInHand);
    void NoteDecision(std::int64_t Nanos, std::int64_t Bytes);
    void Work();
    /// Decides a job; HandlerGoes, when given, is the handler's own stop
    /// check, asked as well between chunks, and Stopped is set when it said no.
    void RunJob(TJob& Job, TDecider& Decider, const std::function<bool()>* HandlerGoes = nullptr,
                bool* Stopped = nullptr);
    /// Decides the file in hand on the handler's thread. A file that cannot
    /// be opened because the workers hold the descriptors is decided again
    /// once they have stopped, so no verdict is lost to them.
    /// StatesShown and ReadingsShown: how many of its first state reads and
    /// readings the handler was already shown, from a worker's attempt.
    TFileDecision DecideInHand(const TSearchCriteria& Crit, TContentMatcher* Matcher,
                               const TFileInHand& File, const TFileHooks& Hooks,
                               int StatesShown = 0, int ReadingsShown = 0);
    /// Waits until no worker decides a job, or a stop is asked.
    void WaitIdle(const TFileHooks& Hooks);
    std::shared_ptr<TJob> TakeQueued();
    /// A worker out of jobs: waits awake for a while, unlocked, when every
    /// thread has a processor of its own; true when jobs came meanwhile (or
    /// the pool ends), with Lock held again.
    bool SpinForWork(std::unique_lock<std::mutex>& Lock);
    /// The job of the entry Index of the listing ListingSerial that a worker has
    /// begun or finished; null when the handler decides it itself.
    std::shared_ptr<TJob> ClaimJob(std::uint64_t ListingSerial, std::size_t Index);
    /// Decides queued files while Mine is in the making; false when the
    /// handler's stop check said no meanwhile.
    bool TakeOverWhileWaiting(const TJob& Mine, const TFileHooks& Hooks);
    /// Waits for Mine's verdict, calling the hooks it shows meanwhile; false
    /// when the handler's stop check said no.
    bool WaitForVerdict(const TJob& Mine, const TFileHooks& Hooks, int& Replayed);
    /// Calls the handler's hooks the worker met from Replayed on: all with
    /// Done, else up to the first that must wait for the verdict. True when a
    /// stop point ended the walk.
    bool ReplayHooks(const TJob& Job, const TFileHooks& Hooks, int& Replayed, bool Done);
    void TopUp(zq::TzqCustomSearchFiles& Engine, int DirFd, std::uint64_t Serial,
               std::size_t Index);
    void CancelAll(std::unique_lock<std::mutex>& Lock);

    /// How long a worker out of jobs waits awake for the next ones: the
    /// handler's way through a small folder to its files.
    static constexpr int SpinMicros = 50;
    std::size_t Processors = 1;
    /// Every thread has a processor of its own; set as workers are made.
    std::atomic<bool> MaySpin{false};
    std::size_t WorkerCount = 0; ///< workers now, made or to be made
    std::size_t MostWorkers = 0;
    // Slow verdicts among the recent ones, to tell a disk from the cache.
    std::size_t SlowDecisions = 0;
    std::size_t Decisions = 0;
    /// Reading and searching in the cache goes at gigabytes a second.
    std::int64_t FDiskNanosPerByte = 1;
    std::vector<std::thread> Workers;
    std::mutex Mutex;
    std::condition_variable WorkReady; ///< a job was queued, or the pool ends
    std::condition_variable JobDone;
    std::deque<std::shared_ptr<TJob>> Ahead;   ///< every job in flight, in walk order
    std::deque<std::shared_ptr<TJob>> Pending; ///< those no worker has begun
    std::atomic<bool> HasPending{false};       ///< Pending holds a job; read unlocked
    std::shared_ptr<const TCriteriaSnapshot> Criteria;
    /// Raised to stop every reading in flight; a job reads only while the
    /// generation it was made in is current.
    std::atomic<std::uint64_t> Generation{0};
    bool Quit = false;
    std::size_t IdleWorkers = 0;
    std::atomic<int> RunningJobs{0};
    std::atomic<bool> HandlerWaiting{false};
    // Where the jobs of the listing in hand stand.
    std::uint64_t Serial = 0;
    std::size_t NextScan = 0;
    std::shared_ptr<TSharedFolder> Folder;
    std::unique_ptr<TDecider> HandDecider; ///< the handler's, for jobs it takes
    std::unique_ptr<TRingWork> HandRing;   ///< the handler's, made when first wanted
    bool HandRingTried = false;
    std::size_t FTakenAhead = 0;
    bool FTakeOver = true;
};

} // namespace search
