#include <cmath>
#include <set>

#include "danmaku/decode.hpp"
#include "danmaku/layout.hpp"
#include "danmaku/limits.hpp"
#include "danmaku/text_form.hpp"

namespace danmaku {

namespace {

using Fault = FieldError::Fault;

[[noreturn]] void refuse(std::string message, std::string_view name = {}, Fault fault = Fault::Other) {
    throw FieldError{std::move(message), name.empty() ? std::string() : "layout." + std::string(name), fault};
}

std::string shown(double d) { return text_form::format_float(d); }
std::string shown_whole(double d) { return text_form::format_int(static_cast<std::int64_t>(d)); }

const nlohmann::json& expect(const nlohmann::json& value, bool ok, std::string_view name, std::string_view what) {
    if (!ok) {
        refuse("layout." + std::string(name) + " must be " + std::string(what) + ", got " + describe_json(value), name);
    }
    return value;
}

double number(const nlohmann::json& value, std::string_view name) {
    return expect(value, value.is_number(), name, "a number").get<double>();
}

// A number within the field's limits.
double number_in(const nlohmann::json& value, std::string_view name) {
    const double d = number(value, name);
    const FieldLimit& limit = field_limit("layout." + std::string(name));
    if (!limit.admits(d)) {
        refuse("layout." + std::string(name) + " must be a finite number " + limit.range_for(d, shown) + ", got " +
                   shown(d),
               name, Fault::OutOfRange);
    }
    return d;
}

std::int64_t whole(const nlohmann::json& value, std::string_view name) {
    expect(value, value.is_number_integer() || value.is_number_unsigned(), name, "a whole number");
    const FieldLimit& limit = field_limit("layout." + std::string(name));
    const std::string what = "layout." + std::string(name) + " must be " + limit.range(shown_whole) + ", got ";
    // Within the limits, the value fits an int64 and a double exactly.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(*limit.max)) {
        refuse(what + value.dump(), name, Fault::OutOfRange);
    }
    const auto i = value.get<std::int64_t>();
    if (!limit.admits(static_cast<double>(i))) refuse(what + std::to_string(i), name, Fault::OutOfRange);
    return i;
}

const nlohmann::json& pair(const nlohmann::json& value, std::string_view name) {
    return expect(value, value.is_array() && value.size() == 2, name, "a list of two numbers");
}

template <class Choice>
Choice choice(const nlohmann::json& value, std::string_view name,
              std::initializer_list<std::pair<std::string_view, Choice>> choices) {
    std::string names;
    for (const auto& [word, c] : choices) {
        if (value.is_string() && value.get<std::string>() == word) return c;
        names += (names.empty() ? "\"" : ", \"") + std::string(word) + "\"";
    }
    refuse("layout." + std::string(name) + " must be one of " + names + ", got " + describe_json(value), name);
}

LayoutOptions read(const nlohmann::json& object, const LayoutOptions& defaults) {
    if (!object.is_object()) refuse("layout must be an object, got " + describe_json(object));
    static const std::set<std::string, std::less<>> known = {
        "mode", "frame",    "speed",  "cross_seconds", "font",         "font_sizes", "text_scale",
        "area", "overflow", "tracks", "fixed_seconds", "line_spacing", "gap",        "max_delay",
    };
    for (const auto& [key, value] : object.items()) {
        if (!known.contains(key)) {
            refuse("layout has no option \"" + key +
                   "\" (known: mode, frame, speed, cross_seconds, font, font_sizes, text_scale, area, overflow, "
                   "tracks, fixed_seconds, line_spacing, gap, max_delay)");
        }
    }

    LayoutOptions o = defaults;
    if (auto it = object.find("mode"); it != object.end()) {
        o.mode = choice<LayoutMode>(*it, "mode", {{"random", LayoutMode::Random}, {"lanes", LayoutMode::Lanes}});
    }
    if (auto it = object.find("frame"); it != object.end()) {
        const auto& frame = pair(*it, "frame");
        o.frame_width = static_cast<int>(whole(frame[0], "frame"));
        o.frame_height = static_cast<int>(whole(frame[1], "frame"));
    }
    const auto speed = object.find("speed");
    const auto cross = object.find("cross_seconds");
    if (speed != object.end() && cross != object.end()) {
        refuse("layout takes either speed or cross_seconds, not both");
    }
    if (speed != object.end()) o.speed = number_in(*speed, "speed");
    if (cross != object.end()) o.cross_seconds = number_in(*cross, "cross_seconds");
    if (auto it = object.find("font"); it != object.end()) {
        const std::string font = expect(*it, it->is_string(), "font", "a text").get<std::string>();
        // The family stands between quotes inside the title's style.
        const bool plain = !font.empty() && font.size() <= 200 &&
                           font.find_first_of("'\";\\<>{}") == std::string::npos &&
                           std::none_of(font.begin(), font.end(),
                                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
        if (!plain) {
            refuse(
                "layout.font must be a font family name (1 to 200 characters, without quotes, ';', '\\', '<', '>', "
                "braces or control characters), got " +
                    describe_json(*it),
                "font");
        }
        o.font = font;
    }
    if (auto it = object.find("font_sizes"); it != object.end()) {
        const auto& sizes = pair(*it, "font_sizes");
        o.font_min = static_cast<std::uint32_t>(whole(sizes[0], "font_sizes"));
        o.font_max = static_cast<std::uint32_t>(whole(sizes[1], "font_sizes"));
        if (o.font_min > o.font_max) {
            refuse("layout.font_sizes must be [min, max] with min at most max, got [" + std::to_string(o.font_min) +
                       ", " + std::to_string(o.font_max) + "]",
                   "font_sizes", Fault::Order);
        }
    }
    if (auto it = object.find("text_scale"); it != object.end()) {
        o.text_scale = number_in(*it, "text_scale");
    }
    if (auto it = object.find("area"); it != object.end()) {
        const auto& area = pair(*it, "area");
        o.area_top = number_in(area[0], "area");
        o.area_bottom = number_in(area[1], "area");
        if (!(o.area_top < o.area_bottom)) {
            refuse("layout.area must be [top, bottom] with top above bottom, got [" + shown(o.area_top) + ", " +
                       shown(o.area_bottom) + "]",
                   "area", Fault::Order);
        }
    }
    if (auto it = object.find("overflow"); it != object.end()) {
        o.overflow = choice<Overflow>(
            *it, "overflow", {{"delay", Overflow::Delay}, {"drop", Overflow::Drop}, {"overlap", Overflow::Overlap}});
    }
    if (auto it = object.find("tracks"); it != object.end()) {
        o.tracks = choice<TrackPacking>(*it, "tracks",
                                        {{"per-comment", TrackPacking::PerComment}, {"packed", TrackPacking::Packed}});
    }
    if (auto it = object.find("fixed_seconds"); it != object.end()) {
        o.fixed_seconds = number_in(*it, "fixed_seconds");
    }
    if (auto it = object.find("line_spacing"); it != object.end()) {
        o.line_spacing = number_in(*it, "line_spacing");
    }
    if (auto it = object.find("gap"); it != object.end()) o.gap = number_in(*it, "gap");
    if (auto it = object.find("max_delay"); it != object.end()) {
        o.max_delay = number_in(*it, "max_delay");
    }
    return o;
}

}  // namespace

Result<LayoutOptions, FieldError> decode_layout(const nlohmann::json& value, const LayoutOptions& defaults) {
    try {
        return read(value, defaults);
    } catch (const FieldError& e) {
        return e;
    }
}

}  // namespace danmaku
