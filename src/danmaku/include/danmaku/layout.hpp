#pragma once
// Layouts: how comments become placed titles. The random layout keeps the
// original spray (random heights and travel times); the lanes layout places
// every title where no other one touches it, as danmaku players do.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "danmaku/limits.hpp"
#include "danmaku/random.hpp"
#include "danmaku/run_control.hpp"
#include "danmaku/scene.hpp"
#include "danmaku/text_metrics.hpp"
#include "ribbonfall/result.hpp"

namespace ribbonfall::danmaku {

enum class LayoutMode : std::uint8_t { Random, Lanes };
enum class Overflow : std::uint8_t { Delay, Drop, Overlap };
enum class TrackPacking : std::uint8_t { PerComment, Packed };
// Lanes: fixed titles in rows of their own over the scrolling ones, or in the same rows.
enum class FixedLayer : std::uint8_t { Own, Shared };
// Subtitles: whether the file carries the glyphs of the font measured with
// (missing: when the requested family is not installed here).
enum class EmbedFont : std::uint8_t { Missing, Always, Never };
// Subtitles: emoji as typed, left out, or as their short names (":thumbsup:"),
// for players that cannot draw them.
enum class EmojiForm : std::uint8_t { Keep, Drop, Text };

// Sizes are set for a frame this many pixels high: a title's pixels per
// point, the outline's width.
inline constexpr double reference_frame_height = 1080;

// The frame sizes --frame and the page's menu name.
struct FramePreset {
    std::string_view name;
    int width;
    int height;
};
inline constexpr FramePreset frame_presets[] = {{"1080p", 1920, 1080}, {"4k", 3840, 2160}, {"vertical", 1080, 1920}};

// Without speed or cross_seconds, a scrolling title moves one frame width in this many seconds.
inline constexpr double default_cross_width_seconds = 5.0;

// The request's "layout" object, with the values an option left out takes
// (see defaults.hpp for the defaults that depend on the comments' source).
struct LayoutOptions {
    LayoutMode mode = LayoutMode::Random;
    int frame_width = 1920;
    int frame_height = 1080;
    // Scrolling motion: one speed for every title (pixels per second), or one
    // crossing time (fully outside right to fully outside left). Neither given:
    // the frame width per 5 s.
    std::optional<double> speed;
    std::optional<double> cross_seconds;
    std::string font = "OPPO Sans 4.0";
    std::uint32_t font_min = 50;  // points
    std::uint32_t font_max = 80;
    double text_scale = 1.0;  // pixels per point on a 1080-pixel-high frame
    double area_top = 0.0;    // band of the frame height, fractions from the top
    double area_bottom = 0.8;
    std::optional<Overflow> overflow;  // unset: the source's default (drawn_layout, imported_layout)
    TrackPacking tracks = TrackPacking::PerComment;
    double fixed_seconds = 4.0;
    // Lanes: top and bottom titles keep out of each other's way only, and
    // stand above the scrolling ones (on higher tracks), as players draw them;
    // "shared": every title keeps out of every other's way.
    FixedLayer fixed_layer = FixedLayer::Own;
    // Lanes: the room between rows, as a fraction of the larger em of two
    // titles; a title's box for collisions is its em high (plus the outline).
    double line_spacing = 0.15;
    // Lanes: the least horizontal room between two titles in a row, in the larger em.
    double gap = 0.5;
    // Lanes under "delay": the longest a comment waits for room, in seconds.
    double max_delay = 2.0;
    // ASS subtitles only.
    EmbedFont embed_font = EmbedFont::Missing;
    EmojiForm emoji = EmojiForm::Keep;

    // Pixels per point at this frame height.
    double pixels_per_point() const { return text_scale * frame_height / reference_frame_height; }
    // Pixels per second of scrolling titles under "speed" (or its default).
    double scroll_speed() const { return speed ? *speed : frame_width / default_cross_width_seconds; }
};

// Where every title of the random layout enters and leaves, whatever its width.
inline constexpr double random_pan_entry = 0.6;
inline constexpr double random_pan_exit = -0.5528645833333334;

// White without a draw, or a light colour: red, green and blue each drawn from 128..255.
std::string draw_colour(bool colourful, Random& random);

// A drawn comment's flight in the random layout, as the schedule drew it: its
// clip (started early enough to end within the span) and its height.
struct DrawnFlight {
    std::int64_t start_frame = 0;  // may be negative: the clip then starts at frame 0
    std::int64_t duration_frames = 0;
    double tilt = 0.0;
};

// A comment to place: its wanted entry time and look.
struct Comment {
    std::string text;
    double time = 0.0;  // seconds from the timeline's start
    std::uint32_t font_size = 50;
    std::string colour = "#ffffff";
    TitleKind kind = TitleKind::Scrolling;
    bool reverse = false;  // scrolls left to right
    // Its time comes from the video: it is never started earlier to end in
    // time, only dropped.
    bool keep_time = false;
    // Set for drawn comments: the random layout flies them as drawn.
    std::optional<DrawnFlight> flight;
};

// Far past any timeline (36,000 years at 1000 fps): later starts and longer
// clips saturate here, and a layout with no end ends here. Sums of two stay
// well inside int64.
inline constexpr std::int64_t latest_frame = std::int64_t{1} << 60;

// The first frame at or after `seconds` (within a nanosecond's rounding),
// saturated at -latest_frame and latest_frame.
std::int64_t first_frame_at(double seconds, double frame_rate);

// The request's "layout" object, with its values checked; the error names the
// option and the value. Options it leaves out keep their value in `defaults`.
Result<LayoutOptions> decode_layout(const nlohmann::json& value, const LayoutOptions& defaults = {});

// The words the request's "layout" names each choice by: "lanes", "drop", "per-comment".
std::string_view layout_word(LayoutMode mode);
std::string_view layout_word(Overflow overflow);
std::string_view layout_word(TrackPacking tracks);
std::string_view layout_word(FixedLayer layer);
std::string_view layout_word(EmbedFont embed);
std::string_view layout_word(EmojiForm emoji);

// A scene with no titles yet: the frame, the rate, the outline and the font.
Scene empty_scene(const LayoutOptions& options, double frame_rate, bool outline);

// Places comments in lanes. Comments are taken in time order, each at the
// top-most row free at its time; a comment that finds no room follows
// `overflow` ("delay": it waits, at most max_delay, for the earliest row it
// fits in, while later comments that fit take free rows at their own time),
// and one that could not leave the frame by `duration_seconds` (which may be
// infinite: no end) is dropped. The scene's tracks are one per title, in time
// order, fixed titles after every scrolling one in their own layer (pack_tracks
// may fold them).
Scene place_in_lanes(std::vector<Comment> comments, const LayoutOptions& options, double frame_rate,
                     double duration_seconds, Overflow overflow, bool outline, TextMetrics& metrics,
                     const RunControl* control = nullptr);

// Puts each title on the lowest-numbered track free over its whole length, so
// the track count is the largest number of titles alive at one time. Fixed
// titles in a layer of their own get tracks above every scrolling title's.
void pack_tracks(Scene& scene);

}  // namespace ribbonfall::danmaku
