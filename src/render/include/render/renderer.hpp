#pragma once
// The overlay video: every frame of the scene drawn on transparency and
// encoded, frames drawn on several threads and written in order.

#include "danmaku/run_control.hpp"
#include "render/video.hpp"

namespace ribbonfall::render {

// Writes job.frames frames to job.output_path (atomically: see
// video_output.hpp). Reports the fraction written through `control` and stops
// within a frame's time once it is stopped, answering "已取消".
RenderResult render_video(const RenderJob& job, danmaku::RunControl& control);

// What a render of this size keeps in memory at once is bounded: frames drawn
// at once for the format and frame size within `memory_budget` bytes, at most
// `hardware_threads`, at least one.
unsigned frames_at_once(VideoFormat format, int width, int height, unsigned hardware_threads);

}  // namespace ribbonfall::render
