// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Output.h"

#include <algorithm>
#include <cerrno>

#include <unistd.h>

namespace cli {
namespace {

// A pipe's usual capacity: a reader sees rows soon, and a closed pipe or a
// full disk is noticed before the walk has gone much further.
constexpr std::size_t Block = 64 * 1024;

/// Writes as much of bytes as the system takes; sets error on failure.
std::size_t WritePart(std::string_view bytes, int& error) {
    std::size_t done = 0;
    error = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            // A signal whose handler only notes it: the rest of the block
            // still goes out, so no row is cut.
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

} // namespace

int WriteAll(std::string_view bytes) {
    int error = 0;
    WritePart(bytes, error);
    return error;
}

TOutput::TOutput(TProgressLine& progress)
    : Progress(progress), Terminal(::isatty(STDOUT_FILENO) == 1) {
    if (!Terminal)
        Buffer.reserve(Block + 4096);
}

bool TOutput::Row(std::string_view bytes) {
    if (Failed)
        return false;
    Buffer.append(bytes);
    Ends.push_back(Buffer.size());
    if (Terminal || Buffer.size() >= Block)
        return Flush();
    return true;
}

bool TOutput::Flush() {
    if (Failed)
        return false;
    if (Buffer.empty())
        return true;
    if (Terminal)
        Progress.Clear();
    int error = 0;
    const std::size_t done = WritePart(Buffer, error);
    Written += std::upper_bound(Ends.begin(), Ends.end(), done) - Ends.begin();
    Buffer.clear();
    Ends.clear();
    Failed = error;
    return !Failed;
}

} // namespace cli
