// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the start of many small files with few system calls: through
// io_uring, each file is opened into a descriptor of the ring only (never the
// process's table), read once and closed again, as one linked chain, and one
// submission carries many chains. Where io_uring is missing or refused, the
// callers keep to the plain calls; nothing here is needed for a right result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Memory.h"

struct io_uring;

namespace platform {

/// How this process reads files: batched through io_uring, or with one plain
/// system call per step.
struct TIoPath {
    bool Batched = false;
    /// Why the plain calls are used; empty when batched.
    std::string Why;
};

/// Tries io_uring once (set-up, descriptors of the ring, one opened and closed
/// folder). DATEISUCHE_IO=plain in the environment forces the plain calls.
TIoPath ProbeIoPath();
/// ProbeIoPath's answer, asked once per process.
const TIoPath& IoPath();
/// A text for --version: which path this system gets, and why.
std::string IoPathText();

/// Makes every later set-up of a reader fail, as a refused io_uring would;
/// for tests.
void SetBatchedReadFailsForTests(bool Fails);

/// Reads the first Chunk bytes of up to Depth files at a time. Not shared
/// between threads: each reading thread holds its own.
class TBatchReader {
public:
    static constexpr unsigned Depth = 32;
    /// No ring is made with fewer descriptors than this left to the process.
    static constexpr unsigned DescriptorsLeft = 256;

    /// What became of one file's chain.
    struct TDone {
        int Slot = -1;
        /// 0, or the system's error of the open or the read.
        int Error = 0;
        /// Bytes read from the start: fewer than the chunk only at the end
        /// of a regular file.
        std::size_t Got = 0;
        const char* Data = nullptr; ///< valid until the slot is released
    };

    /// A reader of Chunk bytes a file; null where io_uring cannot be used.
    static std::unique_ptr<TBatchReader> Make(std::size_t Chunk);
    ~TBatchReader();
    TBatchReader(const TBatchReader&) = delete;
    TBatchReader& operator=(const TBatchReader&) = delete;

    /// Slots free for another file.
    std::size_t Free() const { return FreeSlots.size(); }
    /// Chains submitted and not yet reaped.
    std::size_t InFlight() const { return FInFlight; }
    /// Queues the read of Name in the folder open as DirFd; Name must stay
    /// as it is until the file was reaped. The slot it takes, or -1 when
    /// none is free.
    int Add(int DirFd, const std::string& Name);
    /// Hands what was queued to the system; false when that failed, the
    /// queued files then come back from Reap with the error.
    bool Submit();
    /// Waits up to Millis (0: not at all) for a finished chain, then gives
    /// every finished one to Out; the slots stay taken until released.
    void Reap(int Millis, std::vector<TDone>& Out);
    void Release(int Slot);
    /// After a failed Submit: the slots of the files the system did not
    /// take, to be read some other way. Their slots are never used again,
    /// and the reader takes nothing more.
    std::vector<int> TakeUnsubmitted();
    /// Asks the system to cancel every chain in flight; they still come back
    /// through Reap, with an error.
    void CancelAll();

private:
    explicit TBatchReader(std::size_t Chunk);
    bool Setup();
    void Finish(int Slot, std::vector<TDone>& Out);

    struct TSlot {
        int OpenResult = 0;
        int ReadResult = 0;
        int Left = 0; ///< completions still to come
    };
    std::unique_ptr<io_uring> Ring;
    bool RingUp = false;
    std::size_t Chunk;
    TLargeBuffer Buffers;
    std::vector<TSlot> Slots;
    std::vector<int> FreeSlots;
    std::vector<int> Queued; ///< added, not yet submitted
    std::size_t FInFlight = 0;
    bool Cancelling = false;
    /// Chains the system may still hold without counting them: the buffers
    /// outlive the reader.
    bool Abandoned = false;
};

} // namespace platform
