// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's shell actions: opening an item with its associated program
// and asking the file manager (org.freedesktop.FileManager1 on the session
// bus) to show items or their properties. Nothing here waits for the program
// or the file manager, and no path passes through a shell.
#pragma once

#include <QDBusMessage>
#include <QString>
#include <functional>
#include <string>
#include <vector>

class QObject;

namespace platform {

/// Opens the item with the program the desktop associates with it and
/// returns at once; false when no program could be asked.
bool OpenWithAssociatedProgram(const std::string& Path);

/// Whether a session bus can be reached without starting one: its address is
/// set, or the user's runtime folder holds its socket.
bool SessionBusAvailable();

/// The file manager's methods that take a list of items.
inline const char* const ShowItems = "ShowItems";
inline const char* const ShowItemProperties = "ShowItemProperties";

/// The call of Method with the items' file URLs and an empty start-up id.
QDBusMessage FileManagerMessage(const char* Method, const std::vector<std::string>& Paths);

/// Sends Method to the file manager and returns at once. Fallback runs when
/// there is no session bus or no file manager on it, or the file manager
/// answers with an error; a file manager that takes longer than a few
/// seconds to answer is trusted to act all the same. Nothing is reported
/// once Context is gone.
void AskFileManager(QObject* Context, const char* Method, const std::vector<std::string>& Paths,
                    std::function<void()> Fallback);

} // namespace platform
