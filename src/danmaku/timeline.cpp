/*
 * Builds an OpenTimelineIO JSON document: a Timeline root over a Stack whose children are one
 * video track per item. Each track holds an optional leading Gap and one text Clip. Times are
 * RationalTime values at the given frame rate, and every range starts at 0. write_timeline renders
 * the small surrounding document once with an empty track list. It then writes each track through
 * a TrackStencil straight into the Sink, between the two halves of that rendering.
 */
#include "danmaku/timeline.hpp"

#include <stdexcept>
#include <string_view>

#include "danmaku/motion.hpp"
#include "danmaku/title.hpp"
#include "danmaku/track_stencil.hpp"

namespace danmaku {

namespace {

// Where the editor's own start timecode sits (one hour at 50 fps), whatever the rate.
constexpr double global_start_frames = 180000.0;

// Depth of each track inside the document: root > "tracks" > "children" > track.
constexpr int track_depth = 3;

// Wraps one key and value in the vendor metadata object that the root, clips and tracks carry.
json::Object resolve_metadata(std::string_view key, json::Value value) {
    return {{"Resolve_OTIO", json::Object{{key, std::move(value)}}}};
}

// The gap lasts the item's start frame, so the clip after it begins at that frame.
json::Value build_gap(std::int64_t start_frame, double frame_rate) {
    return json::Object{
        {"OTIO_SCHEMA", "Gap.1"},
        {"metadata", json::Object{}},
        {"name", ""},
        {"source_range", time_range(frame_rate, start_frame)},
    };
}

json::Value build_stack(json::Array tracks) {
    return json::Object{
        {"OTIO_SCHEMA", "Stack.1"}, {"children", std::move(tracks)}, {"effects", json::Array{}},
        {"markers", json::Array{}}, {"metadata", json::Object{}},    {"name", "tracks"},
        {"source_range", nullptr},
    };
}

json::Value build_root(double frame_rate, json::Value stack) {
    return json::Object{
        {"OTIO_SCHEMA", "Timeline.1"},
        {"global_start_time", rational_time(frame_rate, global_start_frames)},
        {"metadata", resolve_metadata("Resolve OTIO Meta Version", "1.0")},
        {"name", ""},
        {"tracks", std::move(stack)},
    };
}

}  // namespace

// frames is a json::Value, so callers can pass either an integer or a double.
json::Value rational_time(double frame_rate, json::Value frames) {
    return json::Object{
        {"OTIO_SCHEMA", "RationalTime.1"},
        {"rate", frame_rate},
        {"value", std::move(frames)},
    };
}

json::Value time_range(double frame_rate, std::int64_t duration_frames) {
    // Every range starts at 0, so only its duration carries information.
    return json::Object{
        {"OTIO_SCHEMA", "TimeRange.1"},
        {"duration", rational_time(frame_rate, duration_frames)},
        {"start_time", rational_time(frame_rate, 0.0)},
    };
}

json::Value build_clip(const DanmakuItem& item, bool outside_stroke_enabled, double frame_rate,
                       std::string_view colour) {
    std::string html = title_html(item.text, item.font_size, colour);

    json::Value metadata = resolve_metadata("Generator Type", "Rich");
    json::Value source_range = time_range(frame_rate, item.duration_frames);
    json::Value effect = build_transform_effect(item);
    return json::Object{
        {"OTIO_SCHEMA", "Clip.1"},
        {"effects", json::array(std::move(effect))},
        {"markers", json::Array{}},
        {"media_reference", build_generator_reference(std::move(html), outside_stroke_enabled)},
        {"metadata", std::move(metadata)},
        {"name", "Text"},
        {"source_range", std::move(source_range)},
    };
}

json::Value build_track(const DanmakuItem& item, bool outside_stroke_enabled, double frame_rate,
                        std::string_view colour) {
    json::Array children;
    children.reserve(2);
    // There is no gap when the item starts at frame 0 or earlier, so a negative start also places
    // the clip at frame 0.
    if (item.start_frame > 0) children.push_back(build_gap(item.start_frame, frame_rate));
    children.push_back(build_clip(item, outside_stroke_enabled, frame_rate, colour));

    // Tracks are named from the item's index counting from 1; for example, index 0 becomes "Video
    // 1".
    return json::Object{
        {"OTIO_SCHEMA", "Track.1"},
        {"children", std::move(children)},
        {"effects", json::Array{}},
        {"kind", "Video"},
        {"markers", json::Array{}},
        {"metadata", resolve_metadata("Locked", false)},
        {"name", "Video " + std::to_string(item.index + 1)},
        {"source_range", nullptr},
    };
}

json::Value build_document(double frame_rate, json::Array tracks) {
    return build_root(frame_rate, build_stack(std::move(tracks)));
}

void write_timeline(std::span<const DanmakuItem> items, double frame_rate, bool outside_stroke_enabled, Random& random,
                    text_form::Sink& out) {
    // The document around the tracks is small: render it with no tracks and
    // write the tracks where its empty "children" stands.
    const std::string frame = text_form::to_text(build_document(frame_rate, {}));
    constexpr std::string_view empty_children = "\n    \"children\": []";
    // The empty list is found by its rendered text, so this depends on to_text putting "children"
    // four spaces after a newline. A mismatch throws rather than writing a broken document.
    const auto at = frame.find(empty_children);
    if (at == std::string::npos) throw std::logic_error("timeline frame has no track list");
    // list_start points at the "[" of "[]". Everything before it is written, then the track list,
    // then everything after those two characters.
    const auto list_start = at + empty_children.size() - 2;

    out.write(std::string_view(frame).substr(0, list_start));
    if (items.empty()) {
        out.write("[]");
    } else {
        TrackStencil stencil(frame_rate, outside_stroke_enabled, track_depth);
        out.put('[');
        for (const auto& item : items) {
            // The first track follows a bare newline, and every later one follows a comma and a
            // newline.
            out.write(&item == items.data() ? "\n" : ",\n");
            text_form::write_indent(track_depth, out);
            // Each track's colour comes from colour_text with the shared random, one call per
            // item, in item order.
            stencil.write(item, colour_text(item, random), out);
        }
        // The closing bracket sits one indent level shallower than the tracks.
        out.put('\n');
        text_form::write_indent(track_depth - 1, out);
        out.put(']');
    }
    out.write(std::string_view(frame).substr(list_start + 2));
}

}  // namespace danmaku
