#pragma once
// Drawing one title with the fonts and shaping the layout measures with:
// FreeType's outlines, a black stroke under the fill (FreeType's stroker)
// when the scene has its outline, colour emoji from their bitmaps in their
// own colours with a black edge, antialiased, premultiplied.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "render/compositor.hpp"
#include "ribbonfall/result.hpp"

namespace ribbonfall::fonts {
class TextShaper;
}

namespace ribbonfall::render {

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
    // `family`, or the stand-in the layout measures with when it is not
    // installed; outline_width 0 draws no outline.
    TitleDrawer(std::string family, double outline_width);
    ~TitleDrawer();
    TitleDrawer(const TitleDrawer&) = delete;
    TitleDrawer& operator=(const TitleDrawer&) = delete;

    // The text centred on the point y_quarter/4 below the top-left corner of
    // the raster's origin pixel, at `pixel_size` pixels, in "#rrggbb" (white
    // when the colour does not read). Safe to call from several threads at once.
    // A title past the limits above is refused ("title too large to draw:
    // “HUGE…” at 20000 px"), and so is one whose picture finds no memory.
    // The raster's `advance` is the widest line's pen advance: the width the
    // layout measured.
    Result<TitleRaster> draw(std::string_view text, std::string_view colour, double pixel_size, int y_quarter) const;

private:
    // A shaper per drawing thread: FreeType faces serve one thread at a time.
    Result<std::unique_ptr<fonts::TextShaper>> take_shaper() const;
    void give_back(std::unique_ptr<fonts::TextShaper> shaper) const;

    std::string family_;
    double outline_width_;
    mutable std::mutex idle_mutex_;
    mutable std::vector<std::unique_ptr<fonts::TextShaper>> idle_;
};

}  // namespace ribbonfall::render
