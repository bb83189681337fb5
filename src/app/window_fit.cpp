#include "app/window_fit.hpp"

#include <algorithm>

namespace ribbonfall {

WindowPlacement place_window(const ScreenArea& area, int page_width, int page_height, int menu_height,
                             const FrameMargins& frame, int min_page_width, int min_page_height) {
    const int across = frame.left + frame.right;
    const int down = frame.top + frame.bottom + menu_height;
    WindowPlacement placed;
    placed.page_width = std::max(std::min(page_width, area.width - across), std::max(min_page_width, 1));
    placed.page_height = std::max(std::min(page_height, area.height - down), std::max(min_page_height, 1));
    placed.shrunk = placed.page_width < page_width || placed.page_height < page_height;
    const int outer_width = placed.page_width + across;
    const int outer_height = placed.page_height + down;
    placed.x = std::max(area.x + (area.width - outer_width) / 2, area.x);
    placed.y = std::max(area.y + (area.height - outer_height) / 2, area.y);
    return placed;
}

}  // namespace ribbonfall
