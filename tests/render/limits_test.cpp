// What a render refuses before it starts or while it draws, and a frame too
// busy to hold all its pictures at once.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "render/renderer.hpp"
#include "render/title_raster.hpp"
#include "render_test_support.hpp"
#include "video_reading.hpp"

namespace ribbonfall::render {
namespace {

using render_test::ScratchFolder;

// Each case either expects a picture wider than 200 px or the exact refusal text. The quoted title
// is whole when short ("HUGE TITLE" has ten characters) and otherwise cut to its first twelve
// characters followed by an ellipsis.
TEST(TitleLimits, TitlesPastTheLimitsAreRefusedNamingTheText) {
    const TitleDrawer drawer("DejaVu Sans", 2.0);
    struct Case {
        std::string text;
        double pixel_size;
        std::string error;  // empty: drawn
    };
    // Lengths are counted in characters, not bytes. Seven copies of the two-character 弾幕 plus 5000
    // 'a' give 5014, and 10 << 20 gives 10485760; both pass the 4096 quoted in the message.
    const Case cases[] = {
        {"HUGE TITLE", 20000, "title too large to draw: “HUGE TITLE” at 20000 px"},
        // Within the size a side, but far too wide once laid out.
        {std::string(3000, 'W'), 40, "title too large to draw: “WWWWWWWWWWWW…” at 40 px"},
        // Refused before any of it is shaped.
        {std::string(10 << 20, 'x'), 30,
         "title too long to draw: “xxxxxxxxxxxx…” has 10485760 characters, at most 4096"},
        {"弾幕弾幕弾幕弾幕弾幕弾幕弾幕" + std::string(5000, 'a'), 30,
         "title too long to draw: “弾幕弾幕弾幕弾幕弾幕弾幕…” has 5014 characters, at most 4096"},
        {"an ordinary title", 60, ""},
    };
    for (const Case& c : cases) {
        // The clock starts before draw, so the bound below covers the whole refusal, including any
        // measuring of the text.
        const auto started = std::chrono::steady_clock::now();
        auto drawn = drawer.draw(c.text, "#ffffff", c.pixel_size, 0);
        if (c.error.empty()) {
            // gtest evaluates the streamed message only when the assertion fails, so error() is
            // read only on a failed draw.
            ASSERT_TRUE(drawn) << drawn.error().display();
            EXPECT_GT(drawn.value().width, 200);
            continue;
        }
        ASSERT_FALSE(drawn) << c.error;
        EXPECT_EQ(drawn.error().display(), c.error);
        // A refused title must come back within two seconds, which rules out laying out ten
        // million characters before saying no.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << c.error;
    }
}

// check_frame_size returns a Status that is true when the frame fits. On refusal it carries a
// message naming the frame, the format and, in parentheses, that format's limit.
TEST(FrameLimits, EachFormatsLargestFrame) {
    struct Case {
        VideoFormat format;
        int width;
        int height;
        std::string error;  // empty: accepted
    };
    // The webm numbers trace as follows: 8192x4352 is 35651584 pixels, the quoted ceiling;
    // 16384x8192 is 134217728 and is refused; 3840x2160 is 8294400 and passes.
    const Case cases[] = {
        {VideoFormat::Webm, 16384, 8192,
         "cannot render: a frame of 16384x8192 pixels is too large for webm (VP9 takes at most 35651584 pixels a "
         "frame, 8192x4352)"},
        {VideoFormat::Webm, 8192, 4352, ""},
        {VideoFormat::Webm, 3840, 2160, ""},
        {VideoFormat::ProRes, 16384, 8192, ""},
        {VideoFormat::Qtrle, 16384, 16000, ""},
    };
    for (const Case& c : cases) {
        const Status fits = check_frame_size(c.format, c.width, c.height);
        // The conditional yields a std::string, so an accepted frame compares as the empty text
        // the case table uses.
        EXPECT_EQ(fits ? "" : fits.error().display(), c.error)
            << video_format_name(c.format) << " " << c.width << "x" << c.height;
    }
    // Every format refuses 16384x16384, a width of 16385 and a width of 1, even those accepting
    // 16384x8192 or 16384x16000. Only the prefix up to "(" is checked because the limit in
    // parentheses differs per format.
    for (VideoFormat format : {VideoFormat::ProRes, VideoFormat::Png, VideoFormat::Qtrle, VideoFormat::Webm}) {
        const auto refused = check_frame_size(format, 16384, 16384);
        ASSERT_FALSE(refused) << video_format_name(format);
        EXPECT_TRUE(
            refused.error().message().starts_with("cannot render: a frame of 16384x16384 pixels is too large for " +
                                                  std::string(video_format_name(format)) + " ("))
            << refused.error().display();
        EXPECT_FALSE(check_frame_size(format, 16385, 100)) << video_format_name(format);
        EXPECT_FALSE(check_frame_size(format, 1, 100)) << video_format_name(format);
    }
}

// Refused at once, before any frame or file: nothing is left.
TEST(FrameLimits, RefusedBeforeAnyWork) {
    // One folder serves all cases, so the emptiness check after each case also catches files left
    // by an earlier one.
    ScratchFolder scratch;
    struct Case {
        VideoFormat format;
        int width;
        int height;
        std::int64_t frames;
        std::string starts;
    };
    // 25 * 86400 is 2160000 frames of 3840x2160; the refusal comes from the size estimate, not
    // from frame limits.
    const Case cases[] = {
        {VideoFormat::Webm, 16384, 8192, 25, "cannot render: a frame of 16384x8192 pixels is too large for webm"},
        {VideoFormat::Qtrle, 16384, 16384, 25, "cannot render: a frame of 16384x16384 pixels is too large for qtrle"},
        // A day of 4K at 25 fps: terabytes, more than this disk has free.
        {VideoFormat::ProRes, 3840, 2160, 25 * 86400, "cannot render: the video needs about "},
        {VideoFormat::Png, 3840, 2160, 25 * 86400, "cannot render: the video needs about "},
    };
    for (const Case& c : cases) {
        danmaku::Scene scene = render_test::tiny_scene();
        scene.frame_width = c.width;
        scene.frame_height = c.height;
        scene.titles.push_back(render_test::block_title("#ffffff"));
        // A PNG render writes a folder of numbered frames, while the other formats write one file.
        const std::string path = scratch / (c.format == VideoFormat::Png ? "frames" : "overlay.mov");
        danmaku::RunControl control;
        const auto started = std::chrono::steady_clock::now();
        // job_for fixes the rate at 25/1 and pixels_per_point at 1, so only size, format and frame
        // count vary here.
        const RenderResult result = render_video(render_test::job_for(scene, c.format, path, c.frames), control);
        ASSERT_FALSE(result) << c.starts;
        EXPECT_TRUE(result.error().display().starts_with(c.starts)) << result.error().display();
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << result.error().display();
        // Only the day-long cases are disk refusals. Their text gives the estimate in TB and ends
        // with the free space.
        if (c.frames > 1000) {
            EXPECT_NE(result.error().display().find(" TB (estimated) and "), std::string::npos)
                << result.error().display();
            EXPECT_TRUE(result.error().display().ends_with(" free")) << result.error().display();
        }
        // An empty folder means neither the output file nor a frames folder was created.
        EXPECT_TRUE(scratch.names().empty()) << result.error().display();
    }
}

// Forty large opaque blocks on one frame hold more pictures than a frame
// keeps for its bands: the frame is drawn whole, in the scene's order.
TEST(BusyFrame, ManyLargeTitlesDrawnInOrder) {
    ScratchFolder scratch;
    danmaku::Scene scene = render_test::tiny_scene();
    scene.frame_width = 1920;
    scene.frame_height = 1080;
    scene.outline = false;
    // All forty are red except the last, which is blue. Odd indices get seven blocks instead of
    // six, so widths alternate, and the track number equals the index.
    for (int i = 0; i < 40; ++i) {
        danmaku::PlacedTitle title = render_test::block_title(i == 39 ? "#0000ff" : "#ff0000");
        title.text = std::string("\u2588\u2588\u2588\u2588\u2588\u2588") + (i % 2 ? "\u2588" : "");
        title.font_size = 300;
        title.start_frame = 0;
        title.duration_frames = 3;
        title.pan_entry = title.pan_exit = 0;
        title.tilt = i == 0 ? 0.3 : 0;  // the first one alone, above the others
        title.track = static_cast<std::uint64_t>(i);
        scene.titles.push_back(title);
    }
    const std::string path = scratch / "frames";
    danmaku::RunControl control;
    // Two frames are rendered and the second file is read; PNG names count from 000001, and every
    // title is on screen for frames 0 to 2.
    const RenderResult result = render_video(render_test::job_for(scene, VideoFormat::Png, path, 2), control);
    ASSERT_TRUE(result) << result.error().display();
    const render_test::Video video = render_test::read_video(path + "/frames_000002.png");
    ASSERT_EQ(video.frames.size(), 1u) << video.error;
    // (960, 540) is the frame centre, where the untilted, unpanned titles overlap. Pure blue there
    // means the last title was composited after all the red ones.
    const render_test::Rgba centre = video.frames[0].at(960, 540);
    EXPECT_EQ(centre.b, 255) << "the last track lies over the others";
    EXPECT_EQ(centre.r, 0);
    // Six blocks: the middle one is right of the centre's gap between glyphs.
    const render_test::Rgba above = video.frames[0].at(1020, 540 - 324);
    // Row 540 - 324 = 216 lies above the centred stack, where only the tilted first title reaches;
    // opaque red shows it was kept.
    EXPECT_EQ(above.r, 255) << "the first title, drawn before the frame was found too busy";
    EXPECT_EQ(above.a, 255);
    // Corner (5, 5) is outside every title, so any nonzero alpha there would mean stray ink.
    EXPECT_TRUE(video.frames[0].at(5, 5).a == 0) << "the frame is transparent around them";
}

}  // namespace
}  // namespace ribbonfall::render
