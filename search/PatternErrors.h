// SPDX-License-Identifier: GPL-3.0-or-later
// German texts of the errors PCRE2 reports for a pattern it cannot compile.
#pragma once

#include <QString>

namespace search {

/// The German text of a PCRE2 compile error code (101..199), without a final
/// full stop; empty for a code it does not know.
QString PatternErrorText(int Code);

} // namespace search
