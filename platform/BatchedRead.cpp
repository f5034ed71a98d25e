// SPDX-License-Identifier: GPL-3.0-or-later
// io_uring chains: openat into a descriptor of the ring, read, close.
#include "platform/BatchedRead.h"

#include "platform/FileSystem.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <liburing.h>
#include <sys/resource.h>

namespace platform {

namespace {

std::atomic<bool> FailsForTests{false};

/// A chain's three completions carry its slot and which step they are.
enum TStep : std::uint64_t { OpenStep = 0, ReadStep = 1, CloseStep = 2, StepCount = 4 };
constexpr std::uint64_t CancelTag = ~std::uint64_t{0};

/// The fewest flags first that spare work: one thread submits, and finished
/// work waits for it rather than interrupting it. An older kernel refuses
/// flags it does not know, and gets fewer.
int InitRing(io_uring& Ring, unsigned Entries) {
    const unsigned tries[] = {
        IORING_SETUP_SUBMIT_ALL | IORING_SETUP_COOP_TASKRUN | IORING_SETUP_TASKRUN_FLAG |
            IORING_SETUP_SINGLE_ISSUER,
        IORING_SETUP_SUBMIT_ALL | IORING_SETUP_COOP_TASKRUN | IORING_SETUP_TASKRUN_FLAG, 0};
    int r = -EINVAL;
    for (const unsigned flags : tries) {
        r = io_uring_queue_init(Entries, &Ring, flags);
        if (r != -EINVAL)
            break;
    }
    return r;
}

/// Whether a ring whose descriptor is Fd leaves the process enough others:
/// the folders of the walk come first.
bool DescriptorsToSpare(int Fd) {
    rlimit limit{};
    return getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
           static_cast<rlim_t>(Fd) + TBatchReader::DescriptorsLeft < limit.rlim_cur;
}

std::string Refused(const char* What, int Error) {
    return std::string(What) + ": " + ErrorText(Error);
}

} // namespace

TIoPath ProbeIoPath() {
    if (const char* env = std::getenv("DATEISUCHE_IO"); env && std::strcmp(env, "plain") == 0)
        return {false, "DATEISUCHE_IO=plain"};
    io_uring ring{};
    if (const int r = InitRing(ring, 4); r < 0)
        return {false, Refused("io_uring lässt sich nicht einrichten", -r)};
    TIoPath path{true, {}};
    io_uring_probe* probe = io_uring_get_probe_ring(&ring);
    if (!DescriptorsToSpare(ring.ring_fd)) {
        path = {false, "zu wenige freie Dateideskriptoren für io_uring"};
    } else if (!probe || !io_uring_opcode_supported(probe, IORING_OP_OPENAT) ||
               !io_uring_opcode_supported(probe, IORING_OP_READ) ||
               !io_uring_opcode_supported(probe, IORING_OP_CLOSE)) {
        path = {false, "io_uring kann Dateien nicht öffnen, lesen und schließen"};
    } else if (const int r = io_uring_register_files_sparse(&ring, 1); r < 0) {
        path = {false, Refused("io_uring hält keine eigenen Deskriptoren", -r)};
    } else {
        // What the reader does, once: a folder opened into the ring and closed.
        io_uring_sqe* sqe = io_uring_get_sqe(&ring);
        io_uring_prep_openat_direct(sqe, AT_FDCWD, "/", O_RDONLY | O_DIRECTORY, 0, 0);
        sqe->flags |= IOSQE_IO_LINK;
        sqe = io_uring_get_sqe(&ring);
        io_uring_prep_close_direct(sqe, 0);
        int result = io_uring_submit_and_wait(&ring, 2);
        for (int i = 0; i < 2 && result >= 0; ++i) {
            io_uring_cqe* cqe = nullptr;
            result = io_uring_wait_cqe(&ring, &cqe);
            if (result == 0) {
                result = cqe->res;
                io_uring_cqe_seen(&ring, cqe);
            }
        }
        if (result < 0)
            path = {false, Refused("io_uring öffnet keine Dateien", -result)};
    }
    if (probe)
        io_uring_free_probe(probe);
    io_uring_queue_exit(&ring);
    return path;
}

const TIoPath& IoPath() {
    static const TIoPath path = ProbeIoPath();
    return path;
}

std::string IoPathText() {
    const TIoPath& path = IoPath();
    if (path.Batched)
        return "Dateizugriff: gebündelt über io_uring";
    return "Dateizugriff: einzelne Systemaufrufe (" + path.Why + ")";
}

void SetBatchedReadFailsForTests(bool Fails) {
    FailsForTests.store(Fails);
}

std::unique_ptr<TBatchReader> TBatchReader::Make(std::size_t Chunk) {
    if (FailsForTests.load() || !IoPath().Batched)
        return nullptr;
    std::unique_ptr<TBatchReader> reader(new TBatchReader(Chunk));
    if (!reader->Setup())
        return nullptr;
    return reader;
}

TBatchReader::TBatchReader(std::size_t ChunkSize)
    : Ring(std::make_unique<io_uring>()), Chunk(ChunkSize) {}

bool TBatchReader::Setup() {
    // Room for every slot's three steps and a cancel.
    if (InitRing(*Ring, 4 * Depth) < 0)
        return false;
    RingUp = true;
    // A ring holds its descriptor as long as it lives.
    if (!DescriptorsToSpare(Ring->ring_fd))
        return false;
    if (io_uring_register_files_sparse(Ring.get(), Depth) < 0)
        return false;
    // Pages are only taken as reads fill them: a small file costs one.
    Buffers = AllocatePageAligned(Depth * Chunk);
    Slots.resize(Depth);
    FreeSlots.reserve(Depth);
    for (int i = static_cast<int>(Depth) - 1; i >= 0; --i)
        FreeSlots.push_back(i);
    return true;
}

TBatchReader::~TBatchReader() {
    if (!RingUp)
        return;
    // The system may still write into the buffers: every chain comes back
    // before they are freed.
    std::vector<TDone> done;
    if (!Queued.empty())
        Submit();
    // A submission that failed may have left chains the system could still
    // take: their buffers are left to the process rather than freed under them.
    if (Abandoned)
        static_cast<void>(Buffers.release());
    while (FInFlight > 0) {
        Cancelling = false;
        CancelAll();
        Reap(100, done);
        done.clear();
    }
    io_uring_queue_exit(Ring.get());
}

int TBatchReader::Add(int DirFd, const std::string& Name) {
    if (FreeSlots.empty())
        return -1;
    const int slot = FreeSlots.back();
    FreeSlots.pop_back();
    const auto base = static_cast<std::uint64_t>(slot) * StepCount;
    // Without blocking on a FIFO nor taking a terminal; the ring's
    // descriptors reach no other program, so no close-on-exec is needed.
    io_uring_sqe* sqe = io_uring_get_sqe(Ring.get());
    io_uring_prep_openat_direct(sqe, DirFd, Name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY, 0,
                                static_cast<unsigned>(slot));
    sqe->flags |= IOSQE_IO_LINK;
    io_uring_sqe_set_data64(sqe, base + OpenStep);
    sqe = io_uring_get_sqe(Ring.get());
    io_uring_prep_read(sqe, slot, Buffers.get() + static_cast<std::size_t>(slot) * Chunk,
                       static_cast<unsigned>(Chunk), 0);
    // A short read breaks a plain link; the close must follow it all the same.
    sqe->flags |= IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
    io_uring_sqe_set_data64(sqe, base + ReadStep);
    sqe = io_uring_get_sqe(Ring.get());
    io_uring_prep_close_direct(sqe, static_cast<unsigned>(slot));
    io_uring_sqe_set_data64(sqe, base + CloseStep);
    Slots[static_cast<std::size_t>(slot)] = {0, 0, 3};
    Queued.push_back(slot);
    return slot;
}

bool TBatchReader::Submit() {
    if (Queued.empty())
        return true;
    std::vector<TDone> none;
    // Whatever the system did not take yet goes again, so that no chain is
    // counted in flight that it never saw.
    int idle = 0;
    while (io_uring_sq_ready(Ring.get()) > 0) {
        const int r = io_uring_submit(Ring.get());
        if (r > 0 || r == -EINTR)
            continue;
        if (r == 0 && ++idle < 3)
            continue;
        // The completion queue is full: making room lets the rest in.
        if ((r == -EAGAIN || r == -EBUSY) && FInFlight > 0) {
            Reap(1, none);
            continue;
        }
        return false;
    }
    FInFlight += Queued.size();
    Queued.clear();
    return true;
}

void TBatchReader::Reap(int Millis, std::vector<TDone>& Out) {
    io_uring_cqe* cqe = nullptr;
    if (Millis > 0 && FInFlight > 0 && io_uring_peek_cqe(Ring.get(), &cqe) != 0) {
        __kernel_timespec ts{Millis / 1000, static_cast<long long>(Millis % 1000) * 1'000'000};
        io_uring_wait_cqe_timeout(Ring.get(), &cqe, &ts);
    }
    while (io_uring_peek_cqe(Ring.get(), &cqe) == 0) {
        const std::uint64_t data = io_uring_cqe_get_data64(cqe);
        const int res = cqe->res;
        io_uring_cqe_seen(Ring.get(), cqe);
        if (data == CancelTag)
            continue;
        const auto slot = static_cast<int>(data / StepCount);
        TSlot& s = Slots[static_cast<std::size_t>(slot)];
        switch (data % StepCount) {
        case OpenStep:
            s.OpenResult = res;
            break;
        case ReadStep:
            s.ReadResult = res;
            break;
        default:
            break;
        }
        if (--s.Left == 0)
            Finish(slot, Out);
    }
    if (FInFlight == 0)
        Cancelling = false;
}

void TBatchReader::Finish(int Slot, std::vector<TDone>& Out) {
    const TSlot& s = Slots[static_cast<std::size_t>(Slot)];
    TDone d;
    d.Slot = Slot;
    if (s.OpenResult < 0)
        d.Error = -s.OpenResult;
    else if (s.ReadResult < 0)
        d.Error = -s.ReadResult;
    else
        d.Got = static_cast<std::size_t>(s.ReadResult);
    d.Data = Buffers.get() + static_cast<std::size_t>(Slot) * Chunk;
    --FInFlight;
    Out.push_back(d);
}

void TBatchReader::Release(int Slot) {
    FreeSlots.push_back(Slot);
}

std::vector<int> TBatchReader::TakeUnsubmitted() {
    std::vector<int> unsent;
    unsent.swap(Queued);
    FreeSlots.clear();
    Abandoned = !unsent.empty();
    return unsent;
}

void TBatchReader::CancelAll() {
    if (FInFlight == 0 || Cancelling)
        return;
    io_uring_sqe* sqe = io_uring_get_sqe(Ring.get());
    if (!sqe)
        return;
    io_uring_prep_cancel64(sqe, 0, IORING_ASYNC_CANCEL_ANY);
    io_uring_sqe_set_data64(sqe, CancelTag);
    if (io_uring_submit(Ring.get()) >= 0)
        Cancelling = true;
}

} // namespace platform
