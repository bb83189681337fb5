/*
 * Implements FieldLimit's checks and wording, and exposes the limits of the numeric fields in the
 * request field table. admits decides whether a value fits; range and range_for phrase the bounds
 * for error messages, showing quiet bounds only when a value breaks them. field_limits and
 * limits_json collect each numeric field's limit, the latter as JSON keyed by field key and form
 * name.
 */
#include "danmaku/limits.hpp"

#include "danmaku/fields.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace ribbonfall::danmaku {

namespace {

std::string plain(double d) {
    // The widest fixed-notation double, near 1.8e308, needs about 310 characters, so 400 leaves
    // room.
    char buffer[400];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::fixed).ptr;
    return std::string(buffer, end);
}

nlohmann::json bound(const std::optional<double>& value, bool integer) {
    if (!value) return nullptr;
    // Integer limits print as JSON integers; a missing bound becomes null.
    if (integer) return static_cast<std::int64_t>(*value);
    return *value;
}

}  // namespace

bool FieldLimit::admits(double value) const {
    // NaN and infinities never pass; an integer limit rejects 2.5.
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
    // An inclusive integer range 1..100 reads "from 1 to 100"; an exclusive min of 0 alone reads
    // "greater than 0", an inclusive one "0 or more".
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
    // below and above stay false for non-finite values, so quiet bounds are then left out.
    const bool below = min && std::isfinite(value) && (min_exclusive ? !(value > *min) : !(value >= *min));
    const bool above = max && std::isfinite(value) && (max_exclusive ? !(value < *max) : !(value <= *max));
    return words(*this, !quiet_min || below, !quiet_max || above, shown);
}

std::string FieldLimit::range_for(double value) const { return range_for(value, plain); }

std::string FieldLimit::range() const { return range(plain); }

std::span<const FieldLimit> field_limits() {
    // Built once on the first call and kept for later calls.
    static const std::vector<FieldLimit> limits = [] {
        std::vector<FieldLimit> numeric;
        for (const Field& field : request_field_table()) {
            if (field.numeric()) numeric.push_back(field.limit);
        }
        return numeric;
    }();
    return limits;
}

const FieldLimit& field_limit(std::string_view key) {
    const Field* field = find_field(key);
    // A key without numeric limits is a programming error, thrown as logic_error rather than as a
    // refusal.
    if (!field || !field->numeric()) throw std::logic_error("no limits for field " + std::string(key));
    return field->limit;
}

nlohmann::json limits_json() {
    nlohmann::json fields = nlohmann::json::object();
    for (const Field& field : request_field_table()) {
        if (!field.numeric()) continue;
        const FieldLimit& limit = field.limit;
        const nlohmann::json entry = {
            {"min", bound(limit.min, limit.integer)},
            {"max", bound(limit.max, limit.integer)},
            {"min_exclusive", limit.min_exclusive},
            {"max_exclusive", limit.max_exclusive},
            {"integer", limit.integer},
        };
        fields[std::string(limit.key)] = entry;
        // A field with a form name is listed twice, under both names, with the same entry.
        if (!field.form_name.empty()) fields[std::string(field.form_name)] = entry;
    }
    return {{"fields", std::move(fields)}};
}

}  // namespace ribbonfall::danmaku
