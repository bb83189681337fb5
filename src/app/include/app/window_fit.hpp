#pragma once
// Where a window opens and how large, so that it fits the screen it opens on.
// Plain C++: every screen size can be tried without a display.

namespace ribbonfall::app {

struct ScreenArea {
    int x = 0, y = 0, width = 0, height = 0;  // the screen's available area (panels left out)
};

// What the window manager adds around the window (title bar on top).
struct FrameMargins {
    int left = 0, top = 0, right = 0, bottom = 0;
};

struct WindowPlacement {
    int x = 0, y = 0;    // where the window's frame starts
    int page_width = 0;  // what the page gets
    int page_height = 0;
    bool shrunk = false;  // smaller than asked for: the page has to scroll
};

// The page size asked for when the whole window (frame and menu bar
// included) fits the area, else as much of it as the area holds; the window
// centred in the area, moved in where its frame would leave the area (the
// title bar never goes above it). The page never gets less than `min_page_*`.
WindowPlacement place_window(const ScreenArea& area, int page_width, int page_height, int menu_height,
                             const FrameMargins& frame, int min_page_width = 1, int min_page_height = 1);

}  // namespace ribbonfall::app
