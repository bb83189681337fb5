#include <algorithm>

#include "danmaku/generator.hpp"
#include "danmaku/schedule.hpp"
#include "text/hex.hpp"

namespace danmaku {

namespace {

constexpr std::int64_t light_channel_min = 128;
constexpr std::int64_t light_channel_max = 255;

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

Scene build_scene(const DanmakuConfig& config, Random& random, TextMetrics* metrics, const RunControl* control) {
    const LayoutOptions& layout = config.layout;
    std::vector<DanmakuItem> items = schedule(config, random, control);
    Scene scene;
    if (layout.mode == LayoutMode::Random) {
        scene.frame_rate = config.frame_rate;
        scene.frame_width = layout.frame_width;
        scene.frame_height = layout.frame_height;
        scene.outline = config.outside_stroke_enabled;
        scene.font_family = layout.font;
        scene.titles.reserve(items.size());
        // Colours are drawn after the whole schedule, title by title.
        for (DanmakuItem& item : items) {
            if (RunControl::stopped_at(control, item.index)) break;
            PlacedTitle title;
            title.text = std::move(item.text);
            // A start pulled back before the timeline is where the file starts the
            // clip, from its entry: frame 0.
            title.start_frame = std::max<std::int64_t>(item.start_frame, 0);
            title.duration_frames = item.duration_frames;
            title.font_size = item.font_size;
            title.colour = draw_colour(item.is_colorful, random);
            title.pan_entry = random_pan_entry;
            title.pan_exit = random_pan_exit;
            title.tilt = item.vertical_offset;
            title.track = item.index;
            scene.titles.push_back(std::move(title));
        }
        scene.track_count = scene.titles.size();
        scene.counts.placed = scene.titles.size();
    } else {
        std::vector<Comment> comments;
        comments.reserve(items.size());
        for (DanmakuItem& item : items) {
            Comment comment;
            comment.text = std::move(item.text);
            comment.time = item.wanted_seconds;
            comment.font_size = item.font_size;
            comment.colour = draw_colour(item.is_colorful, random);
            comments.push_back(std::move(comment));
        }
        scene =
            place_in_lanes(std::move(comments), layout, config.frame_rate, config.duration_seconds,
                           layout.overflow.value_or(Overflow::Delay), config.outside_stroke_enabled, *metrics, control);
    }
    if (layout.tracks == TrackPacking::Packed) pack_tracks(scene);
    return scene;
}

}  // namespace danmaku
