// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/Lookahead.h"

#include "platform/BatchedRead.h"
#include "platform/FileSystem.h"
#include "platform/Processors.h"
#include "search/zqSearchFiles.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <string>

namespace search {

namespace {

bool ShortOfDescriptors(const TContentResult& Result) {
    return Result.Outcome == TContentOutcome::Failed &&
           (Result.Error == EMFILE || Result.Error == ENFILE);
}

/// One step of a busy wait that leaves the core's other thread its share.
inline void Relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

} // namespace

struct TLookahead::TCriteriaSnapshot {
    TSearchCriteria Criteria;
    bool TestsText = false;
    std::shared_ptr<const TPattern> Pattern;
};

/// A second descriptor of the folder in hand, shared by its jobs, so that the
/// walk may close its own while workers still read.
struct TLookahead::TSharedFolder {
    platform::TFolderHandle Handle;
};

struct TLookahead::TJob {
    enum TState : int { Queued, Running, Done, Cancelled };
    // Set when the job is made, read-only after.
    std::uint64_t Serial = 0;
    std::size_t Index = 0;
    std::string Name;
    platform::TEntryType Listed = platform::TEntryType::Unknown;
    /// Its file may be read through a ring: a content test made first, in a
    /// folder held open. Set when the job is made, so that any thread may ask.
    bool RingFit = false;
    /// Held until the verdict is made: read only by whoever decides the job.
    std::shared_ptr<TSharedFolder> Folder;
    std::shared_ptr<const TCriteriaSnapshot> Criteria;
    std::uint64_t Generation = 0;
    /// Queued to Running (a worker) or Cancelled (the handler or a drop), and
    /// Running to Done; the results are written before Done is stored.
    std::atomic<int> State{Queued};
    // Written by the worker before Done, read by the handler after.
    TFileDecision Result;
    /// The hooks the worker met, in order. Published one by one, so that the
    /// handler can show what a long reading is about while it waits.
    std::array<THook, 16> Hooks{};
    std::atomic<int> HookCount{0};
    void Record(THook Hook) {
        const int n = HookCount.load(std::memory_order_relaxed);
        if (n < static_cast<int>(Hooks.size())) {
            Hooks[static_cast<std::size_t>(n)] = Hook;
            HookCount.store(n + 1, std::memory_order_release);
        }
    }
    TContentResult Content;
    bool Unreadable = false;
    /// The file could not be opened for want of descriptors: decided again
    /// by the handler.
    bool HandBack = false;
    std::int64_t Nanos = 0;                      ///< how long the decision took
    std::chrono::steady_clock::time_point Start; ///< when its reading was handed to a ring
};

/// What a thread needs to decide jobs: a matcher of its own, made anew when
/// the criteria change.
struct TLookahead::TDecider {
    std::unique_ptr<TContentMatcher> Matcher;
    std::shared_ptr<const TCriteriaSnapshot> MatcherFor;
};

/// A worker's ring and the jobs whose files it reads.
struct TLookahead::TRingWork {
    std::unique_ptr<platform::TBatchReader> Reader;
    std::vector<std::shared_ptr<TJob>> Jobs; ///< by slot
    std::vector<platform::TBatchReader::TDone> Done;
    std::vector<int> Added; ///< the slots of the submission in hand
    bool Broken = false;    ///< a submission failed: nothing more is added
    /// The handler's: a file that must be read the plain way is not read
    /// here, where its reading would not show, but handed back in Redo.
    bool HandsBack = false;
    std::vector<std::shared_ptr<TJob>> Redo;
    // From a disk, where opens and reads wait in the kernel's own threads,
    // the plain calls on more workers read faster: the ring rests while
    // many of its chains wait.
    static constexpr std::size_t Window = 256;
    static constexpr std::size_t SlowToRest = 32;
    static constexpr std::size_t RestFiles = 4096;
    std::size_t Chains = 0;
    std::size_t SlowChains = 0;
    std::size_t RestLeft = 0; ///< files still read the plain way
    /// Makes the ring; false where io_uring cannot be used.
    bool Open() {
        Reader = platform::TBatchReader::Make(TContentMatcher::ChunkSize);
        if (Reader)
            Jobs.resize(platform::TBatchReader::Depth);
        return Reader != nullptr;
    }
    bool Usable() const { return Reader && !Broken && RestLeft == 0; }
    /// A file read the plain way: one less to rest for.
    void PassPlain() { RestLeft -= RestLeft > 0 ? 1 : 0; }
    void NoteChain(bool Slow) {
        SlowChains += Slow ? 1 : 0;
        if (SlowChains >= SlowToRest) {
            RestLeft = RestFiles;
        } else if (++Chains < Window) {
            return;
        }
        Chains = 0;
        SlowChains = 0;
    }
};

TLookahead::TLookahead(int Count, int Most)
    : Processors(static_cast<std::size_t>(std::max(1, platform::UsableProcessors()))),
      WorkerCount(Count > 0 ? static_cast<std::size_t>(Count) : 0),
      MostWorkers(std::max(WorkerCount, Most > 0 ? static_cast<std::size_t>(Most) : 0)),
      Criteria(std::make_shared<TCriteriaSnapshot>()), HandDecider(std::make_unique<TDecider>()) {}

void TLookahead::StartWorker() {
    Workers.emplace_back([this] { Work(); });
    MaySpin.store(Workers.size() + 1 <= Processors, std::memory_order_relaxed);
}

void TLookahead::NoteDecision(std::int64_t Nanos, std::int64_t Bytes) {
    // A file in the cache is decided in some microseconds, and a big one at
    // the speed of memory; one from a disk keeps the thread waiting at
    // nearly every file.
    constexpr std::int64_t SlowNanos = 200'000;
    constexpr std::size_t Window = 256;
    constexpr std::size_t SlowToGrow = 32;
    ++Decisions;
    if (Nanos > SlowNanos && Nanos > Bytes * FDiskNanosPerByte)
        ++SlowDecisions;
    if (SlowDecisions >= SlowToGrow) {
        if (WorkerCount < MostWorkers) {
            ++WorkerCount;
            StartWorker();
        }
        SlowDecisions = 0;
        Decisions = 0;
    } else if (Decisions >= Window) {
        SlowDecisions = 0;
        Decisions = 0;
    }
}

TLookahead::~TLookahead() {
    {
        std::unique_lock lock(Mutex);
        Quit = true;
        CancelAll(lock);
    }
    WorkReady.notify_all();
    for (std::thread& t : Workers)
        t.join();
}

void TLookahead::SetCriteria(const TSearchCriteria& NewCriteria) {
    // Only the handler's thread sets them, so it reads them unlocked.
    if (Criteria->Criteria == NewCriteria)
        return;
    auto snapshot = std::make_shared<TCriteriaSnapshot>();
    snapshot->Criteria = NewCriteria;
    snapshot->TestsText = TextFilterActive(NewCriteria.Text);
    snapshot->Pattern = PatternOf(NewCriteria);
    std::unique_lock lock(Mutex);
    CancelAll(lock);
    Criteria = std::move(snapshot);
}

void TLookahead::Drop() {
    std::unique_lock lock(Mutex);
    CancelAll(lock);
}

void TLookahead::CancelAll(std::unique_lock<std::mutex>&) {
    ++Generation;
    for (const auto& job : Ahead) {
        int queued = TJob::Queued;
        job->State.compare_exchange_strong(queued, TJob::Cancelled);
    }
    Ahead.clear();
    Pending.clear();
    HasPending.store(false, std::memory_order_relaxed);
    Serial = 0;
    NextScan = 0;
    Folder.reset();
}

void TLookahead::PrepareDecider(const TJob& Job, TDecider& Decider) {
    const TCriteriaSnapshot& criteria = *Job.Criteria;
    if (!criteria.TestsText) {
        Decider.Matcher.reset();
    } else if (Decider.MatcherFor != Job.Criteria || !Decider.Matcher) {
        Decider.Matcher = std::make_unique<TContentMatcher>(
            criteria.Criteria.Text, TextOptionsOf(criteria.Criteria), criteria.Pattern);
    }
    Decider.MatcherFor = Job.Criteria;
}

void TLookahead::RunJob(TJob& Job, TDecider& Decider, const std::function<bool()>* HandlerGoes,
                        bool* Stopped) {
    const TCriteriaSnapshot& criteria = *Job.Criteria;
    PrepareDecider(Job, Decider);

    TFileHooks hooks;
    hooks.StateRead = [&] { Job.Record(THook::StateRead); };
    hooks.BeforeContent = [&] { Job.Record(THook::BeforeContent); };
    hooks.AfterContent = [&](const TContentResult& result, bool unreadable) {
        Job.Record(THook::AfterContent);
        Job.Content = result;
        Job.Unreadable = unreadable;
        Job.HandBack = ShortOfDescriptors(result);
    };
    hooks.StopPoint = [&] {
        Job.Record(THook::StopPoint);
        return false;
    };
    const std::uint64_t generation = Job.Generation;
    hooks.KeepGoing = [this, generation, HandlerGoes, Stopped] {
        if (Generation.load(std::memory_order_relaxed) != generation)
            return false;
        if (HandlerGoes && *HandlerGoes && !(*HandlerGoes)()) {
            *Stopped = true;
            return false;
        }
        return true;
    };
    static const std::string noPath;
    const auto start = std::chrono::steady_clock::now();
    Job.Result = DecideFile(criteria.Criteria, Decider.Matcher.get(),
                            {Job.Folder->Handle.Fd(), Job.Name, noPath, Job.Listed}, hooks);
    Job.Nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                    std::chrono::steady_clock::now() - start)
                    .count();
    Job.Folder.reset();
    Job.State.store(TJob::Done);
}

void TLookahead::Publish(TJob& Job) {
    Job.Folder.reset();
    Job.State.store(TJob::Done);
    --RunningJobs;
    // The handler is only woken when it sleeps; most of the time it finds
    // the verdict done, or is still busy with its own.
    if (HandlerWaiting.load()) {
        std::lock_guard lock(Mutex);
        JobDone.notify_one();
    }
}

std::chrono::steady_clock::time_point
TLookahead::ReapInWalkOrder(TRingWork& Ring, TDecider& Decider, int Millis, bool Stopping,
                            const std::function<bool()>* HandlerGoes, bool* Stopped) {
    Ring.Done.clear();
    Ring.Reader->Reap(Millis, Ring.Done);
    const auto reaped = std::chrono::steady_clock::now();
    // In walk order, which is how the handler takes them.
    std::sort(Ring.Done.begin(), Ring.Done.end(), [&](const auto& a, const auto& b) {
        return Ring.Jobs[static_cast<std::size_t>(a.Slot)]->Index <
               Ring.Jobs[static_cast<std::size_t>(b.Slot)]->Index;
    });
    for (const platform::TBatchReader::TDone& d : Ring.Done)
        FinishChain(Ring, Decider, d, reaped, Stopping || (Stopped && *Stopped), HandlerGoes,
                    Stopped);
    return reaped;
}

void TLookahead::FinishChain(TRingWork& Ring, TDecider& Decider,
                             const platform::TBatchReader::TDone& d,
                             std::chrono::steady_clock::time_point Reaped, bool Stopping,
                             const std::function<bool()>* HandlerGoes, bool* Stopped) {
    const std::shared_ptr<TJob> job = std::move(Ring.Jobs[static_cast<std::size_t>(d.Slot)]);
    const auto redo = [&] {
        if (!Ring.HandsBack) {
            RunJob(*job, Decider, HandlerGoes, Stopped);
            return false;
        }
        Ring.Redo.push_back(job);
        Ring.Reader->Release(d.Slot);
        return true;
    };
    if (Stopping || Generation.load(std::memory_order_relaxed) != job->Generation) {
        job->Result.Outcome = TFileOutcome::Stopped;
    } else if (d.Error != 0 || d.Got >= TContentMatcher::ChunkSize) {
        // A failure and a file longer than one chunk are decided as without
        // a ring.
        if (redo())
            return;
    } else {
        // Read in the cache, a chain is done when its submission returns.
        constexpr std::int64_t SlowNanos = 200'000;
        job->Nanos =
            std::chrono::duration_cast<std::chrono::nanoseconds>(Reaped - job->Start).count();
        Ring.NoteChain(job->Nanos > SlowNanos);
        PrepareDecider(*job, Decider);
        const TContentResult result = Decider.Matcher->SearchLoaded(d.Data, d.Got);
        // A hit's row needs its state, which must show the file as read.
        std::optional<platform::TEntryState> state;
        if (result.Found()) {
            state = platform::GetEntryStateAt(job->Folder->Handle.Fd(), job->Name);
            if (!state || !state->IsRegular || state->Size != static_cast<std::int64_t>(d.Got))
                state.reset();
        }
        if (result.Found() && !state) {
            if (redo())
                return;
        } else {
            job->Record(THook::BeforeContent);
            job->Content = result;
            job->Record(THook::AfterContent);
            job->Record(THook::StopPoint);
            job->Result.Outcome = result.Found() ? TFileOutcome::Hit : TFileOutcome::Rejected;
            if (state)
                job->Result.State = *state;
        }
    }
    Ring.Reader->Release(d.Slot);
    Publish(*job);
}

void TLookahead::Work() {
    TDecider decider;
    TRingWork ring;
    ring.Open();
    std::vector<std::shared_ptr<TJob>> taken;
    std::vector<std::shared_ptr<TJob>> plain;
    const auto inFlight = [&] { return ring.Reader ? ring.Reader->InFlight() : 0; };

    for (;;) {
        taken.clear();
        plain.clear();
        const bool busy = inFlight() > 0;
        std::size_t room = 1;
        if (ring.Usable())
            room = std::max<std::size_t>(ring.Reader->Free(), 1);
        {
            std::unique_lock lock(Mutex);
            if (!busy && SpinForWork(lock)) {
                // Work came while spinning.
            } else if (!busy) {
                ++IdleWorkers;
                WorkReady.wait(lock, [this] { return Quit || !Pending.empty(); });
                --IdleWorkers;
            }
            if (Quit)
                break;
            // The newest first: the handler decides the nearest files itself
            // when no worker has begun them, so both work without waiting.
            // The handler takes over the nearest files no worker has begun:
            // a ring takes the farther half.
            if (ring.Usable())
                room = std::min(room, (Pending.size() + 1) / 2);
            while (!Pending.empty() && taken.size() < room) {
                taken.push_back(std::move(Pending.back()));
                Pending.pop_back();
                // Counted as it leaves the queue, so that no one waiting for
                // the workers to be idle misses a job about to begin.
                ++RunningJobs;
            }
            HasPending.store(!Pending.empty(), std::memory_order_relaxed);
        }
        std::size_t added = 0;
        ring.Added.clear();
        for (std::shared_ptr<TJob>& job : taken) {
            int queued = TJob::Queued;
            if (!job->State.compare_exchange_strong(queued, TJob::Running)) {
                // Let go of it before counting down: a handler waiting for
                // the workers to be idle wants the folder descriptor back
                // that a dropped job may be the last to hold.
                job.reset();
                --RunningJobs;
                continue;
            }
            int slot = -1;
            if (ring.Usable() && job->RingFit &&
                (slot = ring.Reader->Add(job->Folder->Handle.Fd(), job->Name)) >= 0) {
                ring.Jobs[static_cast<std::size_t>(slot)] = std::move(job);
                ring.Added.push_back(slot);
                ++added;
            } else {
                ring.PassPlain();
                plain.push_back(std::move(job));
            }
        }
        if (added > 0 && !ring.Reader->Submit()) {
            // What was not handed to the system is decided with the plain
            // calls, and the ring only finishes what it holds.
            ring.Broken = true;
            for (const int slot : ring.Reader->TakeUnsubmitted())
                plain.push_back(std::move(ring.Jobs[static_cast<std::size_t>(slot)]));
        }
        // Timed from the end of the submission, which reads files in the
        // cache itself: only a read from a disk makes a verdict slow.
        const auto submitted = std::chrono::steady_clock::now();
        for (const int slot : ring.Added)
            if (const auto& job = ring.Jobs[static_cast<std::size_t>(slot)])
                job->Start = submitted;
        for (std::shared_ptr<TJob>& job : plain) {
            RunJob(*job, decider);
            Publish(*job);
        }
        if (inFlight() == 0)
            continue;
        // Waits for the first chain only while no file is waiting to be
        // handed on; files in the cache are read before the submission
        // returns.
        const bool moreWaiting = room > 0 && taken.size() == room;
        ReapInWalkOrder(ring, decider, moreWaiting ? 0 : 10, false, nullptr, nullptr);
        // A drop ends the readings in flight; so does one that waits longer
        // than any read from a disk should (a FIFO put in a file's place).
        const std::uint64_t generation = Generation.load(std::memory_order_relaxed);
        const auto now = std::chrono::steady_clock::now();
        for (const std::shared_ptr<TJob>& job : ring.Jobs)
            if (job &&
                (job->Generation != generation || now - job->Start > std::chrono::seconds(1))) {
                ring.Reader->CancelAll();
                break;
            }
    }
    // Every chain comes back before the folders its jobs hold are closed.
    ring.Reader.reset();
}

bool TLookahead::SpinForWork(std::unique_lock<std::mutex>& Lock) {
    // With a processor for every thread, a worker that runs dry waits a
    // moment awake (yielding to any thread that wants the processor): the
    // handler lists the next folder and hands its files on within
    // microseconds, sooner than a sleeping thread is woken, and no wake-up
    // is asked of it. With more threads than processors (a disk) it sleeps
    // at once, so as not to take a processor from another thread. Pausing
    // instead of yielding measured as fast, with runs of ten seconds and
    // more now and then on a virtual machine.
    if (!Pending.empty())
        return true;
    if (!MaySpin.load(std::memory_order_relaxed))
        return false;
    Lock.unlock();
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(SpinMicros);
    while (!HasPending.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    Lock.lock();
    return !Pending.empty() || Quit;
}

std::shared_ptr<TLookahead::TJob> TLookahead::TakeQueued() {
    std::lock_guard lock(Mutex);
    for (const auto& job : Ahead) {
        int queued = TJob::Queued;
        if (job->State.compare_exchange_strong(queued, TJob::Running))
            return job;
    }
    return nullptr;
}

void TLookahead::TopUp(zq::TzqCustomSearchFiles& Engine, int DirFd, std::uint64_t ListingSerial,
                       std::size_t Index) {
    const std::size_t bound = PerWorker * WorkerCount;
    std::unique_lock lock(Mutex);
    // Topped up in batches, so that the workers are woken once per batch.
    // Without a content test a decision is one state read, cheaper than
    // handing it to another thread: such files are decided in hand.
    if (Ahead.size() > bound / 2 || !Criteria->TestsText)
        return;
    // Made with the first job: a process with a second thread pays more for
    // every system call, which a search without a content test would pay
    // for nothing.
    while (Workers.size() < WorkerCount)
        StartWorker();
    if (Serial != ListingSerial) {
        Serial = ListingSerial;
        NextScan = Index + 1;
        Folder.reset();
    }
    NextScan = std::max(NextScan, Index + 1);
    const zq::TSearchRecInstance* rec = Engine.CurrentRec();
    const std::size_t count = rec->EntryCount();
    std::size_t queued = 0;
    while (Ahead.size() < bound && NextScan < count) {
        const std::size_t i = NextScan;
        // The walk enters a folder before it comes to the files after it, and
        // a verdict made for them meanwhile would be lost: the files beyond
        // wait until the walk is back.
        // Entries the walk passes over (".", ".." among them) are no folder
        // it enters.
        if (zq::TzqCustomSearchFiles::PassesOver(rec->EntryName(i))) {
            ++NextScan;
            continue;
        }
        const platform::TEntryType type = rec->EntryTypeAt(i);
        if (Engine.SubDirectories &&
            (type == platform::TEntryType::Directory || type == platform::TEntryType::Unknown))
            break;
        ++NextScan;
        if (!Engine.IsUpcomingFile(i))
            continue;
        if (!Folder) {
            auto folder = std::make_shared<TSharedFolder>();
            // Out of descriptors: the files are decided in hand.
            if (!folder->Handle.Duplicate(DirFd)) {
                NextScan = count;
                break;
            }
            Folder = std::move(folder);
        }
        auto job = std::make_shared<TJob>();
        job->Serial = ListingSerial;
        job->Index = i;
        job->Name.assign(rec->EntryName(i));
        job->Listed = rec->EntryTypeAt(i);
        job->RingFit = Criteria->TestsText &&
                       TestsContentFirst(Folder->Handle.Fd(), job->Listed, Criteria->Criteria);
        job->Folder = Folder;
        job->Criteria = Criteria;
        job->Generation = Generation.load(std::memory_order_relaxed);
        Ahead.push_back(job);
        Pending.push_back(std::move(job));
        HasPending.store(true, std::memory_order_relaxed);
        ++queued;
    }
    // Once the files up to the next sub-folder (or the listing's end) are all
    // handed on, only their jobs hold the shared folder: it closes with the
    // last of them, so the walk goes down with no descriptor more than it
    // holds alone.
    if (Ahead.size() < bound || NextScan >= count)
        Folder.reset();
    const std::size_t wake = std::min(queued, IdleWorkers);
    lock.unlock();
    for (std::size_t i = 0; i < wake; ++i)
        WorkReady.notify_one();
}

TFileDecision TLookahead::Decide(zq::TzqCustomSearchFiles& Engine, TContentMatcher* Matcher,
                                 const TFileInHand& File, const TFileHooks& Hooks) {
    // Held here: a hook may set new criteria meanwhile.
    const std::shared_ptr<const TCriteriaSnapshot> snapshot = Criteria;
    const TSearchCriteria& criteria = snapshot->Criteria;
    zq::TSearchRecInstance* rec = Engine.CurrentRec();
    // Nothing is decided ahead in a search without a content test; only the
    // handler's thread touches Ahead.
    if (WorkerCount == 0 || File.DirFd < 0 || !rec || (!snapshot->TestsText && Ahead.empty()))
        return DecideInHand(criteria, Matcher, File, Hooks);
    const std::uint64_t serial = rec->ListingSerial();
    const std::size_t index = rec->EntryIndex();

    if (!HandRingTried && FTakeOver) {
        HandRingTried = true;
        auto ring = std::make_unique<TRingWork>();
        ring->HandsBack = true;
        if (ring->Open())
            HandRing = std::move(ring);
    }
    if (HandRing)
        HandRing->PassPlain();
    const std::shared_ptr<TJob> mine = ClaimJob(serial, index);
    TopUp(Engine, File.DirFd, serial, index);
    if (!mine)
        return DecideInHand(criteria, Matcher, File, Hooks);
    if (FTakeOver && mine->State.load() == TJob::Queued) {
        bool inHand = false;
        if (!DecideBatchInHand(mine, Hooks, inHand)) {
            Drop();
            return DecideInHand(criteria, Matcher, File, Hooks);
        }
        if (inHand)
            return DecideInHand(criteria, Matcher, File, Hooks);
    }
    if (!TakeOverWhileWaiting(*mine, Hooks)) {
        Drop();
        return DecideInHand(criteria, Matcher, File, Hooks);
    }
    int replayed = 0;
    if (!WaitForVerdict(*mine, Hooks, replayed)) {
        Drop();
        return DecideInHand(criteria, Matcher, File, Hooks);
    }
    if (mine->HandBack) {
        // Decided as it would have been in hand; what the wait showed of the
        // worker's attempt is not shown twice.
        const auto shown = [&](THook Hook) {
            return static_cast<int>(
                std::count(mine->Hooks.begin(), mine->Hooks.begin() + replayed, Hook));
        };
        return DecideInHand(criteria, Matcher, File, Hooks, shown(THook::StateRead),
                            shown(THook::BeforeContent));
    }
    ++FTakenAhead;
    NoteDecision(mine->Nanos, mine->Result.State.Size);
    if (ReplayHooks(*mine, Hooks, replayed, true))
        return {TFileOutcome::Stopped, mine->Result.State};
    // A reading cut by a drop is done again, unless the handler stops too.
    if (mine->Result.Outcome == TFileOutcome::Stopped && (!Hooks.KeepGoing || Hooks.KeepGoing()))
        return DecideInHand(criteria, Matcher, File, Hooks);
    return mine->Result;
}

bool TLookahead::DecideBatchInHand(const std::shared_ptr<TJob>& Mine, const TFileHooks& Hooks,
                                   bool& MineInHand) {
    TRingWork& ring = *HandRing;
    int queued = TJob::Queued;
    if (!Mine->State.compare_exchange_strong(queued, TJob::Running))
        return true; // a worker has begun it
    ++RunningJobs;
    std::vector<std::shared_ptr<TJob>> jobs{Mine};
    {
        // The nearest files after it that no worker has begun, as many as
        // are left to the handler: the workers take the farther ones.
        std::lock_guard lock(Mutex);
        const std::size_t most = std::min(ring.Reader->Free(), 1 + (Pending.size() + 1) / 2);
        for (const std::shared_ptr<TJob>& job : Ahead) {
            if (jobs.size() >= most)
                break;
            int q = TJob::Queued;
            if (job->RingFit && job->State.compare_exchange_strong(q, TJob::Running)) {
                ++RunningJobs;
                jobs.push_back(job);
            }
        }
    }
    for (const std::shared_ptr<TJob>& job : jobs) {
        const int slot = ring.Reader->Add(job->Folder->Handle.Fd(), job->Name);
        ring.Jobs[static_cast<std::size_t>(slot)] = job;
    }
    bool stopped = false;
    if (!ring.Reader->Submit()) {
        ring.Broken = true;
        for (const int slot : ring.Reader->TakeUnsubmitted()) {
            const std::shared_ptr<TJob> job = std::move(ring.Jobs[static_cast<std::size_t>(slot)]);
            RunJob(*job, *HandDecider, &Hooks.KeepGoing, &stopped);
            Publish(*job);
        }
    }
    const auto submitted = std::chrono::steady_clock::now();
    for (const std::shared_ptr<TJob>& job : jobs)
        job->Start = submitted;
    // Every chain comes back before the handler goes on; while they wait
    // (on a disk), the stop check is asked as between the chunks of a file.
    while (ring.Reader->InFlight() > 0) {
        const auto reaped = ReapInWalkOrder(ring, *HandDecider, stopped ? 100 : 10, stopped,
                                            &Hooks.KeepGoing, &stopped);
        if (!stopped && ring.Reader->InFlight() > 0 && Hooks.KeepGoing && !Hooks.KeepGoing())
            stopped = true;
        // A read that waits longer than any disk takes (a FIFO put in a
        // file's place) is cancelled, and its file decided the plain way.
        if (stopped || reaped - submitted > std::chrono::seconds(1))
            ring.Reader->CancelAll();
    }
    // The files to be read the plain way: the one in hand by the handler,
    // showing its reading as it goes; the others queued again, for a worker
    // or for when the walk comes to them.
    std::size_t requeued = 0;
    {
        std::lock_guard lock(Mutex);
        for (std::shared_ptr<TJob>& job : ring.Redo) {
            --RunningJobs;
            if (job == Mine || job->Generation != Generation.load(std::memory_order_relaxed)) {
                MineInHand = MineInHand || job == Mine;
                job->Folder.reset();
                job->State.store(TJob::Cancelled);
                continue;
            }
            job->State.store(TJob::Queued);
            Pending.push_back(std::move(job));
            HasPending.store(true, std::memory_order_relaxed);
            ++requeued;
        }
        ring.Redo.clear();
        requeued = std::min(requeued, IdleWorkers);
    }
    for (std::size_t i = 0; i < requeued; ++i)
        WorkReady.notify_one();
    return !stopped;
}

std::shared_ptr<TLookahead::TJob> TLookahead::ClaimJob(std::uint64_t ListingSerial,
                                                       std::size_t Index) {
    std::unique_lock lock(Mutex);
    // Jobs of another listing or of entries passed by are of no use.
    while (!Ahead.empty() &&
           (Ahead.front()->Serial != ListingSerial || Ahead.front()->Index < Index)) {
        int queued = TJob::Queued;
        Ahead.front()->State.compare_exchange_strong(queued, TJob::Cancelled);
        Ahead.pop_front();
    }
    if (Ahead.empty() || Ahead.front()->Index != Index)
        return nullptr;
    std::shared_ptr<TJob> mine = std::move(Ahead.front());
    Ahead.pop_front();
    // One no worker has begun is quicker decided in hand than handed over:
    // with the handler's ring together with the next few, else alone.
    int queued = TJob::Queued;
    if (FTakeOver && !(HandRing && HandRing->Usable() && mine->RingFit) &&
        mine->State.compare_exchange_strong(queued, TJob::Cancelled))
        return nullptr;
    return mine;
}

bool TLookahead::TakeOverWhileWaiting(const TJob& Mine, const TFileHooks& Hooks) {
    // Meanwhile the handler decides the files further on that no worker has
    // begun, rather than wait idle. Those readings ask the handler's stop
    // check as its own do, and a stop ends the wait at once.
    bool stopped = false;
    while (Mine.State.load() != TJob::Done && FTakeOver && !stopped) {
        const std::shared_ptr<TJob> other = TakeQueued();
        if (!other)
            break;
        RunJob(*other, *HandDecider, &Hooks.KeepGoing, &stopped);
        stopped = stopped || (Hooks.KeepGoing && !Hooks.KeepGoing());
    }
    return !stopped;
}

bool TLookahead::ReplayHooks(const TJob& Job, const TFileHooks& Hooks, int& Replayed, bool Done) {
    // While the handler waits, the hooks that only show what is going on (the
    // state read, the start of a reading) are called as the worker meets
    // them, so that a long reading shows as it would in hand; the rest follow
    // with the verdict.
    const int count = Job.HookCount.load(std::memory_order_acquire);
    for (; Replayed < count; ++Replayed) {
        const THook hook = Job.Hooks[static_cast<std::size_t>(Replayed)];
        if (!Done && hook != THook::StateRead && hook != THook::BeforeContent)
            return false;
        switch (hook) {
        case THook::StateRead:
            if (Hooks.StateRead)
                Hooks.StateRead();
            break;
        case THook::BeforeContent:
            if (Hooks.BeforeContent)
                Hooks.BeforeContent();
            break;
        case THook::AfterContent:
            if (Hooks.AfterContent)
                Hooks.AfterContent(Job.Content, Job.Unreadable);
            break;
        case THook::StopPoint:
            if (Hooks.StopPoint && Hooks.StopPoint())
                return true;
            break;
        }
    }
    return false;
}

bool TLookahead::WaitForVerdict(const TJob& Mine, const TFileHooks& Hooks, int& Replayed) {
    // A verdict in the making is usually a few microseconds off: waited for
    // by yielding first, as putting a thread to sleep and waking it costs
    // more than that.
    for (int spin = 0; spin < 4096 && Mine.State.load(std::memory_order_relaxed) != TJob::Done;
         ++spin)
        Relax();
    const auto spinUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
    while (Mine.State.load() != TJob::Done) {
        if (std::chrono::steady_clock::now() < spinUntil) {
            std::this_thread::yield();
            continue;
        }
        // The hooks run unlocked: they may pump, and what a pump runs may drop.
        ReplayHooks(Mine, Hooks, Replayed, false);
        bool timedOut = false;
        {
            std::unique_lock lock(Mutex);
            HandlerWaiting.store(true);
            // Waits in steps as short as the window's pumps, so that it
            // answers, and a stop asked for meanwhile ends the reading of
            // even a huge file.
            if (Mine.State.load() != TJob::Done)
                timedOut = JobDone.wait_for(lock, std::chrono::milliseconds(10)) ==
                           std::cv_status::timeout;
            HandlerWaiting.store(false);
        }
        if (timedOut && Hooks.KeepGoing && !Hooks.KeepGoing())
            return false;
    }
    return true;
}

TFileDecision TLookahead::DecideInHand(const TSearchCriteria& Crit, TContentMatcher* Matcher,
                                       const TFileInHand& File, const TFileHooks& Hooks,
                                       int StatesShown, int ReadingsShown) {
    if (Workers.empty())
        return DecideFile(Crit, Matcher, File, Hooks);
    // The hooks forward to the handler's, but once the file could not be
    // opened for want of descriptors nothing more is said of this attempt,
    // and the next one does not show again what this one showed. Each hook
    // holds one pointer, so that making them allocates nothing.
    struct TAttempt {
        const TFileHooks& Hooks;
        bool Again = false;
        bool Short = false;
        int StatesShown = 0;
        int ReadingsShown = 0;
        int StatesLeft = 0;
        int ReadingsLeft = 0;
    } a{Hooks, false, false, StatesShown, ReadingsShown};
    TFileHooks hooks;
    hooks.StateRead = [p = &a] {
        if (p->StatesLeft > 0)
            --p->StatesLeft;
        else if (!p->Short && (++p->StatesShown, p->Hooks.StateRead))
            p->Hooks.StateRead();
    };
    hooks.BeforeContent = [p = &a] {
        if (p->ReadingsLeft > 0)
            --p->ReadingsLeft;
        else if (!p->Short && (++p->ReadingsShown, p->Hooks.BeforeContent))
            p->Hooks.BeforeContent();
    };
    hooks.AfterContent = [p = &a](const TContentResult& Result, bool Unreadable) {
        if (!p->Again && ShortOfDescriptors(Result))
            p->Short = true;
        else if (!p->Short && p->Hooks.AfterContent)
            p->Hooks.AfterContent(Result, Unreadable);
    };
    hooks.KeepGoing = [p = &a] { return !p->Hooks.KeepGoing || p->Hooks.KeepGoing(); };
    hooks.StopPoint = [p = &a] { return !p->Short && p->Hooks.StopPoint && p->Hooks.StopPoint(); };
    a.StatesLeft = a.StatesShown;
    a.ReadingsLeft = a.ReadingsShown;
    const TFileDecision d = DecideFile(Crit, Matcher, File, hooks);
    if (!a.Short)
        return d;
    // The workers' readings hold the descriptors: they stop, and the file is
    // decided as with no workers.
    Drop();
    WaitIdle(Hooks);
    a.Again = true;
    a.Short = false;
    a.StatesLeft = a.StatesShown;
    a.ReadingsLeft = a.ReadingsShown;
    return DecideFile(Crit, Matcher, File, hooks);
}

void TLookahead::WaitIdle(const TFileHooks& Hooks) {
    while (RunningJobs.load() > 0) {
        if (Hooks.KeepGoing && !Hooks.KeepGoing())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace search
