#pragma once
// What the overlay video renderer is asked for and what it answers. Plain C++:
// the command layer fills it in, the renderer module reads it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "danmaku/scene.hpp"
#include "render/frame_rate.hpp"
#include "ribbonfall/result.hpp"

namespace ribbonfall::render {

// prores: ProRes 4444 with alpha in a .mov; png: a folder of numbered RGBA
// images; qtrle: QuickTime Animation (ARGB) in a .mov; webm: VP9 with alpha.
enum class VideoFormat : std::uint8_t { ProRes, Png, Qtrle, Webm };

// One video format, as everything that names one takes it: the name
// render_video's "format" and --format take, its file's extension (empty: a
// folder of images), what it is (the help's and the manual's words) and the
// page's menu label.
struct VideoFormatRow {
    VideoFormat format;
    std::string_view name;
    std::string_view extension;
    std::string_view kind;  // "ProRes 4444 with alpha, in a .mov file"
    std::string_view label;
};

// Every format, the default (prores) first.
std::span<const VideoFormatRow> video_formats();
// The save dialog's title for every video format.
inline constexpr std::string_view video_dialog_title = "导出透明视频";

std::optional<VideoFormat> video_format_named(std::string_view name);
std::string_view video_format_name(VideoFormat format);
// "prores, png, qtrle, webm"
std::string video_format_names();

// Refused when a frame of this size cannot be encoded in this format, with
// the format and its limit named.
Status check_frame_size(VideoFormat format, int width, int height);

// A rough, generous size of the video in bytes (see video_format.cpp for how
// the rates were found).
std::uint64_t estimated_video_bytes(VideoFormat format, int width, int height, std::int64_t frames);

// "about 1.2 GB"-style text of a byte count, in decimal units as file managers show them.
std::string approximate_size(std::uint64_t bytes);

struct RenderJob {
    const danmaku::Scene* scene = nullptr;
    // Text pixels per point of a title's font size (the layout's pixels_per_point()).
    double pixels_per_point = 1.0;
    std::int64_t frames = 0;
    FrameRate rate;
    VideoFormat format = VideoFormat::ProRes;
    // A file for the containers, a folder for png.
    std::string output_path;
    // Frames drawn at once; 0: one per hardware thread, within the memory budget.
    unsigned threads = 0;
};

struct Rendered {
    std::int64_t frames = 0;
};

// On failure the one-line text shown to the user: Error's display for
// file errors and a stop ("已取消"), else "cannot render: REASON".
using RenderResult = Result<Rendered>;

}  // namespace ribbonfall::render
