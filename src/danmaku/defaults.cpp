/*
 * Supplies the layout used for imported comments and a JSON summary of the built-in defaults.
 * defaults_json reports the request defaults, and layout_json serialises both the default layout
 * and the imported one, each with its own overflow mode.
 */
#include "danmaku/defaults.hpp"

#include <charconv>

namespace ribbonfall::danmaku {

// Starts from a default LayoutOptions and changes only the mode to lanes and track packing to
// packed.
LayoutOptions imported_layout() {
    LayoutOptions layout;
    layout.mode = LayoutMode::Lanes;
    layout.tracks = TrackPacking::Packed;
    return layout;
}

// std::to_chars without a format gives the shortest text that reads back as the same double, and
// 32 bytes hold any such text.
std::string shortest(double value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

namespace {

// cross_width_seconds is always the default constant rather than a value from the layout, and
// overflow comes from the caller because LayoutOptions is not read for it.
nlohmann::json layout_json(const LayoutOptions& layout, Overflow overflow) {
    return {
        {"mode", layout_word(layout.mode)},
        {"frame", {layout.frame_width, layout.frame_height}},
        {"cross_width_seconds", default_cross_width_seconds},
        {"font", layout.font},
        {"font_sizes", {layout.font_min, layout.font_max}},
        {"text_scale", layout.text_scale},
        {"area", {layout.area_top, layout.area_bottom}},
        {"overflow", layout_word(overflow)},
        {"tracks", layout_word(layout.tracks)},
        {"fixed_seconds", layout.fixed_seconds},
        {"fixed_layer", layout_word(layout.fixed_layer)},
        {"line_spacing", layout.line_spacing},
        {"gap", layout.gap},
        {"max_delay", layout.max_delay},
    };
}

}  // namespace

// The drawn and imported layouts are reported side by side, each with the overflow mode that
// applies to it.
nlohmann::json defaults_json() {
    constexpr RequestDefaults request = request_defaults;
    return {
        {"request",
         {
             {"total_danmaku", request.total_danmaku},
             {"colorful_ratio", request.colorful_ratio},
             {"outside_stroke_enabled", request.outside_stroke_enabled},
             {"duration_seconds", request.duration_seconds},
             {"frame_rate", request.frame_rate},
         }},
        {"layout", layout_json(LayoutOptions{}, drawn_overflow)},
        {"imported_layout", layout_json(imported_layout(), imported_overflow)},
    };
}

}  // namespace ribbonfall::danmaku
