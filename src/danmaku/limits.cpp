#include "danmaku/limits.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace ribbonfall::danmaku {

namespace {

constexpr FieldLimit limits[] = {
    {.key = "total_danmaku", .min = 0, .max = static_cast<double>(max_comments), .integer = true},
    {.key = "colorful_ratio"},  // 0 or less never colours, 1 or more always does
    {.key = "duration_seconds", .min = 0, .max = max_duration_seconds, .min_exclusive = true, .quiet_max = true},
    {.key = "frame_rate", .min = 0, .max = max_frame_rate, .min_exclusive = true},
    {.key = "seed", .min = 0, .max = static_cast<double>(max_seed), .integer = true},
    {.key = "layout.frame", .min = 16, .max = 16384, .integer = true},
    {.key = "layout.speed", .min = 0, .max = 1e6, .min_exclusive = true},
    {.key = "layout.cross_seconds", .min = 0, .max = 3600, .min_exclusive = true},
    {.key = "layout.font_sizes", .min = 1, .max = 1000, .integer = true},
    {.key = "layout.text_scale", .min = 0, .max = 100, .min_exclusive = true},
    {.key = "layout.area", .min = 0, .max = 1},
    {.key = "layout.fixed_seconds", .min = 0, .max = 3600, .min_exclusive = true},
    {.key = "layout.line_spacing", .min = 0, .max = 2},
    {.key = "layout.gap", .min = 0, .max = 10},
    {.key = "layout.max_delay", .min = 0, .max = 600},
    {.key = "import.offset",
     .min = -max_duration_seconds,
     .max = max_duration_seconds,
     .quiet_min = true,
     .quiet_max = true},
    {.key = "import.range", .min = 0},
    {.key = "import.merge_seconds", .min = 0},
    {.key = "import.max_per_second", .min = 1, .integer = true},
    {.key = "import.min_weight", .min = 0, .max = 10, .integer = true},
};

std::string plain(double d) {
    char buffer[400];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::fixed).ptr;
    return std::string(buffer, end);
}

nlohmann::json bound(const std::optional<double>& value, bool integer) {
    if (!value) return nullptr;
    if (integer) return static_cast<std::int64_t>(*value);
    return *value;
}

}  // namespace

bool FieldLimit::admits(double value) const {
    if (!std::isfinite(value)) return false;
    if (integer && value != std::floor(value)) return false;
    if (min && (min_exclusive ? !(value > *min) : !(value >= *min))) return false;
    if (max && (max_exclusive ? !(value < *max) : !(value <= *max))) return false;
    return true;
}

namespace {

std::string words(const FieldLimit& limit, bool with_min, bool with_max,
                  const std::function<std::string(double)>& shown) {
    const std::optional<double> min = with_min ? limit.min : std::nullopt;
    const std::optional<double> max = with_max ? limit.max : std::nullopt;
    if (min && max) {
        if (limit.integer && !limit.min_exclusive && !limit.max_exclusive) {
            return "from " + shown(*min) + " to " + shown(*max);
        }
        return (limit.min_exclusive ? "greater than " : "at least ") + shown(*min) +
               (limit.max_exclusive ? " and less than " : " and at most ") + shown(*max);
    }
    if (min) return limit.min_exclusive ? "greater than " + shown(*min) : shown(*min) + " or more";
    if (max) return (limit.max_exclusive ? "less than " : "at most ") + shown(*max);
    return {};
}

}  // namespace

std::string FieldLimit::range(const std::function<std::string(double)>& shown) const {
    return words(*this, !quiet_min, !quiet_max, shown);
}

std::string FieldLimit::range_for(double value, const std::function<std::string(double)>& shown) const {
    const bool below = min && std::isfinite(value) && (min_exclusive ? !(value > *min) : !(value >= *min));
    const bool above = max && std::isfinite(value) && (max_exclusive ? !(value < *max) : !(value <= *max));
    return words(*this, !quiet_min || below, !quiet_max || above, shown);
}

std::string FieldLimit::range_for(double value) const { return range_for(value, plain); }

std::string FieldLimit::range() const { return range(plain); }

std::span<const FieldLimit> field_limits() { return limits; }

const FieldLimit& field_limit(std::string_view key) {
    const auto* found =
        std::find_if(std::begin(limits), std::end(limits), [key](const FieldLimit& limit) { return limit.key == key; });
    if (found == std::end(limits)) throw std::logic_error("no limits for field " + std::string(key));
    return *found;
}

nlohmann::json limits_json() {
    nlohmann::json fields = nlohmann::json::object();
    for (const FieldLimit& limit : limits) {
        fields[std::string(limit.key)] = {
            {"min", bound(limit.min, limit.integer)},
            {"max", bound(limit.max, limit.integer)},
            {"min_exclusive", limit.min_exclusive},
            {"max_exclusive", limit.max_exclusive},
            {"integer", limit.integer},
        };
    }
    fields["count"] = fields["total_danmaku"];
    fields["fps"] = fields["frame_rate"];
    return {{"fields", std::move(fields)}};
}

}  // namespace ribbonfall::danmaku
