// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own properties dialog for one or several items, shown where
// no file manager offers the desktop's.
#pragma once

#include <string>
#include <vector>

class QDialog;
class QWidget;

/// Builds the dialog without showing it. It is not modal and goes away when
/// it is closed; its lines are labels named "Label<n>" and "Value<n>".
QDialog* CreatePropertiesDialog(QWidget* Parent, const std::vector<std::string>& Paths);
