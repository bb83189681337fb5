#pragma once
// Drawing one title with Qt's painter: the text as outlines, a black stroke
// under the fill when the scene has its outline, antialiased, premultiplied.

#include <string>
#include <string_view>

#include "render/compositor.hpp"

namespace ribbonfall::render {

// Qt draws text only with a GUI application object: one on the "offscreen"
// platform is made if the process has none (the window's own is used when it
// exists). Call from the thread that makes the first one, before drawing.
void ensure_gui_application();

class TitleDrawer {
public:
    // `family` falls back as fontconfig decides when it is not installed;
    // outline_width 0 draws no outline.
    TitleDrawer(std::string family, double outline_width);

    // The text centred on the point y_quarter/4 below the top-left corner of
    // the raster's origin pixel, at `pixel_size` pixels, in "#rrggbb" (white
    // when the colour does not read). Safe to call from several threads at once.
    TitleRaster draw(std::string_view text, std::string_view colour, double pixel_size, int y_quarter) const;

private:
    std::string family_;
    double outline_width_;
};

}  // namespace ribbonfall::render
