// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Output.h"

#include "platform/FileSystem.h"
#include "platform/Terminal.h"

#include <algorithm>

#include <unistd.h>

namespace cli {
namespace {

// A pipe's usual capacity: a reader sees rows soon, and a closed pipe or a
// full disk is noticed before the walk has gone much further.
constexpr std::size_t Block = 64 * 1024;

} // namespace

int WriteAll(std::string_view bytes) {
    std::size_t done = 0;
    return platform::WriteFully(STDOUT_FILENO, bytes, done);
}

TOutput::TOutput(TProgressLine& progress)
    : Progress(progress), Terminal(platform::IsTerminal(STDOUT_FILENO)) {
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
    // A signal whose handler only notes it interrupts no block: the rest
    // still goes out, so no row is cut.
    std::size_t done = 0;
    const int error = platform::WriteFully(STDOUT_FILENO, Buffer, done);
    Written += std::upper_bound(Ends.begin(), Ends.end(), done) - Ends.begin();
    Buffer.clear();
    Ends.clear();
    Failed = error;
    return !Failed;
}

} // namespace cli
