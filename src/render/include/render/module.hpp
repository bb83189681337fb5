#pragma once
// The renderer as a module loaded on demand (ribbonfall-render.so), so that
// the font libraries and FFmpeg's are mapped only by a render.

#include <optional>

#include "danmaku/run_control.hpp"
#include "render/video.hpp"

namespace ribbonfall::render {

inline constexpr const char* module_file = "ribbonfall-render.so";
inline constexpr const char* module_entry = "ribbonfall_render_video";
using ModuleEntry = void (*)(const RenderJob* job, danmaku::RunControl* control, std::optional<RenderResult>* result);

// Renders through the module; fails with "cannot render: …" when the module
// cannot be loaded.
RenderResult render_with_module(const RenderJob& job, danmaku::RunControl& control);

}  // namespace ribbonfall::render
