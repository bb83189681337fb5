#pragma once
// The video's frame rate: the engine's exact fraction.

#include "danmaku/frame_rate.hpp"

namespace ribbonfall::render {

using danmaku::exact_frame_rate;
using danmaku::FrameRate;

}  // namespace ribbonfall::render
