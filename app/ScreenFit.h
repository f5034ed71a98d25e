// SPDX-License-Identifier: GPL-3.0-or-later
// Fitting the window into the screens at start-up, frame included. Where the
// window manager puts a frame around the window, its size is known only once
// the window is shown: the window is fitted first with an estimate of the
// frame and again with the real one.
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace app {

/// Where a window frame of Size asked for at TopLeft goes: onto the area it
/// overlaps most (the first area when it overlaps none), no larger than that
/// area and moved inside it.
QRect FitIntoAreas(QPoint TopLeft, QSize Size, const QList<QRect>& Areas);

/// The available areas of the screens, the primary screen's first.
QList<QRect> ScreenAreas();

/// Fits a top-level window that is not shown yet, at the place and size it
/// asks for, into the screens, and once more when it is shown and its frame
/// is known, unless it has been moved or resized in between.
void FitOnScreens(QWidget* Window);

} // namespace app
