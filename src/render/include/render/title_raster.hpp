#pragma once
// Drawing one title with Qt's painter: the text as outlines, a black stroke
// under the fill when the scene has its outline, antialiased, premultiplied.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "render/compositor.hpp"
#include "ribbonfall/result.hpp"

namespace ribbonfall::render {

// Qt draws text only with a GUI application object: one on the "offscreen"
// platform is made if the process has none (the window's own is used when it
// exists). Call from the thread that makes the first one, before drawing.
void ensure_gui_application();

// The most a title may be: characters handed to the text shaper, pixels a
// side and pixels in all (a picture of this size takes 64 MB here and twice
// that while it is drawn).
inline constexpr std::size_t max_title_characters = 4096;
inline constexpr int max_title_side = 32767;
inline constexpr std::int64_t max_title_pixels = std::int64_t{1} << 25;

// The first characters of a title for a message: “弾幕 title…”.
std::string title_excerpt(std::string_view text);

class TitleDrawer {
public:
    // `family` falls back as fontconfig decides when it is not installed;
    // outline_width 0 draws no outline.
    TitleDrawer(std::string family, double outline_width);

    // The text centred on the point y_quarter/4 below the top-left corner of
    // the raster's origin pixel, at `pixel_size` pixels, in "#rrggbb" (white
    // when the colour does not read). Safe to call from several threads at once.
    // A title past the limits above is refused ("title too large to draw:
    // “HUGE…” at 20000 px"), and so is one whose picture finds no memory.
    Result<TitleRaster, std::string> draw(std::string_view text, std::string_view colour, double pixel_size,
                                          int y_quarter) const;

private:
    std::string family_;
    double outline_width_;
};

}  // namespace ribbonfall::render
