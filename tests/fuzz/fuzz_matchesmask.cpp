// SPDX-License-Identifier: GPL-3.0-or-later
// Mask matching of names and folder paths: name and mask split at the first
// NUL byte of the input.
#include "search/zqSearchFiles.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    const std::string_view name = input.substr(0, nul);
    const std::string_view mask =
        nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
    volatile bool sink = zq::MatchesMask(name, mask);
    (void)sink;

    // A name matches itself and "*" + itself, whatever its bytes and case.
    if (name.find('*') == std::string_view::npos) {
        if (!zq::MatchesMask(name, name))
            std::abort();
        if (!zq::MatchesMask(name, "*" + std::string(name)))
            std::abort();
    }
    return 0;
}
