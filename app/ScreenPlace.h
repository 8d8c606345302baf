#pragma once

#include <QPoint>
#include <QRect>

namespace talviron::app {

// Where a window whose frame would cover `window` goes on a screen whose free
// area (without task bars) is `available`: where it is when it fits whole,
// otherwise as near to that as keeps it whole on the screen. A window larger
// than the screen keeps its top left corner, and so its title bar, on it.
QPoint placeWithin(const QRect& window, const QRect& available);

}  // namespace talviron::app
