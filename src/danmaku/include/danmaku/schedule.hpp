#pragma once
// Turns the three level lists into the ordered list of comments: how often
// each text occurs, in which order they come, and when and how each one flies.

#include <cstdint>
#include <vector>

#include "danmaku/random.hpp"
#include "danmaku/run_control.hpp"
#include "danmaku/types.hpp"

namespace ribbonfall::danmaku {

inline constexpr std::uint64_t level1_copies = 1;
inline constexpr std::uint64_t level2_copies = 7;
inline constexpr double longest_travel_seconds = 3.0;
inline constexpr double shortest_travel_seconds = 1.5;
inline constexpr double jitter_cap_seconds = 0.3;
inline constexpr double vertical_offset_bound = 0.4;

// Number of comments the schedule will hold: level 1 and 2 in full, level 3
// filling up to `total_danmaku`. Saturates instead of overflowing.
std::uint64_t planned_count(const DanmakuConfig& config);

// The comments in schedule order (item k has index k). Draws, per item:
// travel time, jitter, vertical offset, font size, colourfulness.
// Stopped on the way, it answers what it has (the caller throws it away).
std::vector<DanmakuItem> schedule(const DanmakuConfig& config, Random& random, const RunControl* control = nullptr);

// Seconds to a whole frame count: truncated toward zero, saturated at the
// limits of int64, NaN to 0.
std::int64_t to_frames(double seconds, double frame_rate);

}  // namespace ribbonfall::danmaku
