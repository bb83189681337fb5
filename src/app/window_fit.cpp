/*
 * Fits a page-sized window into a screen area. The page shrinks to what fits beside the frame and
 * menu bar, but never below its minimum (at least 1). The window is then centred and clamped so
 * that its frame stays inside the area.
 */
#include "app/window_fit.hpp"

#include <algorithm>

namespace ribbonfall::app {

WindowPlacement place_window(const ScreenArea& area, int page_width, int page_height, int menu_height,
                             const FrameMargins& frame, int min_page_width, int min_page_height) {
    const int across = frame.left + frame.right;
    const int down = frame.top + frame.bottom + menu_height;
    WindowPlacement placed;
    // The minimum wins over the space left. For example, a 1000-wide area, a 10+10 frame and a
    // 1200 page give 980.
    placed.page_width = std::max(std::min(page_width, area.width - across), std::max(min_page_width, 1));
    placed.page_height = std::max(std::min(page_height, area.height - down), std::max(min_page_height, 1));
    placed.shrunk = placed.page_width < page_width || placed.page_height < page_height;
    // The window (menu bar and page) centred, its frame kept inside the area:
    // the title bar above it first of all.
    const int width = placed.page_width;
    const int height = placed.page_height + menu_height;
    placed.x = area.x + (area.width - width) / 2;
    placed.y = area.y + (area.height - height) / 2;
    placed.x = std::max(std::min(placed.x, area.x + area.width - frame.right - width), area.x + frame.left);
    // The max is taken last, so a window too tall keeps its top frame edge in the area.
    placed.y = std::max(std::min(placed.y, area.y + area.height - frame.bottom - height), area.y + frame.top);
    return placed;
}

}  // namespace ribbonfall::app
