#include "danmaku/defaults.hpp"

#include <charconv>

#include "danmaku/fields.hpp"

namespace ribbonfall::danmaku {

LayoutOptions imported_layout() {
    LayoutOptions layout;
    layout.mode = LayoutMode::Lanes;
    layout.tracks = TrackPacking::Packed;
    return layout;
}

std::string shortest(double value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

namespace {

// The request's fields that have a default, by the object they belong to:
// "request" (the top level) or "layout".
nlohmann::json defaults_of(const FieldDefaults& defaults, std::string_view prefix) {
    nlohmann::json values = nlohmann::json::object();
    for (const Field& field : request_field_table()) {
        if (!field.fallback) continue;
        const std::string_view key = field.key();
        const bool top = key.find('.') == std::string_view::npos;
        if (prefix.empty() ? !top : !key.starts_with(prefix)) continue;
        values[std::string(key.substr(prefix.size()))] = field.fallback(defaults);
    }
    return values;
}

nlohmann::json layout_json(const LayoutOptions& layout, Overflow overflow) {
    nlohmann::json values =
        defaults_of({.request = request_defaults, .layout = layout, .overflow = overflow}, "layout.");
    values["cross_width_seconds"] = default_cross_width_seconds;
    return values;
}

}  // namespace

nlohmann::json defaults_json() {
    return {
        {"request", defaults_of({}, "")},
        {"layout", layout_json(LayoutOptions{}, drawn_overflow)},
        {"imported_layout", layout_json(imported_layout(), imported_overflow)},
    };
}

}  // namespace ribbonfall::danmaku
