#pragma once
// The numeric limits of a request's fields (their rows in fields.hpp): what
// decoding checks values against, and what the page and the command line
// read to say which values a field takes.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "import/comments.hpp"

namespace ribbonfall::danmaku {

// The most comments one request may schedule or import: one cap for both.
// Each one costs about 6 KB of file and 100 bytes of memory while the file is
// written, so the limit keeps a request within about 60 GB of disk and 1 GB
// of memory.
inline constexpr std::uint64_t max_comments = import::max_comments_read;

// The longest request, in seconds (about 116 days): at the highest frame rate
// its frame numbers stay far inside what a timeline and 64-bit sums hold. An
// import's offset is bounded by it too.
inline constexpr double max_duration_seconds = 1e7;

// The highest frame rate a request may ask for.
inline constexpr double max_frame_rate = 1000;

// The largest "seed": the largest integer a JavaScript number holds exactly.
inline constexpr std::uint64_t max_seed = (std::uint64_t{1} << 53) - 1;

// The numbers one field of the request takes (each element, for a pair such as
// "layout.area"); every value must also be finite.
struct FieldLimit {
    std::string_view key;  // as the request names it: "duration_seconds", "layout.area", "import.range"
    std::optional<double> min = std::nullopt;
    std::optional<double> max = std::nullopt;
    bool min_exclusive = false;
    bool max_exclusive = false;
    bool integer = false;
    // A bound that only keeps arithmetic safe (a duration of a century) rather
    // than saying what the field means: it is named only to a value beyond it.
    bool quiet_min = false;
    bool quiet_max = false;

    bool admits(double value) const;
    // The bounds in words, numbers shown by `shown`: "greater than 0 and at
    // most 1000", "at least 0 and at most 1", "from 16 to 16384" (whole
    // numbers), "0 or more"; empty when the field has no bounds.
    std::string range(const std::function<std::string(double)>& shown) const;
    // The same with numbers in their shortest plain form ("1000000", "0.5").
    std::string range() const;
    // The bounds to tell someone who gave `value`: as range(), and a quiet
    // bound too when the value is beyond it.
    std::string range_for(double value, const std::function<std::string(double)>& shown) const;
    std::string range_for(double value) const;
};

// Every field with numeric limits, in the request's order.
std::span<const FieldLimit> field_limits();
// The entry for `key`; the key must be one of the table's.
const FieldLimit& field_limit(std::string_view key);

// The table as the `request_limits` command answers it:
// {"fields": {KEY: {"min", "max", "min_exclusive", "max_exclusive", "integer"}}},
// min and max null where the field has no bound. "count" and "fps" repeat
// "total_danmaku" and "frame_rate" under the names the form and the command
// line give them.
nlohmann::json limits_json();

}  // namespace ribbonfall::danmaku
