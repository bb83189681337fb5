// The render module's one entry point: only `render` loads this module, so the
// font libraries and FFmpeg are never mapped otherwise.

#include "render/module.hpp"
#include "render/renderer.hpp"

extern "C" __attribute__((visibility("default"))) void ribbonfall_render_video(
    const ribbonfall::render::RenderJob* job, ribbonfall::danmaku::RunControl* control,
    std::optional<ribbonfall::render::RenderResult>* result) {
    result->emplace(ribbonfall::render::render_video(*job, *control));
}
