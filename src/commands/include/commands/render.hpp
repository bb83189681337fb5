#pragma once
// `render_video`: a request's scene as a transparent overlay video.

#include <cstdint>
#include <functional>

#include <nlohmann/json.hpp>

#include "commands/command_registry.hpp"
#include "commands/commands.hpp"
#include "danmaku/run_control.hpp"

namespace ribbonfall::commands {

struct RenderSettings {
    // How the request becomes its scene (random source, font notices), as for generate.
    GenerateSettings generate;
    // Hears the fraction of frames written and stops the render; none: runs to the end.
    danmaku::RunControl* control = nullptr;
    // Hears the number of frames once the scene is placed, before the first is drawn.
    std::function<void(std::int64_t frames)> started;
    // Hears what was placed once the video is written, as generate counts it.
    std::function<void(const PlacedSummary&)> placed;
};

// `render_video` with arguments `config` (the generate request: the same seed
// places the same titles; output_path is the video file, or the image folder
// for png) and `format` ("prores" by default, "png", "qtrle" or "webm"). The
// video has the timeline's frames at its exact rate (29.97 is 30000/1001).
// Answers "Successfully rendered N frames to PATH", with outcome_detail's
// counts, "frames", "format" and "missing_glyphs" (where there are any) as
// its detail; a refusal is the argument error, the request's error, a file
// error, "已取消" for a stop, or "cannot render: REASON".
Reply render_video(const nlohmann::json& args, const RenderSettings& settings);

}  // namespace ribbonfall::commands
