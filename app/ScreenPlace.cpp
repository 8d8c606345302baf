/*
 * Clamps each axis on its own, so a window too far right moves only sideways.
 */
#include "app/ScreenPlace.h"

#include <algorithm>

namespace talviron::app {

QPoint placeWithin(const QRect& window, const QRect& available) {
    if (available.contains(window))
        return window.topLeft();
    // With available from 0 to 1023, a window 600 wide at 904 goes to 424.
    const int x = std::max(available.left(), std::min(window.left(), available.right() + 1 - window.width()));
    const int y = std::max(available.top(), std::min(window.top(), available.bottom() + 1 - window.height()));
    return {x, y};
}

}  // namespace talviron::app
