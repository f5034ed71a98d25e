// Well-known folders of the user.
#pragma once

#include <QString>

namespace platform {

/// The user's documents folder, created when missing. Empty when none can be
/// determined or created.
QString DocumentsFolder();

} // namespace platform
