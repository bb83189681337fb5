#pragma once
// The scene: every placed title of a request, in the editor's units. Layouts
// make it; the timeline writer, the preview and the overlay video read it, and
// none of them works out a position again.

#include <cstdint>
#include <string>
#include <vector>

namespace ribbonfall::danmaku {

enum class TitleKind : std::uint8_t { Scrolling, Top, Bottom };

// One title on the timeline. Positions are those the Transform carries: Pan is
// the title centre's horizontal offset from the frame centre as a fraction of
// the frame width (right positive), Tilt the vertical offset as a fraction of
// the frame height (up positive).
struct PlacedTitle {
    std::string text;
    std::int64_t start_frame = 0;  // may be negative: the clip then starts at frame 0
    std::int64_t duration_frames = 0;
    std::uint32_t font_size = 50;  // points
    std::string colour;            // "#rrggbb"
    TitleKind kind = TitleKind::Scrolling;
    // Outside text (an imported comment): written into the Title HTML with
    // "&", "<" and ">" escaped, so it shows as the literal text the video and
    // the preview draw. Typed comments go in unchanged, markup and all.
    bool escape_markup = false;
    double pan_entry = 0.0;  // at the clip's first frame
    double pan_exit = 0.0;   // at the frame after its last (scrolling titles only)
    double tilt = 0.0;
    double width = 0.0;  // measured box in pixels; 0 when the layout did not measure
    double height = 0.0;
    std::uint64_t track = 0;  // 0-based: the track "Video track+1"

    bool moves() const { return kind == TitleKind::Scrolling; }
    // The first frame the clip occupies on its track.
    std::int64_t first_frame() const { return start_frame > 0 ? start_frame : 0; }
};

// How many comments a layout placed, dropped for want of room, or held back.
struct LayoutCounts {
    std::uint64_t placed = 0;
    std::uint64_t dropped = 0;
    std::uint64_t delayed = 0;
};

struct Scene {
    double frame_rate = 0.0;
    int frame_width = 1920;
    int frame_height = 1080;
    bool outline = true;
    std::string font_family;
    // Ordered by track, then by time on the track: the order the file lists them.
    std::vector<PlacedTitle> titles;
    std::uint64_t track_count = 0;
    // Fixed titles are on tracks above every scrolling title's.
    bool fixed_above = false;
    LayoutCounts counts;
};

}  // namespace ribbonfall::danmaku
