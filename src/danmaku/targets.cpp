/*
 * Maps each output format to its table entry of name, extension and labels, and picks a format
 * from a name or from a file path's extension. It also supplies the geometry the writers share: a
 * title's centre at a frame, the frames it shows, and the sequence length. write_target sends a
 * scene to the format's writer and reports final progress. keep_writing lets writers check for a
 * stop and report progress every 1024 items.
 */
#include "danmaku/targets.hpp"

#include <algorithm>
#include <cmath>

#include "danmaku/layout.hpp"
#include "danmaku/timeline_writer.hpp"
#include "text/unicode_text.hpp"

namespace ribbonfall::danmaku {

namespace {

// The first entry is the fallback of timeline_target, and this order is the order timeline_targets
// returns.
constexpr TimelineTarget targets[] = {
    // The OTIO filter's name is the one the save dialog has always had.
    {OutputFormat::Otio, "otio", "otio", "OpenTimelineIO timeline", "DaVinci Resolve 18.5 and later",
     "OTIO（DaVinci Resolve）", "保存 OTIO 文件", "OTIO File"},
    {OutputFormat::Fcpxml, "fcpxml", "fcpxml", "FCPXML 1.10",
     "Final Cut Pro 10.6 and later, DaVinci Resolve 18 and later", "FCPXML（Final Cut Pro / DaVinci Resolve）",
     "保存 FCPXML 文件", "FCPXML 文件"},
    {OutputFormat::Mlt, "mlt", "mlt", "MLT XML", "Shotcut, Kdenlive and melt", "MLT（Shotcut / Kdenlive）",
     "保存 MLT 文件", "MLT XML 文件"},
    {OutputFormat::Ass, "ass", "ass", "ASS subtitles", "players (mpv, VLC) and subtitle tracks", "ASS 字幕（播放器）",
     "保存 ASS 字幕文件", "ASS 字幕文件"},
};

// Lowercases ASCII letters only, whatever the locale.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::span<const TimelineTarget> timeline_targets() { return targets; }

const TimelineTarget& timeline_target(OutputFormat format) {
    for (const TimelineTarget& target : targets) {
        if (target.format == format) return target;
    }
    // A format not in the table falls back to the first entry rather than failing.
    return targets[0];
}

std::string_view output_format_name(OutputFormat format) { return timeline_target(format).name; }

std::optional<OutputFormat> output_format_named(std::string_view name) {
    for (const TimelineTarget& target : targets) {
        // Names must match exactly, case included; extensions are lowercased first.
        if (target.name == name) return target.format;
    }
    return std::nullopt;
}

std::optional<OutputFormat> output_format_of_path(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    // Only '/' counts as a directory separator here.
    const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = file.find_last_of('.');
    // A file name with no dot, or whose last dot is its first character (such as ".ass"), has no
    // extension.
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    std::string extension;
    for (const char c : file.substr(dot + 1)) extension += lower(c);
    for (const TimelineTarget& target : targets) {
        if (target.extension == extension) return target.format;
    }
    return std::nullopt;
}

PixelPoint title_centre_at(const PlacedTitle& title, double frame, const Scene& scene) {
    // progress runs from 0 at start_frame to 1 at start_frame + duration_frames. A zero or
    // negative duration pins it at 0.
    const double progress = title.duration_frames > 0 ? (frame - static_cast<double>(title.start_frame)) /
                                                            static_cast<double>(title.duration_frames)
                                                      : 0.0;
    const double pan =
        title.moves() ? title.pan_entry + (title.pan_exit - title.pan_entry) * progress : title.pan_entry;
    // pan and tilt are fractions of the frame measured from its centre, and tilt is subtracted
    // because y grows downward. For example, on 1920x1080 a pan of 0.25 and a tilt of 0.1 give
    // (1440, 432).
    return {scene.frame_width / 2.0 + scene.frame_width * pan,
            scene.frame_height / 2.0 - scene.frame_height * title.tilt};
}

FrameSpan shown_frames(const PlacedTitle& title) {
    const std::int64_t end =
        title.duration_frames > 0 ? title.start_frame + title.duration_frames : title.first_frame();
    return {title.first_frame(), std::max(end, title.first_frame())};
}

std::int64_t sequence_frames(const Scene& scene, const TargetSettings& settings) {
    // The length is at least settings.frames and at least 1, stretched to the latest end of any
    // title.
    std::int64_t length = std::max<std::int64_t>(settings.frames, 1);
    for (const PlacedTitle& title : scene.titles) length = std::max(length, shown_frames(title).end);
    return length;
}

double outline_outside_pixels(const Scene& scene) {
    // Outline width scales with frame height over reference_frame_height, and is 0 when outlines
    // are off.
    return scene.outline ? scene.frame_height / reference_frame_height : 0.0;
}

std::uint64_t unrepresentable_characters(OutputFormat format, const Scene& scene) {
    std::uint64_t count = 0;
    for (const PlacedTitle& title : scene.titles) {
        switch (format) {
        case OutputFormat::Fcpxml:
        case OutputFormat::Mlt:
            // The XML formats count only titles that show frames, OTIO counts noncharacters in
            // every title, and ASS counts none.
            if (!shown_frames(title).empty()) count += text_form::xml_left_out(title.text);
            break;
        case OutputFormat::Otio: count += text::count_noncharacters(title.text); break;
        case OutputFormat::Ass: break;
        }
    }
    return count;
}

bool keep_writing(RunControl* control, std::size_t done, std::size_t total) {
    // Only when done is a multiple of 1024 (0 included) does this check for a stop and report
    // progress. A null control never stops.
    if (!control || (done & 1023) != 0) return true;
    if (control->stopped()) return false;
    control->progress(total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0);
    return true;
}

bool write_target(OutputFormat format, const Scene& scene, const TargetSettings& settings, text_form::Sink& out,
                  RunControl* control) {
    bool written = false;
    switch (format) {
    // OTIO returns at once, without the final progress(1.0) the other writers get after success.
    case OutputFormat::Otio: return write_timeline(scene, out, control);
    case OutputFormat::Fcpxml: written = write_fcpxml(scene, settings, out, control); break;
    case OutputFormat::Mlt: written = write_mlt(scene, settings, out, control); break;
    case OutputFormat::Ass: written = write_ass(scene, settings, out, control); break;
    }
    if (written && control) control->progress(1.0);
    return written;
}

}  // namespace ribbonfall::danmaku
