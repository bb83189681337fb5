/*
 * Builds a Resolve Transform effect in OTIO form for one danmaku item. The horizontal pan is keyed
 * from the entry value at frame 0 to the exit value at the clip's duration, while tilt holds the
 * item's vertical offset. Both parameters share the default, min and max from motion.hpp's
 * constants.
 */
#include "danmaku/motion.hpp"

#include <string>

namespace danmaku {

namespace {

// Each key frame carries its value tagged as a Double.
json::Object key_frame(double value) { return {{"Value", value}, {"Variant Type", "Double"}}; }

json::Object position_parameter(const char* id, double initial, json::Object key_frames) {
    return {
        {"Default Parameter Value", position_default},
        {"Key Frames", std::move(key_frames)},
        {"Parameter ID", id},
        {"Parameter Value", initial},
        {"Variant Type", "Double"},
        {"maxValue", position_max},
        {"minValue", position_min},
    };
}

}  // namespace

json::Value build_transform_effect(const DanmakuItem& item) {
    // The exit key sits on the frame just after the clip's last one; with a
    // zero-length clip it lands on "0" and replaces the entry key.
    const std::string exit_key = std::to_string(item.duration_frames);
    json::Object pan_keys{
        {"0", key_frame(pan_entry)},
        {exit_key, key_frame(pan_exit)},
    };
    // A single key keeps the tilt constant for the whole clip.
    json::Object tilt_keys{{"0", key_frame(item.vertical_offset)}};

    json::Object settings{
        {"Effect Name", "Transform"},
        {"Enabled", true},
        {"Name", "Transform"},
        {"Type", transform_effect_type},
        {"Parameters",
         json::array(position_parameter("transformationPan", pan_entry, std::move(pan_keys)),
                     position_parameter("transformationTilt", item.vertical_offset, std::move(tilt_keys)))},
    };
    return json::Object{
        {"OTIO_SCHEMA", "Effect.1"},
        {"name", "Transform"},
        {"effect_name", "Resolve Effect"},
        {"metadata", json::Object{{"Resolve_OTIO", std::move(settings)}}},
    };
}

}  // namespace danmaku
