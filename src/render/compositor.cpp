/*
 * Places timed titles on video frames and composites their rasters into a band of frame rows.
 * title_centre moves a title's centre linearly from its entry pan to its exit pan over its life,
 * and quarter_pixel and horizontal_place split a position into a whole pixel and a fraction.
 * TimeIndex sorts titles into buckets of frames, so alive_at tests only the titles of one bucket.
 * composite draws either a raster's coverage in its colour or its own premultiplied pixels, at a
 * whole column plus a shift in 256ths, clipped to the band and the frame, over the row spans
 * find_spans sets (the whole width when none are set). unpremultiply then turns finished pixels
 * back into straight alpha.
 */
#include "render/compositor.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace ribbonfall::render {

// progress goes from 0 at start_frame to 1 after duration_frames, and is 0 for a title without
// duration; x lies pan frame widths right of centre and y lies tilt frame heights above it. With
// width 1920, pan_entry 0.6, pan_exit -0.6 and progress 0.5, pan is 0 and x is 960.
Point title_centre(const danmaku::PlacedTitle& title, std::int64_t frame, int frame_width, int frame_height) {
    const double progress = title.duration_frames > 0 ? static_cast<double>(frame - title.start_frame) /
                                                            static_cast<double>(title.duration_frames)
                                                      : 0.0;
    const double pan = title.pan_entry + (title.pan_exit - title.pan_entry) * progress;
    return {frame_width / 2.0 + frame_width * pan, frame_height / 2.0 - frame_height * title.tilt};
}

// Rounds to the nearest quarter, then floor-divides so the remainder stays 0 to 3 for negatives
// too: -1.3 gives -5 quarters, whole -2 and remainder 3, which is -1.25.
QuarterPixel quarter_pixel(double position) {
    const auto quarters = static_cast<std::int64_t>(std::floor(position * 4.0 + 0.5));
    const std::int64_t whole = quarters >= 0 ? quarters / 4 : -((-quarters + 3) / 4);
    return {whole, static_cast<int>(quarters - whole * 4)};
}

// Only a pointer to titles is kept, so the vector must outlive the index and stay in place. Each
// title's life, clipped to [0, frames), goes into every bucket of bucket_frames frames it touches;
// a title with no duration or wholly outside the frames is in none.
TimeIndex::TimeIndex(const std::vector<danmaku::PlacedTitle>& titles, std::int64_t frames)
    : titles_(&titles), frames_(frames) {
    if (frames <= 0) return;
    buckets_.resize(static_cast<std::size_t>((frames + bucket_frames - 1) / bucket_frames));
    for (std::size_t i = 0; i < titles.size(); ++i) {
        const danmaku::PlacedTitle& title = titles[i];
        if (title.duration_frames <= 0) continue;
        const std::int64_t first = std::max<std::int64_t>(title.start_frame, 0);
        const std::int64_t end = std::min(title.start_frame + title.duration_frames, frames);
        if (first >= end) continue;
        for (std::int64_t bucket = first / bucket_frames; bucket <= (end - 1) / bucket_frames; ++bucket) {
            buckets_[static_cast<std::size_t>(bucket)].push_back(static_cast<std::uint32_t>(i));
        }
    }
}

// A bucket lists every title alive at any of its frames, so each one is tested against this exact
// frame; results come in ascending title index, the order the buckets were filled.
void TimeIndex::alive_at(std::int64_t frame, std::vector<std::uint32_t>& out) const {
    out.clear();
    if (frame < 0 || frame >= frames_) return;
    for (std::uint32_t i : buckets_[static_cast<std::size_t>(frame / bucket_frames)]) {
        const danmaku::PlacedTitle& title = (*titles_)[i];
        if (title.start_frame <= frame && frame < title.start_frame + title.duration_frames) out.push_back(i);
    }
}

HorizontalPlace horizontal_place(double centre_x, int origin_x) {
    const auto steps = static_cast<std::int64_t>(std::floor((centre_x - origin_x) * 256.0 + 0.5));
    const std::int64_t left = steps >= 0 ? steps / 256 : -((-steps + 255) / 256);
    return {left, static_cast<int>(steps - left * 256)};
}

// A row's span runs from its first column to one past its last column with a non-zero low byte
// (the alpha composite reads). A row that is empty throughout gets {width, width}, which
// for_each_row skips.
void TitleRaster::find_spans() {
    spans.assign(static_cast<std::size_t>(height), {0, 0});
    for (int row = 0; row < height; ++row) {
        const std::uint16_t* line = coverage.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
        int first = 0;
        while (first < width && (line[first] & 0xff) == 0) ++first;
        int end = width;
        while (end > first && (line[end - 1] & 0xff) == 0) --end;
        spans[static_cast<std::size_t>(row)] = {first, end};
    }
}

namespace {

// One covered pixel over the destination, without branches so that loops of
// them vectorise: nothing over anything keeps it, opaque replaces it.
inline void blend(std::uint32_t& destination, std::uint32_t colour, std::uint32_t alpha, std::uint32_t fill) {
    destination = over(covered_pixel(colour, alpha, fill), destination);
}

// Two premultiplied pixels mixed, `own` and `from_left` 256ths of each.
inline std::uint32_t mixed(std::uint32_t mine, std::uint32_t neighbour, std::uint32_t own, std::uint32_t from_left) {
    // Red with blue, then alpha with green, are worked two channels to a multiply with 8 bits
    // between them. Because callers pass own and from_left summing to 256, each product stays
    // under 16 bits and cannot carry into the next channel, and 0x80 per channel rounds. Channels
    // 200 and 100 at shift 64 give (200·192 + 100·64 + 128) >> 8 = 175.
    const std::uint32_t red_blue =
        (((mine & 0xff00ff) * own + (neighbour & 0xff00ff) * from_left + 0x800080) >> 8) & 0xff00ff;
    const std::uint32_t alpha_green =
        ((((mine >> 8) & 0xff00ff) * own + ((neighbour >> 8) & 0xff00ff) * from_left + 0x800080) >> 8) & 0xff00ff;
    return alpha_green << 8 | red_blue;
}

// Each band row the raster covers: the raster row's span [first, end), its
// source pixels (coverage or colour) and the band line they land on.
template <class Pixel, class Body>
void for_each_row(const std::vector<Pixel>& pixels, const TitleRaster& raster, std::uint32_t* band, int frame_width,
                  int band_top, std::int64_t top, std::int64_t row_from, std::int64_t row_to, Body&& body) {
    for (std::int64_t row = row_from; row < row_to; ++row) {
        const auto raster_row = static_cast<std::size_t>(row - top);
        std::int64_t first = 0;
        std::int64_t end = raster.width;
        // Without spans the whole raster width is drawn.
        if (!raster.spans.empty()) {
            first = raster.spans[raster_row].first;
            end = raster.spans[raster_row].second;
        }
        if (first >= end) continue;
        const Pixel* source = pixels.data() + raster_row * static_cast<std::size_t>(raster.width);
        std::uint32_t* line = band + static_cast<std::size_t>(row - band_top) * static_cast<std::size_t>(frame_width);
        body(source, line, first, end);
    }
}

// A raster with pixels of its own (colour glyphs): the same placing and
// clipping as the coverage's, its premultiplied pixels over the band.
void composite_pixels(std::uint32_t* band, int frame_width, int band_top, const TitleRaster& raster, std::int64_t left,
                      int shift, std::int64_t top, std::int64_t row_from, std::int64_t row_to) {
    const auto own = static_cast<std::uint32_t>(256 - shift);
    const auto from_left = static_cast<std::uint32_t>(shift);
    const std::int64_t inside_from = -left;
    const std::int64_t inside_to = frame_width - left;
    for_each_row(raster.pixels, raster, band, frame_width, band_top, top, row_from, row_to,
                 [&](const std::uint32_t* source, std::uint32_t* line, std::int64_t first, std::int64_t end) {
                     // Column i of the frame row takes source column i and, between whole pixels, i - 1.
                     const std::int64_t last = shift == 0 ? end : end + 1;
                     // i is kept within [-left, frame_width - left), so left + i is a column
                     // inside the frame. With a shift the loop runs one column past end, where
                     // only the left neighbour's share lands.
                     for (std::int64_t i = std::max(first, inside_from); i < std::min(last, inside_to); ++i) {
                         const std::uint32_t mine = i < end ? source[i] : 0;
                         const std::uint32_t neighbour = shift != 0 && i > first ? source[i - 1] : 0;
                         line[left + i] =
                             over(shift == 0 ? mine : mixed(mine, neighbour, own, from_left), line[left + i]);
                     }
                 });
}

}  // namespace

void composite(std::uint32_t* band, int frame_width, int band_top, int band_rows, const TitleRaster& raster,
               std::int64_t left, int shift, std::int64_t top) {
    const std::int64_t row_from = std::max<std::int64_t>(top, band_top);
    const std::int64_t row_to = std::min<std::int64_t>(top + raster.height, band_top + band_rows);
    // The raster's rows are cut to the band's rows. One extra column is allowed at the right,
    // because a shifted raster spills into the column after its last.
    if (row_from >= row_to || left >= frame_width || left + raster.width + 1 <= 0) return;
    const auto own = static_cast<std::uint32_t>(256 - shift);
    const auto from_left = static_cast<std::uint32_t>(shift);
    const std::uint32_t colour = raster.colour;
    // Source columns whose pixel lies inside the frame.
    const std::int64_t inside_from = -left;
    const std::int64_t inside_to = frame_width - left;
    // A raster with pixels of its own is drawn from those pixels alone, without coverage or
    // colour.
    if (!raster.pixels.empty()) {
        composite_pixels(band, frame_width, band_top, raster, left, shift, top, row_from, row_to);
        return;
    }
    for_each_row(
        raster.coverage, raster, band, frame_width, band_top, top, row_from, row_to,
        [&](const std::uint16_t* source, std::uint32_t* line, std::int64_t first, std::int64_t end) {
            // The pixel of source column i.
            auto destination = [line, left](std::int64_t i) -> std::uint32_t& { return line[left + i]; };
            if (shift == 0) {
                const std::int64_t from = std::max(first, inside_from);
                const std::int64_t to = std::min(end, inside_to);
                for (std::int64_t i = from; i < to; ++i)
                    blend(destination(i), colour, source[i] & 0xffu, source[i] >> 8);
                return;
            }
            // Each pixel mixes its own column with the one to its left: the first
            // has no left neighbour, and one more pixel past the end has only it.
            if (first >= inside_from && first < inside_to) {
                // The first column gets only its own share: at shift 64 an alpha of 255 becomes
                // (255·192 + 128) >> 8 = 191, and the fill in the high byte is scaled the same
                // way.
                const std::uint32_t mine = source[first];
                blend(destination(first), colour, ((mine & 0xff) * own + 128) >> 8, ((mine >> 8) * own + 128) >> 8);
            }
            const std::int64_t from = std::max(first + 1, inside_from);
            const std::int64_t to = std::min(end, inside_to);
            for (std::int64_t i = from; i < to; ++i) {
                const std::uint32_t mine = source[i];
                const std::uint32_t neighbour = source[i - 1];
                // The low byte (alpha) and the high byte (fill) of each coverage value are mixed
                // with the same weights.
                blend(destination(i), colour, ((mine & 0xff) * own + (neighbour & 0xff) * from_left + 128) >> 8,
                      ((mine >> 8) * own + (neighbour >> 8) * from_left + 128) >> 8);
            }
            if (end >= inside_from && end < inside_to) {
                const std::uint32_t neighbour = source[end - 1];
                // The column after end takes the last pixel's remaining share, (255·64 + 128) >> 8
                // = 64 in the example above, so the two shares add back up to 255.
                blend(destination(end), colour, ((neighbour & 0xff) * from_left + 128) >> 8,
                      ((neighbour >> 8) * from_left + 128) >> 8);
            }
        });
}

namespace {

// 255·2^16 / a, rounded: c·255/a as a multiply and a shift.
constexpr std::array<std::uint32_t, 256> straight_factors = [] {
    // factors[0] stays 0 and is never read, since unpremultiply skips alpha 0; for a = 128 the
    // factor is 130560.
    std::array<std::uint32_t, 256> factors{};
    for (std::uint32_t a = 1; a < 256; ++a) factors[a] = ((255u << 16) + a / 2) / a;
    return factors;
}();

std::uint32_t straight_channel(std::uint32_t channel, std::uint32_t alpha) {
    // 64 at alpha 128 gives (64·130560 + 0x8000) >> 16 = 128. Even at alpha 1 the product fits in
    // 32 bits, and a channel above its alpha would come out over 255, hence the clamp.
    const std::uint32_t value = (channel * straight_factors[alpha] + 0x8000) >> 16;
    return value > 255 ? 255 : value;
}

}  // namespace

// Alpha is read from the top byte, and each of the three channels below it is divided by alpha and
// scaled back to 0–255; a fully opaque pixel is already the same in both forms.
void unpremultiply(std::uint32_t* pixels, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t pixel = pixels[i];
        const std::uint32_t alpha = pixel >> 24;
        // Premultiplied, a transparent pixel is already transparent black.
        if (alpha == 255 || alpha == 0) continue;
        pixels[i] = (alpha << 24) | (straight_channel((pixel >> 16) & 0xff, alpha) << 16) |
                    (straight_channel((pixel >> 8) & 0xff, alpha) << 8) | straight_channel(pixel & 0xff, alpha);
    }
}

}  // namespace ribbonfall::render
