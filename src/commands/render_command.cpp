/*
 * Turns a render_video call into an overlay video. It reads and checks the `format` argument and
 * checks the request's output path. It then places the scene with request_scene, the same path
 * generate uses, and refuses timelines over the frame cap. Next it fills a RenderJob that points
 * into that scene and hands it to the render module. Afterwards it rebuilds generate's counts from
 * the scene for the `placed` hook and the reply's detail. `started` fires before drawing and
 * `placed` only after the video is written.
 */
#include "commands/render.hpp"

#include <string>

#include "danmaku/decode.hpp"
#include "danmaku/generator.hpp"
#include "render/module.hpp"
#include "ribbonfall/error.hpp"

namespace ribbonfall::commands {

namespace {

// "`prores`, `png`, `qtrle`, `webm`"
std::string quoted_names() {
    // Follows the order of render::video_formats(); the first name gets no leading comma, and an
    // empty table gives an empty string.
    std::string names;
    for (const render::VideoFormatRow& row : render::video_formats()) {
        names += (names.empty() ? "`" : ", `") + std::string(row.name) + "`";
    }
    return names;
}

constexpr const char* render_command = "render_video";
// A day at 1000 frames per second: far past any overlay, and it keeps the
// renderer's frame index small.
constexpr std::int64_t max_frames = 86'400'000;

}  // namespace

Reply render_video(const nlohmann::json& args, const RenderSettings& settings) {
    const nlohmann::json* config_json = nullptr;
    if (auto refused = require_arg(args, "config", render_command, config_json)) return *refused;
    render::VideoFormat format = render::VideoFormat::ProRes;
    // A null `format` counts as absent, so the ProRes default stands.
    if (auto given = args.find("format"); given != args.end() && !given->is_null()) {
        if (!given->is_string()) {
            return Reply::failure(invalid_args(
                "format", render_command, "invalid type: " + danmaku::describe_json(*given) + ", expected a string"));
        }
        const std::string& name = given->get_ref<const std::string&>();
        const auto named = render::video_format_named(name);
        if (!named) {
            return Reply::failure(invalid_args("format", render_command,
                                               "unknown variant `" + name + "`, expected one of " + quoted_names()));
        }
        format = *named;
    }
    // A request that cannot be written is refused before its comments are
    // placed; the decoder reads both forms of the request the same way.
    if (Status path = danmaku::check_output_path_first(*config_json); !path) return Reply::refusal(path.error());

    auto prepared = request_scene(*config_json, render_command, settings.generate);
    if (!prepared) return Reply::refusal(prepared.error());
    const RequestScene& request = prepared.value();
    // Checked after placement, because the frame count is only known from the placed request.
    if (request.frames > max_frames) {
        Error error("cannot render: the timeline has " + std::to_string(request.frames) + " frames, more than the " +
                    std::to_string(max_frames) + " a video may have");
        return Reply::refusal(error.because("too_many_frames").with_value(std::to_string(request.frames)));
    }
    render::RenderJob job;
    // Points into `prepared`, which must outlive the render call below.
    job.scene = &request.scene;
    job.pixels_per_point = request.config.layout.pixels_per_point();
    job.frames = request.frames;
    job.rate = render::exact_frame_rate(request.config.frame_rate);
    job.format = format;
    job.output_path = request.config.output_path;
    if (settings.started) settings.started(job.frames);

    // Without a caller's control, a local RunControl stands in, and render_with_module always gets
    // one.
    danmaku::RunControl runs_to_the_end;
    auto rendered = render::render_with_module(job, settings.control ? *settings.control : runs_to_the_end);
    if (!rendered) return Reply::refusal(rendered.error());
    // A Generated filled from the scene, so summarize and outcome_detail count a video the way
    // they count a written timeline.
    danmaku::Generated placed;
    placed.titles = request.scene.titles.size();
    placed.tracks = request.scene.track_count;
    placed.counts = request.scene.counts;
    placed.imported = request.imported;
    if (settings.placed) settings.placed(summarize(request.config, placed));
    Reply reply = Reply::success("Successfully rendered " + std::to_string(rendered.value().frames) + " frames to " +
                                 job.output_path);
    reply.detail = outcome_detail(request.config, placed, OutcomeKind::Video);
    // The frame count the renderer reports; it overwrites any "frames" key outcome_detail may have
    // set.
    reply.detail["frames"] = rendered.value().frames;
    reply.detail["format"] = render::video_format_name(format);
    if (nlohmann::json missing = missing_glyphs_json(request.scene); !missing.is_null()) {
        reply.detail["missing_glyphs"] = std::move(missing);
    }
    return reply;
}

}  // namespace ribbonfall::commands
