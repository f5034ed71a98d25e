// SPDX-License-Identifier: GPL-3.0-or-later
// Well-known folders of the user.
#pragma once

#include <QString>

namespace platform {

/// The program's settings folder: $XDG_CONFIG_HOME/dateisuche, or
/// ~/.config/dateisuche when that is unset. Not created here. Empty when no
/// configuration folder can be determined.
QString ConfigFolder();

/// The user's documents folder, where earlier versions kept the settings
/// file. Not created here. Empty when none can be determined.
QString DocumentsFolder();

/// Makes a folder and any missing parent; the folders made are the user's
/// alone (0700), as the configuration folders of the desktop are. True when
/// the folder exists afterwards.
bool MakeFolder(const QString& path);

} // namespace platform
