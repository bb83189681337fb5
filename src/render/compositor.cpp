#include "render/compositor.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace ribbonfall::render {

Point title_centre(const danmaku::PlacedTitle& title, std::int64_t frame, int frame_width, int frame_height) {
    const double progress = title.duration_frames > 0 ? static_cast<double>(frame - title.start_frame) /
                                                            static_cast<double>(title.duration_frames)
                                                      : 0.0;
    const double pan = title.pan_entry + (title.pan_exit - title.pan_entry) * progress;
    return {frame_width / 2.0 + frame_width * pan, frame_height / 2.0 - frame_height * title.tilt};
}

QuarterPixel quarter_pixel(double position) {
    const auto quarters = static_cast<std::int64_t>(std::floor(position * 4.0 + 0.5));
    const std::int64_t whole = quarters >= 0 ? quarters / 4 : -((-quarters + 3) / 4);
    return {whole, static_cast<int>(quarters - whole * 4)};
}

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

void TimeIndex::alive_at(std::int64_t frame, std::vector<std::uint32_t>& out) const {
    out.clear();
    if (frame < 0 || frame >= frames_) return;
    for (std::uint32_t i : buckets_[static_cast<std::size_t>(frame / bucket_frames)]) {
        const danmaku::PlacedTitle& title = (*titles_)[i];
        if (title.start_frame <= frame && frame < title.start_frame + title.duration_frames) out.push_back(i);
    }
}

void composite(std::uint32_t* band, int frame_width, int band_top, int band_rows, const TitleRaster& raster,
               std::int64_t left, std::int64_t top) {
    const std::int64_t row_from = std::max<std::int64_t>(top, band_top);
    const std::int64_t row_to = std::min<std::int64_t>(top + raster.height, band_top + band_rows);
    const std::int64_t column_from = std::max<std::int64_t>(left, 0);
    const std::int64_t column_to = std::min<std::int64_t>(left + raster.width, frame_width);
    if (row_from >= row_to || column_from >= column_to) return;
    const auto columns = static_cast<std::size_t>(column_to - column_from);
    for (std::int64_t row = row_from; row < row_to; ++row) {
        const std::uint32_t* source = raster.pixels.data() +
                                      static_cast<std::size_t>(row - top) * static_cast<std::size_t>(raster.width) +
                                      static_cast<std::size_t>(column_from - left);
        std::uint32_t* destination = band +
                                     static_cast<std::size_t>(row - band_top) * static_cast<std::size_t>(frame_width) +
                                     static_cast<std::size_t>(column_from);
        for (std::size_t x = 0; x < columns; ++x) {
            const std::uint32_t pixel = source[x];
            const std::uint32_t alpha = pixel >> 24;
            if (alpha == 0) continue;
            destination[x] = alpha == 255 ? pixel : over(pixel, destination[x]);
        }
    }
}

namespace {

// 255·2^16 / a, rounded: c·255/a as a multiply and a shift.
constexpr std::array<std::uint32_t, 256> straight_factors = [] {
    std::array<std::uint32_t, 256> factors{};
    for (std::uint32_t a = 1; a < 256; ++a) factors[a] = ((255u << 16) + a / 2) / a;
    return factors;
}();

std::uint32_t straight_channel(std::uint32_t channel, std::uint32_t alpha) {
    const std::uint32_t value = (channel * straight_factors[alpha] + 0x8000) >> 16;
    return value > 255 ? 255 : value;
}

}  // namespace

void unpremultiply(std::uint32_t* pixels, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t pixel = pixels[i];
        const std::uint32_t alpha = pixel >> 24;
        if (alpha == 255) continue;
        if (alpha == 0) {
            pixels[i] = 0;
            continue;
        }
        pixels[i] = (alpha << 24) | (straight_channel((pixel >> 16) & 0xff, alpha) << 16) |
                    (straight_channel((pixel >> 8) & 0xff, alpha) << 8) | straight_channel(pixel & 0xff, alpha);
    }
}

}  // namespace ribbonfall::render
