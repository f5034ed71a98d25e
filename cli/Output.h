// SPDX-License-Identifier: GPL-3.0-or-later
// Standard output of dateisuche-cli: whole rows only, whatever ends the
// program, and the first failed write noticed at once.
#pragma once

#include "cli/Progress.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

/// Rows on standard output as bytes. Into a file or a pipe they are gathered
/// and written in blocks that end between two rows, so a program ended by a
/// signal leaves no half row; a terminal sees each row at once, with the
/// progress line taken off first.
class TOutput {
public:
    explicit TOutput(TProgressLine& progress);

    /// Adds one whole row, its end included; false once a write has failed
    /// (the row is then dropped).
    bool Row(std::string_view bytes);
    /// Writes what is gathered; false when anything could not be written.
    bool Flush();
    /// The system's error of the first failed write, 0 while none failed.
    int Error() const { return Failed; }
    /// Rows whose every byte was written, counted from the first.
    std::int64_t RowsWritten() const { return Written; }

private:
    TProgressLine& Progress;
    bool Terminal;
    int Failed = 0;
    std::int64_t Written = 0;
    std::string Buffer;
    /// Where each row in Buffer ends.
    std::vector<std::size_t> Ends;
};

/// Writes bytes whole to standard output; on failure returns the system's
/// error, otherwise 0.
int WriteAll(std::string_view bytes);

} // namespace cli
