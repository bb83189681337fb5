// Comments read from a file become titles at their own times.
#include <algorithm>
#include <cmath>
#include <limits>

#include "danmaku/generator.hpp"
#include "danmaku/schedule.hpp"
#include "import/filters.hpp"

namespace danmaku {

namespace {

using ribbonfall::import::ImportedComment;
using ribbonfall::import::ImportFilters;
using ribbonfall::import::ImportResult;
using ribbonfall::import::Placement;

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

// The last frame a title may reach: the request's duration, or none.
std::int64_t end_frame(const DanmakuConfig& config) {
    if (config.open_ended) return latest_frame;
    return static_cast<std::int64_t>(
        std::llround(std::min(config.duration_seconds * config.frame_rate, static_cast<double>(latest_frame))));
}

Scene empty_scene(const DanmakuConfig& config) {
    Scene scene;
    scene.frame_rate = config.frame_rate;
    scene.frame_width = config.layout.frame_width;
    scene.frame_height = config.layout.frame_height;
    scene.outline = config.outside_stroke_enabled;
    scene.font_family = config.layout.font;
    return scene;
}

// The random layout's motion at the comments' own times: each scrolling title
// gets a random height and travel time; fixed ones stand at the edge of the
// random band for fixed_seconds.
Scene random_scene(const DanmakuConfig& config, std::vector<ImportedComment> comments, Random& random,
                   const RunControl* control) {
    const LayoutOptions& layout = config.layout;
    const double rate = config.frame_rate;
    const std::int64_t last = end_frame(config);
    const std::int64_t fixed_length = std::max<std::int64_t>(1, std::llround(layout.fixed_seconds * rate));
    Scene scene = empty_scene(config);
    scene.titles.reserve(comments.size());
    for (std::size_t i = 0; i < comments.size(); ++i) {
        if (RunControl::stopped_at(control, i)) break;
        ImportedComment& comment = comments[i];
        PlacedTitle title;
        title.start_frame = first_frame_at(comment.time, rate);
        title.font_size = imported_font_size(comment.size_ratio, layout);
        title.kind = kind_of(comment.placement);
        if (title.moves()) {
            const double travel = random.uniform_closed(shortest_travel_seconds, longest_travel_seconds);
            title.tilt = random.uniform_closed(-vertical_offset_bound, vertical_offset_bound);
            title.duration_frames = std::max<std::int64_t>(1, to_frames(travel, rate));
            const bool reverse = comment.placement == Placement::Reverse;
            title.pan_entry = reverse ? -random_pan_entry : random_pan_entry;
            title.pan_exit = reverse ? -random_pan_exit : random_pan_exit;
        } else {
            title.duration_frames = fixed_length;
            title.tilt = title.kind == TitleKind::Top ? vertical_offset_bound : -vertical_offset_bound;
        }
        if (title.start_frame + title.duration_frames > last) {
            scene.counts.dropped += 1;
            continue;
        }
        title.text = std::move(comment.text);
        title.colour = std::move(comment.colour);
        title.track = scene.titles.size();
        scene.titles.push_back(std::move(title));
    }
    scene.track_count = scene.titles.size();
    scene.counts.placed = scene.titles.size();
    return scene;
}

Scene lanes_scene(const DanmakuConfig& config, std::vector<ImportedComment> comments, TextMetrics& metrics,
                  const RunControl* control) {
    std::vector<Comment> wanted;
    wanted.reserve(comments.size());
    for (ImportedComment& c : comments) {
        Comment comment;
        comment.text = std::move(c.text);
        comment.time = c.time;
        comment.font_size = imported_font_size(c.size_ratio, config.layout);
        comment.colour = std::move(c.colour);
        comment.kind = kind_of(c.placement);
        comment.reverse = c.placement == Placement::Reverse;
        comment.keep_time = true;
        wanted.push_back(std::move(comment));
    }
    comments = {};  // the file's comments are not needed while placing
    const double duration = config.open_ended ? std::numeric_limits<double>::infinity() : config.duration_seconds;
    return place_in_lanes(std::move(wanted), config.layout, config.frame_rate, duration,
                          config.layout.overflow.value_or(Overflow::Drop), config.outside_stroke_enabled, metrics,
                          control);
}

}  // namespace

Result<ImportResult, DanmakuError> read_import(const ImportSource& source) {
    ImportFilters filters = source.filters;
    // The block file first: it is small, and a bad entry should not wait for a large comment file.
    if (!source.block_file.empty()) {
        auto entries = ribbonfall::import::read_block_file(source.block_file);
        if (!entries) return DanmakuError::invalid_config(entries.error());
        filters.block.insert(filters.block.end(), std::make_move_iterator(entries.value().begin()),
                             std::make_move_iterator(entries.value().end()));
    }
    auto read = source.files.empty()
                    ? ribbonfall::import::read_comments(source.path, source.format)
                    : ribbonfall::import::read_comment_files(
                          std::vector<std::filesystem::path>(source.files.begin(), source.files.end()), source.format);
    if (!read) return DanmakuError::invalid_config(read.error());
    ImportResult& result = read.value();
    if (auto applied = ribbonfall::import::apply_filters(result, filters); !applied) {
        return DanmakuError::invalid_config("import: " + applied.error());
    }
    if (result.counts.kept > max_comments) {
        return DanmakuError::invalid_config("Too many comments: " + source.path + " gives " +
                                            std::to_string(result.counts.kept) + " after filtering, at most " +
                                            std::to_string(max_comments) + " are supported");
    }
    return std::move(result);
}

std::uint32_t imported_font_size(double size_ratio, const LayoutOptions& layout) {
    const double middle = (static_cast<double>(layout.font_min) + static_cast<double>(layout.font_max)) / 2;
    const double size = std::round(middle * size_ratio);
    if (!(size >= 1)) return 1;  // NaN too
    return static_cast<std::uint32_t>(std::min(size, max_font_size));
}

Scene build_imported_scene(const DanmakuConfig& config, std::vector<ImportedComment> comments, Random& random,
                           TextMetrics* metrics, const RunControl* control) {
    Scene scene = config.layout.mode == LayoutMode::Lanes ? lanes_scene(config, std::move(comments), *metrics, control)
                                                          : random_scene(config, std::move(comments), random, control);
    for (PlacedTitle& title : scene.titles) title.escape_markup = true;
    if (config.layout.tracks == TrackPacking::Packed) pack_tracks(scene);
    return scene;
}

}  // namespace danmaku
