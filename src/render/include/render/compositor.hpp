#pragma once
// Placing drawn titles on a frame: where a title is at a frame, which titles
// are alive at a frame, and premultiplied "over" onto a band of frame rows.
// Plain C++; the titles are drawn elsewhere.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "danmaku/scene.hpp"

namespace ribbonfall::render {

// A title drawn once, as two coverages per pixel: of the whole title (its
// alpha) in the low byte, and of its fill in the high byte. The fill has the
// title's colour and the rest of the title is its black outline, so the
// premultiplied pixel is (alpha, fill × colour): half the memory of ARGB.
// A title with colour glyphs (emoji) also keeps its premultiplied ARGB
// pixels, which are then what is drawn; the coverage still marks its spans.
// The title's centre, rounded down to the quarter pixel vertically and
// exactly horizontally, falls on the top-left corner of pixel
// (origin_x, origin_y).
struct TitleRaster {
    int width = 0;
    int height = 0;
    int origin_x = 0;
    int origin_y = 0;
    std::uint32_t colour = 0xffffff;  // 0xRRGGBB of the fill
    double advance = 0;               // pixels: the widest line's pen advance
    std::vector<std::uint16_t> coverage;
    std::vector<std::uint32_t> pixels;  // empty unless the title has colour glyphs
    // Per row, the columns [first, second) outside which nothing is covered,
    // so that compositing skips the empty ends; empty: every column.
    std::vector<std::pair<int, int>> spans;

    static std::uint16_t cover(std::uint32_t alpha, std::uint32_t fill) {
        return static_cast<std::uint16_t>(alpha | (fill << 8));
    }
    // Fills `spans` from the coverage.
    void find_spans();
};

// The title's centre at frame f in frame pixels (x right, y down): the same
// formula as the timeline's Transform and the page's preview.
struct Point {
    double x = 0;
    double y = 0;
};
Point title_centre(const danmaku::PlacedTitle& title, std::int64_t frame, int frame_width, int frame_height);

// A position split into whole pixels and quarters: 10.6 → {10, 2}.
struct QuarterPixel {
    std::int64_t whole = 0;
    int quarter = 0;  // 0..3
};
QuarterPixel quarter_pixel(double position);

// Which titles are alive at a frame (start ≤ f < start + duration), found
// through buckets of frames rather than a scan of every title.
class TimeIndex {
public:
    TimeIndex(const std::vector<danmaku::PlacedTitle>& titles, std::int64_t frames);
    // Indices into the scene's titles in the scene's order, which is the
    // drawing order: later tracks lie over earlier ones.
    void alive_at(std::int64_t frame, std::vector<std::uint32_t>& out) const;

private:
    static constexpr std::int64_t bucket_frames = 64;
    const std::vector<danmaku::PlacedTitle>* titles_;
    std::int64_t frames_;
    std::vector<std::vector<std::uint32_t>> buckets_;
};

// One premultiplied pixel over another.
inline std::uint32_t over(std::uint32_t source, std::uint32_t destination) {
    const std::uint32_t keep = 255 - (source >> 24);
    // Both pairs of channels at once, each product divided by 255 with rounding.
    std::uint32_t red_blue = (destination & 0xff00ff) * keep;
    red_blue = ((red_blue + ((red_blue >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    std::uint32_t alpha_green = ((destination >> 8) & 0xff00ff) * keep;
    alpha_green = (alpha_green + ((alpha_green >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return source + (alpha_green | red_blue);
}

// The premultiplied pixel of a title's coverage: colour × fill, with alpha.
inline std::uint32_t covered_pixel(std::uint32_t colour, std::uint32_t alpha, std::uint32_t fill) {
    std::uint32_t red_blue = (colour & 0xff00ff) * fill;
    red_blue = ((red_blue + ((red_blue >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    std::uint32_t green = ((colour >> 8) & 0xff) * fill;
    green = ((green + (green >> 8) + 0x80) >> 8) & 0xff;
    return (alpha << 24) | red_blue | (green << 8);
}

// Composites the raster with its top-left corner at frame pixel (left + shift/256, top)
// over the rows [band_top, band_top + band_rows) of a frame `frame_width`
// pixels wide, held in `band` (row band_top first). A shift between whole
// pixels mixes each pixel with its left neighbour. Parts outside are clipped.
void composite(std::uint32_t* band, int frame_width, int band_top, int band_rows, const TitleRaster& raster,
               std::int64_t left, int shift, std::int64_t top);

// Where a raster's left edge goes for a title centred at x: whole pixels and 256ths.
struct HorizontalPlace {
    std::int64_t left = 0;
    int shift = 0;  // 0..255
};
HorizontalPlace horizontal_place(double centre_x, int origin_x);

// Premultiplied to straight alpha in place, as video formats carry it
// (transparent pixels, premultiplied, are already transparent black).
void unpremultiply(std::uint32_t* pixels, std::size_t count);

}  // namespace ribbonfall::render
