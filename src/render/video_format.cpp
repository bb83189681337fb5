#include "render/video.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace ribbonfall::render {

namespace {

constexpr VideoFormatRow formats[] = {
    {VideoFormat::ProRes, "prores", "mov", "ProRes 4444 with alpha, in a .mov file", "ProRes 4444"},
    {VideoFormat::Png, "png", "", "a folder of numbered RGBA images: NAME/NAME_000001.png, ...", "PNG 序列"},
    {VideoFormat::Qtrle, "qtrle", "mov", "QuickTime Animation (RGB with alpha), in a .mov file", "QT Animation"},
    {VideoFormat::Webm, "webm", "webm", "VP9 with alpha, in a .webm file", "WebM VP9"},
};

// Every encoder's side limit as the layout has it; FFmpeg takes no frame whose
// (width + 128) × (height + 128) reaches 2^31 / 8 (its image size check).
constexpr int largest_side = 16384;
constexpr std::int64_t ffmpeg_frame_limit = (std::int64_t{1} << 31) / 8;
constexpr int ffmpeg_frame_margin = 128;
// VP9's highest level (6.2) holds at most 35,651,584 pixels a frame
// (8192x4352); libvpx fails on larger frames only after gigabytes of memory.
constexpr std::int64_t vp9_largest_frame = 35'651'584;

// Bytes per pixel and frame, measured on 1080p renders of 200 generated
// comments in 4 s (twice the page's default density, about 50 titles on
// screen at once): ProRes 4444 0.58, QuickTime Animation 0.54, PNG 0.29, VP9
// 0.20 (its alpha lossless). Sparse scenes (10 comments) measured a tenth of that. The estimate
// takes the dense figures, rounded up.
double bytes_per_pixel(VideoFormat format) {
    switch (format) {
    case VideoFormat::ProRes: return 0.6;
    case VideoFormat::Png: return 0.3;
    case VideoFormat::Qtrle: return 0.55;
    case VideoFormat::Webm: return 0.21;
    }
    return 0.6;
}

}  // namespace

Status check_frame_size(VideoFormat format, int width, int height) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string name(video_format_name(format));
    if (width < 2 || height < 2 || width > largest_side || height > largest_side) {
        return "cannot render: a frame of " + size + " pixels: " + name + " takes 2 to " +
               std::to_string(largest_side) + " pixels a side";
    }
    if (format == VideoFormat::Webm && std::int64_t{width} * height > vp9_largest_frame) {
        return "cannot render: a frame of " + size + " pixels is too large for webm (VP9 takes at most " +
               std::to_string(vp9_largest_frame) + " pixels a frame, 8192x4352)";
    }
    if (std::int64_t{width + ffmpeg_frame_margin} * (height + ffmpeg_frame_margin) >= ffmpeg_frame_limit) {
        return "cannot render: a frame of " + size + " pixels is too large for " + name +
               " (FFmpeg takes frames whose (width + 128) x (height + 128) is under " +
               std::to_string(ffmpeg_frame_limit) + ")";
    }
    return Status::success();
}

std::uint64_t estimated_video_bytes(VideoFormat format, int width, int height, std::int64_t frames) {
    if (width <= 0 || height <= 0 || frames <= 0) return 0;
    const double bytes = bytes_per_pixel(format) * width * height * static_cast<double>(frames);
    constexpr double most = 1.8e19;  // below 2^64
    return static_cast<std::uint64_t>(std::ceil(std::min(bytes, most)));
}

std::string approximate_size(std::uint64_t bytes) {
    constexpr std::array<const char*, 5> units{"KB", "MB", "GB", "TB", "PB"};
    double value = static_cast<double>(bytes) / 1000.0;
    std::size_t unit = 0;
    while (value >= 1000.0 && unit + 1 < units.size()) {
        value /= 1000.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, value < 10 ? "%.1f %s" : "%.0f %s", value, units[unit]);
    return text;
}

std::span<const VideoFormatRow> video_formats() { return formats; }

std::optional<VideoFormat> video_format_named(std::string_view name) {
    for (const VideoFormatRow& row : formats) {
        if (row.name == name) return row.format;
    }
    return std::nullopt;
}

std::string_view video_format_name(VideoFormat format) {
    for (const VideoFormatRow& row : formats) {
        if (row.format == format) return row.name;
    }
    return "prores";
}

std::string video_format_names() {
    std::string names;
    for (const VideoFormatRow& row : formats) {
        if (!names.empty()) names += ", ";
        names += row.name;
    }
    return names;
}

}  // namespace ribbonfall::render
