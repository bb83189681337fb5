// render_video as the window and the command line call it: a request in, a
// video of the timeline's frames at its exact rate out, through the module.

#include "commands/render.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include "render_test_support.hpp"
#include "video_reading.hpp"

namespace ribbonfall::commands {
namespace {

using render_test::ScratchFolder;

// The request is a one-second 160x90 config with twelve danmaku, seed 11 and texts only at level
// 3. Tests change the path, the rate or single keys from here.
nlohmann::json small_request(const std::string& path, double fps) {
    return {{"output_path", path},
            {"total_danmaku", 12},
            {"colorful_ratio", 0.5},
            {"outside_stroke_enabled", true},
            {"duration_seconds", 1},
            {"frame_rate", fps},
            {"level1_texts", nlohmann::json::array()},
            {"level2_texts", nlohmann::json::array()},
            {"level3_texts", {"弾幕", "hello"}},
            {"seed", 11},
            {"layout", {{"frame", {160, 90}}, {"font", "DejaVu Sans"}}}};
}

// Each case pairs a requested rate with the frame count and exact rational the file must carry.
TEST(RenderVideo, TimelineFramesAtTheExactRate) {
    struct Case {
        double fps;
        std::size_t frames;
        AVRational rate;
    };
    // At 29.97 fps a one-second request gives 30 frames, stored as 30000/1001 rather than a
    // rounded 30/1.
    for (const Case& c : {Case{25, 25, {25, 1}}, Case{29.97, 30, {30000, 1001}}, Case{50, 50, {50, 1}}}) {
        ScratchFolder scratch;
        const std::string path = scratch / "overlay.mov";
        std::int64_t announced = 0;
        RenderSettings settings;
        // The started callback receives the frame count before rendering, and it must equal the
        // count written.
        settings.started = [&announced](std::int64_t frames) { announced = frames; };
        const Reply reply = render_video({{"config", small_request(path, c.fps)}}, settings);
        ASSERT_TRUE(reply.ok) << reply.value;
        EXPECT_EQ(reply.value, "Successfully rendered " + std::to_string(c.frames) + " frames to " + path);
        EXPECT_EQ(announced, static_cast<std::int64_t>(c.frames));
        const render_test::Video video = render_test::read_video(path);
        // No "format" key is given, so this checks the default codec.
        EXPECT_EQ(video.codec, AV_CODEC_ID_PRORES) << "prores by default";
        EXPECT_EQ(video.frames.size(), c.frames) << c.fps;
        // av_cmp_q returns 0 only for equal rationals, so 30/1 would fail the 29.97 case.
        EXPECT_EQ(av_cmp_q(video.frame_rate, c.rate), 0)
            << c.fps << ": " << video.frame_rate.num << "/" << video.frame_rate.den;
    }
}

// Two renders with one seed must give identical frames. qtrle is lossless, so equal inputs compare
// pixel for pixel.
TEST(RenderVideo, SameSeedSameFrames) {
    ScratchFolder scratch;
    const std::string first = scratch / "a.mov";
    const std::string second = scratch / "b.mov";
    ASSERT_TRUE(render_video({{"config", small_request(first, 25)}, {"format", "qtrle"}}, {}).ok);
    ASSERT_TRUE(render_video({{"config", small_request(second, 25)}, {"format", "qtrle"}}, {}).ok);
    const render_test::Video a = render_test::read_video(first);
    const render_test::Video b = render_test::read_video(second);
    ASSERT_EQ(a.frames.size(), 25u);
    // Frame-by-frame equality of the decoded pictures.
    EXPECT_TRUE(a.frames == b.frames);
    std::size_t drawn = 0;
    // At least one frame must be not fully transparent, so the equality is not just two empty
    // videos.
    for (const auto& frame : a.frames) drawn += frame.fully_transparent() ? 0u : 1u;
    EXPECT_GT(drawn, 0u);
}

// Each case maps arguments to the exact reply text. The checks cover key presence, the format enum
// and its type, config validation and an unwritable directory.
TEST(RenderVideo, Refusals) {
    ScratchFolder scratch;
    const std::string path = scratch / "overlay.mov";
    nlohmann::json no_texts = small_request(path, 25);
    no_texts["level3_texts"] = nlohmann::json::array();
    struct Case {
        nlohmann::json args;
        std::string error;
    };
    // The last case passes the config as a positional array in the object's key order. Its path is
    // built with an explicit length of 14, because a literal alone would stop at the embedded NUL.
    const Case cases[] = {
        {nlohmann::json::object(),
         "invalid args `config` for command `render_video`: command render_video missing "
         "required key config"},
        {{{"config", small_request(path, 25)}, {"format", "mp4"}},
         "invalid args `format` for command `render_video`: unknown variant `mp4`, expected one of `prores`, `png`, "
         "`qtrle`, `webm`"},
        {{{"config", small_request(path, 25)}, {"format", 3}},
         "invalid args `format` for command `render_video`: invalid type: integer `3`, expected a string"},
        {{{"config", small_request("", 25)}}, "Invalid configuration: Output path is required"},
        {{{"config", no_texts}}, "Invalid configuration: At least one level text is required"},
        {{{"config", small_request(scratch / "missing/overlay.mov", 25)}},
         "IO error: cannot write overlay.mov in " + (scratch / "missing") + ": No such file or directory (os error 2)"},
        // The array form passes the same checks as the object form.
        {{{"config", nlohmann::json::array({std::string("evil.mov\0.safe", 14),
                                            5,
                                            0.3,
                                            true,
                                            1,
                                            25,
                                            nlohmann::json::array(),
                                            nlohmann::json::array(),
                                            {"a"}})}},
         "Invalid configuration: Output path contains a NUL character"},
    };
    for (const Case& c : cases) {
        // Settings are default here, so there is no callback or control.
        const Reply reply = render_video(c.args, {});
        EXPECT_FALSE(reply.ok) << c.args;
        EXPECT_EQ(reply.value, c.error) << c.args;
    }
    // None of the refusals, including the missing-directory one, may leave anything in the folder.
    EXPECT_TRUE(scratch.names().empty());
}

// A run stopped part-way must reply with the cancellation text and remove what it wrote.
TEST(RenderVideo, StopLeavesNothing) {
    ScratchFolder scratch;
    std::atomic<bool> stop{false};
    // The callback sets the same flag the control watches, so the first time the control invokes
    // it the run is asked to stop.
    danmaku::RunControl control([&stop](double) { stop = true; }, &stop, std::chrono::milliseconds(0));
    RenderSettings settings;
    settings.control = &control;
    const Reply reply = render_video({{"config", small_request(scratch / "frames", 25)}, {"format", "png"}}, settings);
    EXPECT_FALSE(reply.ok);
    // The reply carries the cancellation message, not an error description.
    EXPECT_EQ(reply.value, "已取消");
    // The frames folder of the PNG render must be gone after the stop.
    EXPECT_TRUE(scratch.names().empty());
}

}  // namespace
}  // namespace ribbonfall::commands
