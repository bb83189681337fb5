#pragma once
// The file formats a scene can be written as, one writer each, all reading
// the same placed titles: the OpenTimelineIO timeline (DaVinci Resolve),
// FCPXML 1.10 (Final Cut Pro, DaVinci Resolve), MLT XML (Shotcut, Kdenlive,
// melt) and ASS subtitles (players). Each streams into a sink.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "danmaku/frame_rate.hpp"
#include "danmaku/run_control.hpp"
#include "danmaku/scene.hpp"
#include "danmaku/text_form.hpp"

namespace ribbonfall::danmaku {

enum class OutputFormat : std::uint8_t { Otio, Fcpxml, Mlt, Ass };

// One timeline format, as everything that names one takes it: the name the
// request's "output_format" and --to take, its file's extension, what it is
// and who opens it (the help's and the manual's words), and the page's menu
// label, save dialog title and filter name.
struct TimelineTarget {
    OutputFormat format;
    std::string_view name;
    std::string_view extension;
    std::string_view kind;     // "OpenTimelineIO timeline"
    std::string_view editors;  // "DaVinci Resolve 18.5 and later"
    std::string_view label;
    std::string_view dialog_title;
    std::string_view filter;
};

// More video tracks than this and an editor opens the timeline slowly, if at
// all: the command line and the page warn of such a timeline.
inline constexpr std::uint64_t many_tracks = 500;

// Every format, the default (otio) first.
std::span<const TimelineTarget> timeline_targets();
const TimelineTarget& timeline_target(OutputFormat format);

// "otio", "fcpxml", "mlt", "ass": the names the request and --to take.
std::string_view output_format_name(OutputFormat format);
std::optional<OutputFormat> output_format_named(std::string_view name);
// The format a file name's extension names (.otio, .fcpxml, .mlt, .ass, in
// any case); none for another extension.
std::optional<OutputFormat> output_format_of_path(std::string_view path);

// A font an ASS file carries in its [Fonts] section: the family its style
// names, as the font itself names it, and the font file's bytes.
struct EmbeddedFont {
    std::string family;
    std::string bytes;
};

// What the writers need beside the scene.
struct TargetSettings {
    double pixels_per_point = 1.0;  // a title's em in pixels is its font size times this
    std::int64_t frames = 0;        // the timeline's length
    // The font's line height (ascent + descent + gap) per em; 0: unknown, the
    // stand-in family's. ASS sizes fonts by their line height.
    double line_height_em = 0.0;
    // Set: ASS carries this font, and its style names the font's family in
    // place of the scene's (the family measured with, which is the stand-in
    // when the requested one is not installed).
    const EmbeddedFont* embedded_font = nullptr;
};

// Where a title's centre is at a frame, in pixels from the frame's top left:
// the motion every target and the overlay video share.
struct PixelPoint {
    double x = 0.0;
    double y = 0.0;
};
PixelPoint title_centre_at(const PlacedTitle& title, double frame, const Scene& scene);

// The frames a title shows on: from its first frame on the track to the frame
// after its last. Empty for a title of no frames.
struct FrameSpan {
    std::int64_t first = 0;
    std::int64_t end = 0;
    bool empty() const { return end <= first; }
    std::int64_t length() const { return end - first; }
};
FrameSpan shown_frames(const PlacedTitle& title);

// The sequence's length in frames: the timeline's, or longer to hold the last
// title shown; at least one.
std::int64_t sequence_frames(const Scene& scene, const TargetSettings& settings);

// The outline's width outside the glyphs in pixels (the overlay video strokes
// twice this, centred on the outline): 1 px on a 1080-pixel-high frame.
double outline_outside_pixels(const Scene& scene);

// Each answers false, leaving the document unfinished, once the control is stopped.
bool write_fcpxml(const Scene& scene, const TargetSettings& settings, text_form::Sink& out,
                  RunControl* control = nullptr);
bool write_mlt(const Scene& scene, const TargetSettings& settings, text_form::Sink& out, RunControl* control = nullptr);
bool write_ass(const Scene& scene, const TargetSettings& settings, text_form::Sink& out, RunControl* control = nullptr);

// An ASS [Fonts] entry: "fontname: FILE" and the font's bytes in SSA's
// encoding (each 3 bytes as 4 characters of 6 bits plus 33, a last 1 or 2
// bytes as 2 or 3 characters), 80 characters a line. FILE is the family's
// letters and digits with "_0.ttf".
void write_ass_font(const EmbeddedFont& font, text_form::Sink& out);

// The one switch over the formats.
bool write_target(OutputFormat format, const Scene& scene, const TargetSettings& settings, text_form::Sink& out,
                  RunControl* control = nullptr);

// How many characters of the written titles' texts the format's file leaves
// out as unrepresentable: for FCPXML and MLT the control characters XML 1.0
// cannot carry (all but tab and the line breaks) and the noncharacters
// (U+FFFE, U+FFFF, U+FDD0, ...); for the timeline, whose title markup keeps
// control characters as JSON escapes, the noncharacters. None for ASS, whose
// lines leave out control characters as part of their own form.
std::uint64_t unrepresentable_characters(OutputFormat format, const Scene& scene);

// Reports progress and looks for a stop every 1024 titles.
bool keep_writing(RunControl* control, std::size_t done, std::size_t total);

}  // namespace ribbonfall::danmaku
