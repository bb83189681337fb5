// Every source becomes comments, and one layout places them: drawn comments
// come from the schedule, imported ones from the file at their own times.
#include <algorithm>
#include <cmath>
#include <limits>

#include "danmaku/defaults.hpp"
#include "danmaku/emoji_text.hpp"
#include "danmaku/generator.hpp"
#include "danmaku/schedule.hpp"
#include "text/hex.hpp"

namespace ribbonfall::danmaku {

namespace {

using ribbonfall::import::ImportedComment;
using ribbonfall::import::Placement;

constexpr std::int64_t light_channel_min = 128;
constexpr std::int64_t light_channel_max = 255;
constexpr double max_font_size = 1000;

TitleKind kind_of(Placement placement) {
    switch (placement) {
    case Placement::Top: return TitleKind::Top;
    case Placement::Bottom: return TitleKind::Bottom;
    case Placement::Scroll:
    case Placement::Reverse: break;
    }
    return TitleKind::Scrolling;
}

// The schedule's comments; colours are drawn after the whole schedule, comment by comment.
std::vector<Comment> drawn_comments(const DanmakuConfig& config, Random& random, const RunControl* control) {
    std::vector<DanmakuItem> items = schedule(config, random, control);
    std::vector<Comment> comments;
    comments.reserve(items.size());
    for (DanmakuItem& item : items) {
        if (RunControl::stopped_at(control, item.index)) break;
        Comment comment;
        comment.text = std::move(item.text);
        comment.time = item.wanted_seconds;
        comment.font_size = item.font_size;
        comment.colour = draw_colour(item.is_colorful, random);
        comment.flight = DrawnFlight{item.start_frame, item.duration_frames, item.vertical_offset};
        comments.push_back(std::move(comment));
    }
    return comments;
}

std::vector<Comment> imported_comments(std::vector<ImportedComment> read, const LayoutOptions& layout) {
    std::vector<Comment> comments;
    comments.reserve(read.size());
    for (ImportedComment& c : read) {
        Comment comment;
        comment.text = std::move(c.text);
        comment.time = c.time;
        comment.font_size = imported_font_size(c.size_ratio, layout);
        comment.colour = std::move(c.colour);
        comment.kind = kind_of(c.placement);
        comment.reverse = c.placement == Placement::Reverse;
        comment.keep_time = true;
        comments.push_back(std::move(comment));
    }
    return comments;
}

// The last frame a title may reach: the request's duration, or none.
std::int64_t end_frame(const DanmakuConfig& config) {
    if (config.open_ended) return latest_frame;
    return static_cast<std::int64_t>(
        std::llround(std::min(config.duration_seconds * config.frame_rate, static_cast<double>(latest_frame))));
}

// The random layout's flight for a comment the schedule did not fly: from
// its own time, a random height and travel time when it scrolls; at the edge
// of the random band for fixed_seconds when it stands.
PlacedTitle fly_at_random(const Comment& comment, const LayoutOptions& layout, double rate, Random& random) {
    PlacedTitle title;
    title.start_frame = first_frame_at(comment.time, rate);
    title.kind = comment.kind;
    if (title.moves()) {
        const double travel = random.uniform_closed(shortest_travel_seconds, longest_travel_seconds);
        title.tilt = random.uniform_closed(-vertical_offset_bound, vertical_offset_bound);
        title.duration_frames = std::max<std::int64_t>(1, to_frames(travel, rate));
        title.pan_entry = comment.reverse ? -random_pan_entry : random_pan_entry;
        title.pan_exit = comment.reverse ? -random_pan_exit : random_pan_exit;
    } else {
        title.duration_frames = std::max<std::int64_t>(1, std::llround(layout.fixed_seconds * rate));
        title.tilt = title.kind == TitleKind::Top ? vertical_offset_bound : -vertical_offset_bound;
    }
    return title;
}

// The random layout: one track per title, in the comments' order. A
// comment whose time is its own and that cannot end by the timeline's end is
// dropped; a drawn one was started early enough to end in time.
Scene place_at_random(std::vector<Comment> comments, const DanmakuConfig& config, Random& random,
                      const RunControl* control) {
    Scene scene = empty_scene(config.layout, config.frame_rate, config.outside_stroke_enabled);
    const std::int64_t last = end_frame(config);
    scene.titles.reserve(comments.size());
    for (std::size_t i = 0; i < comments.size(); ++i) {
        if (RunControl::stopped_at(control, i)) break;
        Comment& comment = comments[i];
        PlacedTitle title;
        if (comment.flight) {
            // A start pulled back before the timeline is where the file starts
            // the clip, from its entry: frame 0.
            title.start_frame = std::max<std::int64_t>(comment.flight->start_frame, 0);
            title.duration_frames = comment.flight->duration_frames;
            title.tilt = comment.flight->tilt;
            title.pan_entry = random_pan_entry;
            title.pan_exit = random_pan_exit;
        } else {
            title = fly_at_random(comment, config.layout, config.frame_rate, random);
            if (title.start_frame + title.duration_frames > last) {
                scene.counts.dropped += 1;
                continue;
            }
        }
        title.text = std::move(comment.text);
        title.font_size = comment.font_size;
        title.colour = std::move(comment.colour);
        title.track = scene.titles.size();
        scene.titles.push_back(std::move(title));
    }
    scene.track_count = scene.titles.size();
    scene.counts.placed = scene.titles.size();
    return scene;
}

enum class Source : std::uint8_t { Drawn, Imported };

// The layout the request chose, then its tracks. A comment that finds no
// room waits for it when drawn, and is dropped when its time is the video's
// (unless the layout says otherwise).
Scene place(std::vector<Comment> comments, Source source, const DanmakuConfig& config, Random& random,
            TextMetrics* metrics, const RunControl* control) {
    const LayoutOptions& layout = config.layout;
    if (config.output_format == OutputFormat::Ass && layout.emoji != EmojiForm::Keep) {
        // Measured as the file writes them; a comment of emoji alone has nothing left to show.
        for (Comment& comment : comments) comment.text = emoji_as(comment.text, layout.emoji);
        std::erase_if(comments, [](const Comment& comment) { return comment.text.empty(); });
    }
    Scene scene;
    if (layout.mode == LayoutMode::Lanes) {
        const Overflow overflow =
            layout.overflow.value_or(source == Source::Drawn ? drawn_overflow : imported_overflow);
        const double duration = config.open_ended ? std::numeric_limits<double>::infinity() : config.duration_seconds;
        scene = place_in_lanes(std::move(comments), layout, config.frame_rate, duration, overflow,
                               config.outside_stroke_enabled, *metrics, control);
    } else {
        scene = place_at_random(std::move(comments), config, random, control);
    }
    if (source == Source::Imported) {
        for (PlacedTitle& title : scene.titles) title.escape_markup = true;
    }
    if (layout.tracks == TrackPacking::Packed) pack_tracks(scene);
    return scene;
}

}  // namespace

std::string draw_colour(bool colourful, Random& random) {
    if (!colourful) return "#ffffff";
    std::string colour = "#";
    for (int channel = 0; channel < 3; ++channel) {
        auto v = random.uniform_int(light_channel_min, light_channel_max);
        colour += ribbonfall::text::hex_digits[v >> 4];
        colour += ribbonfall::text::hex_digits[v & 15];
    }
    return colour;
}

Scene empty_scene(const LayoutOptions& options, double frame_rate, bool outline) {
    Scene scene;
    scene.frame_rate = frame_rate;
    scene.frame_width = options.frame_width;
    scene.frame_height = options.frame_height;
    scene.outline = outline;
    scene.font_family = options.font;
    return scene;
}

std::uint32_t imported_font_size(double size_ratio, const LayoutOptions& layout) {
    const double middle = (static_cast<double>(layout.font_min) + static_cast<double>(layout.font_max)) / 2;
    const double size = std::round(middle * size_ratio);
    if (!(size >= 1)) return 1;  // NaN too
    return static_cast<std::uint32_t>(std::min(size, max_font_size));
}

Scene build_scene(const DanmakuConfig& config, Random& random, TextMetrics* metrics, const RunControl* control) {
    return place(drawn_comments(config, random, control), Source::Drawn, config, random, metrics, control);
}

Scene build_imported_scene(const DanmakuConfig& config, std::vector<ImportedComment> comments, Random& random,
                           TextMetrics* metrics, const RunControl* control) {
    return place(imported_comments(std::move(comments), config.layout), Source::Imported, config, random, metrics,
                 control);
}

}  // namespace ribbonfall::danmaku
