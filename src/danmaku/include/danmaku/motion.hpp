#pragma once
// The Transform effect that flies a title across the frame: Pan runs from
// the entry to the exit position over the clip, Tilt holds the comment's offset.

#include "danmaku/json_value.hpp"
#include "danmaku/types.hpp"

namespace danmaku {

inline constexpr double pan_entry = 0.6;
inline constexpr double pan_exit = -0.5528645833333334;
inline constexpr double position_min = -4.0;
inline constexpr double position_max = 4.0;
inline constexpr double position_default = 0.0;
inline constexpr int transform_effect_type = 2;

json::Value build_transform_effect(const DanmakuItem& item);

}  // namespace danmaku
