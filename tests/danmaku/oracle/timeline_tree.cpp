/*
 * Builds the timeline as an in-memory tree, one object per clip, gap, track and effect, then
 * prints it with indentation as reference text. build_timeline walks the scene's titles in order
 * and groups runs with the same track number into one track. Before a title that starts past the
 * previous clip's end, it inserts a gap. Each helper builds one nested schema object; Object sorts
 * its keys on insertion, so the order of members in a literal does not affect the output.
 * write_value prints the tree recursively, and to_text collects the result into a string.
 */
#include "timeline_tree.hpp"

#include <charconv>

#include "danmaku/timeline_writer.hpp"

namespace ribbonfall::danmaku::oracle {

namespace {

// Wraps a single key and value under the fixed metadata key used by clips, references, tracks and
// the timeline.
json::Object resolve_metadata(std::string_view key, json::Value value) {
    return {{"Resolve_OTIO", json::Object{{key, std::move(value)}}}};
}

// The frame count is taken as a Value so the caller chooses its kind. time_range passes an integer
// duration but a float 0.0 start, and the two print differently (60 versus 60.0).
json::Value rational_time(double frame_rate, json::Value frames) {
    return json::Object{
        {"OTIO_SCHEMA", "RationalTime.1"},
        {"rate", frame_rate},
        {"value", std::move(frames)},
    };
}

json::Value time_range(double frame_rate, std::int64_t duration_frames) {
    return json::Object{
        {"OTIO_SCHEMA", "TimeRange.1"},
        {"duration", rational_time(frame_rate, duration_frames)},
        {"start_time", rational_time(frame_rate, 0.0)},
    };
}

json::Object key_frame(double value) { return {{"Value", value}, {"Variant Type", "Double"}}; }

// Pan and tilt share the range -4 to 4 and a default of 0. The initial value is also written as
// the parameter's current value.
json::Object position_parameter(const char* id, double initial, json::Object key_frames) {
    return {
        {"Default Parameter Value", 0.0},
        {"Key Frames", std::move(key_frames)},
        {"Parameter ID", id},
        {"Parameter Value", initial},
        {"Variant Type", "Double"},
        {"maxValue", 4.0},
        {"minValue", -4.0},
    };
}

json::Value transform_effect(const PlacedTitle& title) {
    // Inserting the exit key after the entry key replaces it on a zero-length clip.
    json::Object pan_keys{{"0", key_frame(title.pan_entry)}};
    // A still title gets only the key at "0". A moving one gets a second key named by its duration
    // in frames, for example "125" for a 125-frame clip.
    if (title.moves()) pan_keys.set(std::to_string(title.duration_frames), key_frame(title.pan_exit));
    // Tilt gets only one key, at frame 0, so the title never moves vertically.
    json::Object tilt_keys{{"0", key_frame(title.tilt)}};
    json::Object settings{
        {"Effect Name", "Transform"},
        {"Enabled", true},
        {"Name", "Transform"},
        {"Type", 2},
        {"Parameters", json::array(position_parameter("transformationPan", title.pan_entry, std::move(pan_keys)),
                                   position_parameter("transformationTilt", title.tilt, std::move(tilt_keys)))},
    };
    return json::Object{
        {"OTIO_SCHEMA", "Effect.1"},
        {"name", "Transform"},
        {"effect_name", "Resolve Effect"},
        {"metadata", json::Object{{"Resolve_OTIO", std::move(settings)}}},
    };
}

// The title's markup goes into the "title blob" parameter, next to a fixed style parameter named
// "Title".
json::Value rich_text_settings(std::string html) {
    json::Object style{
        {"Default Parameter Value", "Title"},
        {"Parameter ID", "rich text"},
        {"Parameter Value", "Title"},
        {"Variant Type", "String"},
    };
    json::Object blob{{"Parameter ID", "title blob"}, {"Title HTML", std::move(html)}};
    return json::Object{
        {"Effect Name", "Rich Text"},
        {"Enabled", true},
        {"Name", "Rich Text"},
        {"Type", 24},
        {"Parameters", json::array(std::move(style), std::move(blob))},
    };
}

// With the outline off, the stroke effect is still emitted but disabled, with size 0 and
// outside-only false. With it on, the stroke is size 1, outside only, and black.
json::Value outline_settings(bool enabled) {
    json::Object colour{
        {"Default Parameter Value", "#000000"},
        {"Parameter ID", "strokeColor"},
        {"Parameter Value", "#000000"},
        {"Variant Type", "Color"},
    };
    json::Object size{
        {"Default Parameter Value", 1},
        {"Parameter ID", "strokeSize"},
        {"Parameter Value", enabled ? 1 : 0},
        {"Variant Type", "Int"},
        {"maxValue", 16.0},
        {"minValue", 0.0},
    };
    json::Object outside_only{
        {"Default Parameter Value", false},
        {"Parameter ID", "strokeOutsideOnly"},
        {"Parameter Value", enabled},
        {"Variant Type", "Bool"},
    };
    return json::Object{
        {"Effect Name", "Stroke"},
        {"Enabled", enabled},
        {"Name", "Stroke"},
        {"Type", 28},
        {"Parameters", json::array(std::move(colour), std::move(size), std::move(outside_only))},
    };
}

json::Value clip(const Scene& scene, const PlacedTitle& title) {
    // The rich text settings come first, built from the title's text, size, colour and escape flag
    // and the scene's font family. The stroke settings follow; arrays keep this order, unlike
    // object keys.
    json::Array settings = json::array(rich_text_settings(title_html(title.text, title.font_size, title.colour,
                                                                     scene.font_family, title.escape_markup)),
                                       outline_settings(scene.outline));
    json::Value reference = json::Object{
        {"OTIO_SCHEMA", "GeneratorReference.1"},
        {"name", "Text"},
        {"generator_kind", "Rich"},
        {"metadata", resolve_metadata("Generator Type", "Rich")},
        {"parameters", json::Object{{"Resolve_OTIO", std::move(settings)}}},
    };
    return json::Object{
        {"OTIO_SCHEMA", "Clip.1"},
        {"effects", json::array(transform_effect(title))},
        {"markers", json::Array{}},
        {"media_reference", std::move(reference)},
        {"metadata", resolve_metadata("Generator Type", "Rich")},
        {"name", "Text"},
        {"source_range", time_range(scene.frame_rate, title.duration_frames)},
    };
}

// A blank, unnamed stretch that build_timeline uses to fill the frames between titles on a track.
json::Value gap(double frame_rate, std::int64_t frames) {
    return json::Object{
        {"OTIO_SCHEMA", "Gap.1"},
        {"metadata", json::Object{}},
        {"name", ""},
        {"source_range", time_range(frame_rate, frames)},
    };
}

// Track names are one-based: track number 0 is named "Video 1".
json::Value track(std::uint64_t number, json::Array children) {
    return json::Object{
        {"OTIO_SCHEMA", "Track.1"},
        {"children", std::move(children)},
        {"effects", json::Array{}},
        {"kind", "Video"},
        {"markers", json::Array{}},
        {"metadata", resolve_metadata("Locked", false)},
        {"name", "Video " + std::to_string(number + 1)},
        {"source_range", nullptr},
    };
}

}  // namespace

// Titles are grouped by runs of equal track number, so they need to arrive sorted by track. A
// number that recurs after another track starts a second track element with the same name. For
// example, tracks 0, 0, 1 give two tracks.
json::Value build_timeline(const Scene& scene) {
    json::Array tracks;
    std::size_t i = 0;
    while (i < scene.titles.size()) {
        const std::uint64_t number = scene.titles[i].track;
        json::Array children;
        // at is the frame where the previous clip on this track ended. It starts at 0, so a first
        // title at frame 50 is preceded by a 50-frame gap.
        std::int64_t at = 0;
        for (; i < scene.titles.size() && scene.titles[i].track == number; ++i) {
            const PlacedTitle& title = scene.titles[i];
            // Only a positive distance adds a gap; a title that starts before at follows directly,
            // with no gap.
            if (title.first_frame() > at) children.push_back(gap(scene.frame_rate, title.first_frame() - at));
            children.push_back(clip(scene, title));
            // A negative duration counts as zero, so the end never falls before the title's first
            // frame.
            at = title.first_frame() + std::max<std::int64_t>(0, title.duration_frames);
        }
        tracks.push_back(track(number, std::move(children)));
    }
    return json::Object{
        {"OTIO_SCHEMA", "Timeline.1"},
        {"global_start_time", rational_time(scene.frame_rate, 180000.0)},
        {"metadata", resolve_metadata("Resolve OTIO Meta Version", "1.0")},
        {"name", ""},
        {"tracks",
         json::Object{
             {"OTIO_SCHEMA", "Stack.1"},
             {"children", std::move(tracks)},
             {"effects", json::Array{}},
             {"markers", json::Array{}},
             {"metadata", json::Object{}},
             {"name", "tracks"},
             {"source_range", nullptr},
         }},
    };
}

namespace {

// Opens a non-empty container: the bracket, a newline, and the indentation of its first element,
// one level deeper.
void write_container_open(char open, int depth, text_form::Sink& out) {
    out.put(open);
    out.put('\n');
    text_form::write_indent(depth + 1, out);
}

}  // namespace

void write_value(const json::Value& value, text_form::Sink& out, int depth) {
    using Kind = json::Value::Kind;
    // 32 bytes hold any 64-bit integer in decimal, which is at most 20 characters. The float case
    // formats into the same buffer.
    char buf[32] = {};
    switch (value.kind()) {
    case Kind::Null: out.write("null"); break;
    case Kind::Bool: out.write(value.as_bool() ? "true" : "false"); break;
    case Kind::Int: {
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value.as_int());
        out.write({buf, static_cast<std::size_t>(end - buf)});
        break;
    }
    case Kind::UInt: {
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value.as_uint());
        out.write({buf, static_cast<std::size_t>(end - buf)});
        break;
    }
    // The length that float_chars returns is the number of characters written into buf.
    case Kind::Float: out.write({buf, text_form::float_chars(value.as_float(), buf)}); break;
    case Kind::String: text_form::write_string(value.as_string(), out); break;
    case Kind::Sequence: {
        const auto& array = value.as_array();
        // Empty arrays and objects print inline as [] and {} instead of spanning lines.
        if (array.empty()) {
            out.write("[]");
            break;
        }
        write_container_open('[', depth, out);
        // Elements are separated by ",\n" plus indentation one level deeper than the container,
        // and the closing bracket returns to the container's own depth. At depth 0 this gives "[",
        // a newline, indent 1, the first element, ",\n", indent 1, the next element, then a
        // newline and "]".
        for (std::size_t i = 0; i < array.size(); ++i) {
            if (i > 0) {
                out.write(",\n");
                text_form::write_indent(depth + 1, out);
            }
            write_value(array[i], out, depth + 1);
        }
        out.put('\n');
        text_form::write_indent(depth, out);
        out.put(']');
        break;
    }
    case Kind::Map: {
        const auto& members = value.as_object().members();
        if (members.empty()) {
            out.write("{}");
            break;
        }
        write_container_open('{', depth, out);
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (i > 0) {
                out.write(",\n");
                text_form::write_indent(depth + 1, out);
            }
            // Keys come out in the object's stored ascending order, each written as a JSON string
            // and followed by ": ".
            text_form::write_string(members[i].first, out);
            out.write(": ");
            write_value(members[i].second, out, depth + 1);
        }
        out.put('\n');
        text_form::write_indent(depth, out);
        out.put('}');
        break;
    }
    }
}

// Writes from depth 0 into a string sink and returns the collected text.
std::string to_text(const json::Value& value) {
    text_form::StringSink sink;
    write_value(value, sink);
    return sink.str();
}

}  // namespace ribbonfall::danmaku::oracle
