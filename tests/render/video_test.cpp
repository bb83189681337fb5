// Rendered videos read back with FFmpeg: what each format holds, where a
// title's pixels are, their colours, and what a stop or a failure leaves.

extern "C" {
#include <libavutil/intreadwrite.h>
}

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "render/renderer.hpp"
#include "render_test_support.hpp"
#include "text/output_paths.hpp"
#include "video_reading.hpp"

namespace ribbonfall::render {
namespace {

using render_test::Picture;
using render_test::Rgba;
using render_test::ScratchFolder;

// Every image of a png sequence, in order.
render_test::Video read_sequence(const std::string& folder) {
    render_test::Video all;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().string());
    // Names are sorted, so zero-padded image names such as frames_000030.png come in frame order.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        render_test::Video one = render_test::read_video(name);
        // The first image that fails, or that does not hold exactly one frame, stops the read and
        // puts its name in error; in the second case the error text after the name is empty.
        if (!one.error.empty() || one.frames.size() != 1) {
            all.error = name + ": " + one.error;
            return all;
        }
        // Codec and pixel format come from the last image read, while frame rate and colour tags
        // keep their defaults.
        all.codec = one.codec;
        all.pixel_format = one.pixel_format;
        all.pixel_format_has_alpha = one.pixel_format_has_alpha;
        all.frames.push_back(std::move(one.frames[0]));
    }
    return all;
}

render_test::Video read_back(VideoFormat format, const std::string& path) {
    // A png output is a folder of images, not one file, so it is read image by image.
    if (format == VideoFormat::Png) return read_sequence(path);
    // FFmpeg's own VP9 decoder leaves WebM's alpha out; libvpx's reads it.
    return render_test::read_video(path, format == VideoFormat::Webm ? "libvpx-vp9" : nullptr);
}

std::string output_name(VideoFormat format) {
    switch (format) {
    case VideoFormat::Png: return "frames";
    case VideoFormat::Webm: return "overlay.webm";
    // ProRes and Qtrle both write a .mov file.
    default: return "overlay.mov";
    }
}

RenderResult render(const RenderJob& job) {
    // Renders with a default-constructed run control, for tests that neither watch progress nor
    // stop the run.
    danmaku::RunControl control;
    return render_video(job, control);
}

struct FormatCase {
    VideoFormat format;
    AVCodecID codec;
    int tolerance;  // per channel, for the lossy encoders
};

class EachFormat : public ::testing::TestWithParam<FormatCase> {};

// A red block at frame 10, centred on (80, 36); frames before 5 and from 15
// on show nothing.
TEST_P(EachFormat, TitleWhereTheSceneHasItWithAlpha) {
    const FormatCase c = GetParam();
    ScratchFolder scratch;
    danmaku::Scene scene = render_test::tiny_scene();
    scene.titles.push_back(render_test::block_title("#ff0000"));
    const std::string path = scratch / output_name(c.format);
    const RenderResult result = render(render_test::job_for(scene, c.format, path));
    ASSERT_TRUE(result) << result.error().display();
    EXPECT_EQ(result.value().frames, 25);

    const render_test::Video video = read_back(c.format, path);
    ASSERT_EQ(video.error, "");
    EXPECT_EQ(video.codec, c.codec);
    switch (c.format) {
    case VideoFormat::ProRes:
        EXPECT_EQ(video.profile, 4);  // 4444
        EXPECT_TRUE(video.pixel_format_has_alpha) << video.pixel_format;
        break;
    case VideoFormat::Png: EXPECT_EQ(video.pixel_format, "rgba"); break;
    case VideoFormat::Qtrle: EXPECT_EQ(video.pixel_format, "argb"); break;
    case VideoFormat::Webm: EXPECT_EQ(video.alpha_mode, "1"); break;
    }
    // A png sequence has no container frame rate to check.
    if (c.format != VideoFormat::Png) {
        EXPECT_EQ(av_cmp_q(video.frame_rate, AVRational{25, 1}), 0);
    }
    ASSERT_EQ(video.frames.size(), 25u);

    const int tolerance = c.tolerance;
    // A tolerance of 0 for png and Qtrle makes this an exact match, while ProRes allows 6 and WebM
    // 40 per channel.
    auto near = [tolerance](int value, int wanted) { return std::abs(value - wanted) <= tolerance; };
    // Frames 0 and 4 lie before the title appears at frame 5, and frames 15 and 24 lie after it is
    // gone.
    for (int frame : {0, 4, 15, 24}) {
        EXPECT_TRUE(video.frames[static_cast<std::size_t>(frame)].fully_transparent()) << "frame " << frame;
    }
    const Picture& shown = video.frames[10];
    const Rgba inside = shown.at(80, 36);
    // Alpha must be exactly 255 even in the lossy formats; only the colour channels get the
    // tolerance.
    EXPECT_TRUE(near(inside.r, 255) && near(inside.g, 0) && near(inside.b, 0) && inside.a == 255)
        << inside.r << " " << inside.g << " " << inside.b << " " << inside.a;
    // Nothing opaque away from the block (30 px of text is at most 35 px tall).
    for (int py = 0; py < 90; ++py) {
        for (int px = 0; px < 160; ++px) {
            // Skips a 29 by 45 pixel box around the block's centre, and every other pixel's alpha
            // must stay within the tolerance.
            if (std::abs(px - 80) <= 14 && std::abs(py - 36) <= 22) continue;
            ASSERT_LE(shown.at(px, py).a, tolerance) << "at " << px << "," << py;
        }
    }
}

// Each case names the codec FFmpeg must report and the per-channel tolerance, and the test names
// come from video_format_name.
INSTANTIATE_TEST_SUITE_P(Formats, EachFormat,
                         ::testing::Values(FormatCase{VideoFormat::ProRes, AV_CODEC_ID_PRORES, 6},
                                           FormatCase{VideoFormat::Png, AV_CODEC_ID_PNG, 0},
                                           FormatCase{VideoFormat::Qtrle, AV_CODEC_ID_QTRLE, 0},
                                           FormatCase{VideoFormat::Webm, AV_CODEC_ID_VP9, 40}),
                         [](const auto& param_info) {
                             return std::string(video_format_name(param_info.param.format));
                         });

// The mov `colr` atom's primaries, transfer and matrix codes, or nothing.
std::optional<std::array<int, 3>> colr_atom(const std::string& path) {
    const std::string bytes = render_test::file_text(path);
    // Finds the first "colr" box whose colour type is "nclc". The three big-endian 16-bit codes
    // follow the 8 bytes of box type and colour type, so 14 bytes must exist from the match
    // onwards.
    const std::size_t at = bytes.find("colrnclc");
    if (at == std::string::npos || at + 14 > bytes.size()) return std::nullopt;
    auto u16 = [&](std::size_t i) {
        return (static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1]);
    };
    // For example, the bytes 00 01 00 01 00 00 after those 8 give {1, 1, 0}.
    return std::array<int, 3>{u16(at + 8), u16(at + 10), u16(at + 12)};
}

// A PNG's chunk names in order, up to the image data.
std::vector<std::string> png_chunks(const std::string& path) {
    const std::string bytes = render_test::file_text(path);
    std::vector<std::string> names;
    // Skips the 8-byte PNG signature. Each chunk then holds a 4-byte big-endian length, a 4-byte
    // name, its data and a 4-byte CRC, hence the step of 12 + length: an IHDR of length 13 moves
    // the position from 8 to 33. The loop also stops when fewer than 8 bytes remain.
    for (std::size_t at = 8; at + 8 <= bytes.size();) {
        const auto byte = [&bytes](std::size_t i) { return std::uint32_t{static_cast<unsigned char>(bytes[i])}; };
        const std::uint32_t length = byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
        names.push_back(bytes.substr(at + 4, 4));
        if (names.back() == "IDAT") break;
        at += 12 + static_cast<std::size_t>(length);
    }
    return names;
}

struct TagCase {
    VideoFormat format;
    const char* matrix;                      // as ffprobe names it
    std::optional<std::array<int, 3>> colr;  // the mov atom's codes
};

class ColourTags : public ::testing::TestWithParam<TagCase> {};

// Every video says its colours are HD's (BT.709), and a pure red title read
// back through a reader that takes the matrix from the tags is red.
TEST_P(ColourTags, StatedAndHonouredRedStaysRed) {
    const TagCase c = GetParam();
    ScratchFolder scratch;
    danmaku::Scene scene = render_test::tiny_scene();
    scene.titles.push_back(render_test::block_title("#ff0000"));
    const std::string path = scratch / output_name(c.format);
    const RenderResult result = render(render_test::job_for(scene, c.format, path));
    ASSERT_TRUE(result) << result.error().display();

    const render_test::Video video = read_back(c.format, path);
    ASSERT_EQ(video.error, "");
    ASSERT_EQ(video.frames.size(), 25u);
    const Rgba inside = video.frames[10].at(80, 36);
    // The summed distance from pure red over r, g and b may be at most 2, far tighter than the
    // per-format tolerances above.
    EXPECT_LE(std::abs(inside.r - 255) + inside.g + inside.b, 2)
        << inside.r << " " << inside.g << " " << inside.b << " (" << video.matrix << ")";
    if (c.format == VideoFormat::Png) {
        // Takes whichever image the directory iterator yields first, which need not be frame 1. A
        // png carries no stream tags, so its sRGB chunk is what gets checked instead.
        const std::string first = std::filesystem::directory_iterator(path)->path().string();
        const std::vector<std::string> chunks = png_chunks(first);
        EXPECT_NE(std::find(chunks.begin(), chunks.end(), "sRGB"), chunks.end()) << ::testing::PrintToString(chunks);
        return;
    }
    EXPECT_EQ(video.primaries, "bt709");
    EXPECT_EQ(video.transfer, "bt709");
    EXPECT_EQ(video.matrix, c.matrix);
    if (c.format == VideoFormat::Webm) {
        // Only WebM's range is checked, and it must be limited ("tv").
        EXPECT_EQ(video.range, "tv");
    }
    // WebM has no colr atom, so nullopt is expected there, while ProRes and Qtrle must carry one
    // with the listed codes.
    EXPECT_EQ(colr_atom(path), c.colr);
}

INSTANTIATE_TEST_SUITE_P(Formats, ColourTags,
                         ::testing::Values(TagCase{VideoFormat::ProRes, "bt709", std::array<int, 3>{1, 1, 1}},
                                           TagCase{VideoFormat::Png, "", std::nullopt},
                                           TagCase{VideoFormat::Qtrle, "gbr", std::array<int, 3>{1, 1, 0}},
                                           TagCase{VideoFormat::Webm, "bt709", std::nullopt}),
                         [](const auto& param_info) {
                             return std::string(video_format_name(param_info.param.format));
                         });

// The outline is black, 2 px wide at 1080 high (half of it outside the
// fill), and only there when the scene has it.
TEST(Outline, BlackAroundTheFill) {
    // The same scene is rendered with and without an outline, each pass in its own scratch folder.
    for (bool outlined : {true, false}) {
        ScratchFolder scratch;
        danmaku::Scene scene = render_test::tiny_scene();
        scene.frame_width = 240;
        scene.frame_height = 1080;
        scene.outline = outlined;
        danmaku::PlacedTitle title = render_test::block_title("#ff0000");
        title.start_frame = 0;
        title.duration_frames = 3;
        title.pan_entry = title.pan_exit = 0;
        title.tilt = 0;
        title.font_size = 100;
        scene.titles.push_back(title);
        const std::string path = scratch / "frames";
        // The render is 3 frames long, and frame 1 is read; the title covers all three frames.
        ASSERT_TRUE(render(render_test::job_for(scene, VideoFormat::Png, path, 3)));
        const Picture shown = read_sequence(path).frames.at(1);
        // Along the centre row from the middle: how much black covers it,
        // in pixels. The fill is red throughout, so any black is the outline.
        double black = 0;
        int x = 120;
        for (; x < 240 && shown.at(x, 540).a > 0; ++x) {
            const Rgba p = shown.at(x, 540);
            // Each pixel adds its alpha times its darkness: an opaque black pixel adds 1.0, an
            // opaque pure red one adds 0, and black at half alpha adds about 0.5.
            black += p.a / 255.0 * (1.0 - std::max({p.r, p.g, p.b}) / 255.0);
        }
        // The walk must leave the title before x = 200, so the sum covers the title's right edge
        // and not the whole half row.
        EXPECT_LT(x, 200);
        // About one pixel of black is expected, the half of the 2 px outline that lies outside the
        // fill, and none when there is no outline.
        EXPECT_NEAR(black, outlined ? 1.0 : 0.0, 0.3) << (outlined ? "outlined" : "plain");
        EXPECT_EQ(shown.at(120, 540).r, 255);
    }
}

// Frames drawn at once shrink as frames grow, never below one nor above the
// hardware's threads, whatever the frame size.
TEST(Threads, BoundedByMemoryAndHardware) {
    for (VideoFormat format : {VideoFormat::ProRes, VideoFormat::Png, VideoFormat::Qtrle, VideoFormat::Webm}) {
        // The last argument is the hardware thread count that caps the result: 64 here, with 1 and
        // 0 checked below.
        const unsigned small = frames_at_once(format, 160, 90, 64);
        const unsigned hd = frames_at_once(format, 1920, 1080, 64);
        const unsigned uhd = frames_at_once(format, 3840, 2160, 64);
        const unsigned huge = frames_at_once(format, 16384, 16384, 64);
        // A tiny frame is not held back by memory, so it reaches the cap of 64.
        EXPECT_EQ(small, 64u) << video_format_name(format);
        EXPECT_GE(hd, uhd) << video_format_name(format);
        EXPECT_LT(uhd, 8u) << video_format_name(format);
        // Even a 16384 by 16384 frame gets one, the floor.
        EXPECT_EQ(huge, 1u) << video_format_name(format);
        EXPECT_EQ(frames_at_once(format, 160, 90, 1), 1u);
        // A hardware count of 0 still gives 1.
        EXPECT_EQ(frames_at_once(format, 160, 90, 0), 1u);
    }
}

// The alpha-weighted middle of a picture's columns.
double middle_x(const Picture& picture) {
    double weight = 0, sum = 0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            weight += picture.at(x, y).a;
            // Each pixel counts at its centre, so a lone opaque pixel at x = 79 gives 79.5, and
            // the result is -1 when the picture has no alpha at all.
            sum += picture.at(x, y).a * (x + 0.5);
        }
    }
    return weight > 0 ? sum / weight : -1;
}

TEST(Geometry, TitleMovesWithItsPanToTheQuarterPixel) {
    ScratchFolder scratch;
    danmaku::Scene scene = render_test::tiny_scene();
    scene.titles.push_back(render_test::block_title("#ffffff"));
    const std::string path = scratch / "frames";
    ASSERT_TRUE(render(render_test::job_for(scene, VideoFormat::Png, path)));
    const render_test::Video video = read_sequence(path);
    ASSERT_EQ(video.frames.size(), 25u);
    // 8 px a frame from x = 120 at frame 5; the block is symmetric about its centre.
    for (int frame = 6; frame < 14; ++frame) {
        // Frame 10 is expected at 120 - 8 * 5 = 80, and the allowed 0.2 px is much finer than a
        // whole-pixel step.
        const double wanted = 120 - 8.0 * (frame - 5);
        EXPECT_NEAR(middle_x(video.frames[static_cast<std::size_t>(frame)]), wanted, 0.2) << "frame " << frame;
    }
    // A slower title moves by fractions of a pixel, and so does its image.
    danmaku::Scene slow = render_test::tiny_scene();
    danmaku::PlacedTitle title = render_test::block_title("#ffffff");
    title.start_frame = 0;
    title.duration_frames = 25;
    title.pan_entry = 0.0;
    title.pan_exit = -0.01;  // 1.6 px over 25 frames
    slow.titles.push_back(title);
    const std::string slow_path = scratch / "slow";
    ASSERT_TRUE(render(render_test::job_for(slow, VideoFormat::Png, slow_path)));
    const render_test::Video crawled = read_sequence(slow_path);
    ASSERT_EQ(crawled.frames.size(), 25u);
    // Frame 5 is expected at 80 - 1.6 * 5 / 25 = 79.68. An image snapped to whole pixels would sit
    // at 80, which is 0.32 off and outside the 0.15 allowed.
    for (int frame : {0, 5, 10, 20}) {
        EXPECT_NEAR(middle_x(crawled.frames[static_cast<std::size_t>(frame)]), 80 - 1.6 * frame / 25.0, 0.15)
            << "frame " << frame;
    }
}

TEST(Geometry, LaterTracksLieOverEarlierOnes) {
    ScratchFolder scratch;
    danmaku::Scene scene = render_test::tiny_scene();
    scene.titles.push_back(render_test::block_title("#ff0000"));
    scene.titles.push_back(render_test::block_title("#0000ff"));
    // Both titles share the same place and timing, and only the second's track is higher, so a
    // pixel that is pure blue with no red shows it was drawn on top.
    scene.titles[1].track = 1;
    const std::string path = scratch / "frames";
    ASSERT_TRUE(render(render_test::job_for(scene, VideoFormat::Png, path)));
    const Rgba top = read_sequence(path).frames.at(10).at(80, 36);
    EXPECT_EQ(top.b, 255);
    EXPECT_EQ(top.r, 0);
}

// Edge pixels of a white title without outline are white and partly
// transparent: colours were made straight, not left premultiplied (grey).
TEST(Alpha, EdgesKeepTheirColour) {
    for (VideoFormat format : {VideoFormat::Png, VideoFormat::ProRes, VideoFormat::Qtrle}) {
        ScratchFolder scratch;
        danmaku::Scene scene = render_test::tiny_scene();
        scene.outline = false;
        danmaku::PlacedTitle title = render_test::block_title("#ffffff");
        title.text = "O";
        title.pan_exit = 0.2;  // a fractional position at most frames
        scene.titles.push_back(title);
        const std::string path = scratch / output_name(format);
        ASSERT_TRUE(render(render_test::job_for(scene, format, path)));
        const Picture shown = read_back(format, path).frames.at(10);
        int edges = 0;
        for (int y = 0; y < shown.height; ++y) {
            for (int x = 0; x < shown.width; ++x) {
                const Rgba p = shown.at(x, y);
                // Only partly covered pixels (alpha 40 to 215) count as edges. Premultiplied white
                // at alpha 128 would read about 128 in each channel and fail the floor of 235.
                if (p.a < 40 || p.a > 215) continue;
                ++edges;
                EXPECT_GE(std::min({p.r, p.g, p.b}), 235)
                    << video_format_name(format) << " at " << x << "," << y << " alpha " << p.a;
            }
        }
        // More than 10 edge pixels must be found in each format, so the check cannot pass by
        // finding none.
        EXPECT_GT(edges, 10) << video_format_name(format);
    }
}

// WebM's alpha is lossless: every pixel's alpha, outlines and soft edges
// included, is the drawn one (as the PNG images hold it) up to rounding, so
// pixels without titles are exactly 0 and titles are not washed out.
TEST(Alpha, WebmKeepsTheDrawnAlphaExactly) {
    ScratchFolder scratch;
    danmaku::Scene scene = render_test::tiny_scene();
    danmaku::PlacedTitle text = render_test::block_title("#ffcc00");
    text.text = "好耶 Ag";
    text.font_size = 22;
    text.pan_exit = -0.37;  // fractional places
    scene.titles.push_back(text);
    danmaku::PlacedTitle block = render_test::block_title("#3366ff");
    block.start_frame = 8;
    block.tilt = -0.2;
    scene.titles.push_back(block);
    const std::string images = scratch / "frames";
    const std::string webm = scratch / "overlay.webm";
    // The same scene goes to png and to WebM, and the png images are the reference for the drawn
    // alpha.
    ASSERT_TRUE(render(render_test::job_for(scene, VideoFormat::Png, images)));
    ASSERT_TRUE(render(render_test::job_for(scene, VideoFormat::Webm, webm)));
    const render_test::Video drawn = read_sequence(images);
    const render_test::Video encoded = read_back(VideoFormat::Webm, webm);
    ASSERT_EQ(encoded.error, "");
    ASSERT_EQ(drawn.frames.size(), 25u);
    ASSERT_EQ(encoded.frames.size(), 25u);
    int partly = 0;
    for (std::size_t frame = 0; frame < 25; ++frame) {
        const Picture& want = drawn.frames[frame];
        const Picture& got = encoded.frames[frame];
        for (int y = 0; y < want.height; ++y) {
            for (int x = 0; x < want.width; ++x) {
                const int a = want.at(x, y).a;
                partly += a > 0 && a < 255;
                // Converting to the encoder's pixels and back may round a soft edge by 1.
                ASSERT_LE(std::abs(got.at(x, y).a - a), a == 0 || a == 255 ? 0 : 1)
                    << "frame " << frame << " at " << x << "," << y << ": " << got.at(x, y).a << " for " << a;
            }
        }
    }
    // partly counts pixels over all 25 reference frames whose alpha is neither 0 nor 255.
    EXPECT_GT(partly, 100);  // the comparison saw soft edges, not only solid blocks
}

// The first byte of a VP9 frame (profile 0): a key frame that is shown.
bool vp9_key_frame(const std::uint8_t* data, std::size_t size) {
    // An empty packet is never taken for a key frame.
    return size > 0 && (data[0] & 0xFC) == 0x80;  // marker 10, profile 0, no repeat, key
}

// Every WebM block carries its frame's alpha as block addition 1, and a
// block is marked key only where both streams start afresh: a player may
// start there. Both do every 128 frames.
TEST(Webm, AlphaRidesInEveryBlockAndKeyFramesAgree) {
    ScratchFolder scratch;
    danmaku::Scene scene = render_test::tiny_scene();
    // Titles appear at frames 5, 60, 120 and 126 of the 140-frame render.
    for (std::int64_t start : {5, 60, 120, 126}) {
        danmaku::PlacedTitle title = render_test::block_title("#ffffff");
        title.start_frame = start;
        scene.titles.push_back(title);
    }
    const std::string path = scratch / "overlay.webm";
    ASSERT_TRUE(render(render_test::job_for(scene, VideoFormat::Webm, path, 140)));
    AVFormatContext* format = nullptr;
    ASSERT_GE(avformat_open_input(&format, path.c_str(), nullptr, nullptr), 0);
    AVPacket* packet = av_packet_alloc();
    std::vector<std::int64_t> keys;
    std::int64_t blocks = 0;
    while (av_read_frame(format, packet) >= 0) {
        std::size_t size = 0;
        // FFmpeg hands Matroska block additions over as side data: an 8-byte big-endian
        // BlockAddID, then the addition's payload, here the alpha frame.
        const std::uint8_t* addition = av_packet_get_side_data(packet, AV_PKT_DATA_MATROSKA_BLOCKADDITIONAL, &size);
        EXPECT_TRUE(addition && size > 8 && AV_RB64(addition) == 1) << "block " << blocks;
        if (addition && size > 8) {
            // A block counts as key only when both the colour frame and the alpha frame begin with
            // a shown key frame, and the container's key flag must match that exactly.
            const bool both = vp9_key_frame(packet->data, static_cast<std::size_t>(packet->size)) &&
                              vp9_key_frame(addition + 8, size - 8);
            EXPECT_EQ((packet->flags & AV_PKT_FLAG_KEY) != 0, both) << "block " << blocks;
            if (both) keys.push_back(blocks);
        }
        ++blocks;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    // One block per frame, so 140 frames give 140 blocks.
    EXPECT_EQ(blocks, 140);
    EXPECT_EQ(keys, (std::vector<std::int64_t>{0, 128}));
}

TEST(Output, SameSceneSameVideo) {
    ScratchFolder scratch;
    danmaku::Scene scene = render_test::tiny_scene();
    for (int i = 0; i < 6; ++i) {
        danmaku::PlacedTitle title = render_test::block_title(i % 2 ? "#80c0ff" : "#ffffff");
        title.text = "弾幕 " + std::to_string(i);
        // Start frames are -4, -1, 2, 5, 8 and 11, so one title is already under way at frame 0,
        // and each title sits on its own track, 0 to 5.
        title.start_frame = i * 3 - 4;
        title.duration_frames = 20;
        title.pan_entry = 0.7;
        title.pan_exit = -0.6;
        title.tilt = 0.3 - 0.1 * i;
        title.track = static_cast<std::uint64_t>(i);
        scene.titles.push_back(title);
    }
    for (VideoFormat format : {VideoFormat::Png, VideoFormat::ProRes}) {
        const std::string first = scratch / ("a-" + output_name(format));
        const std::string second = scratch / ("b-" + output_name(format));
        RenderJob job = render_test::job_for(scene, format, first);
        ASSERT_TRUE(render(job));
        job.output_path = second;
        job.threads = 1;  // however the frames are shared out
        ASSERT_TRUE(render(job));
        const render_test::Video a = read_back(format, first);
        const render_test::Video b = read_back(format, second);
        ASSERT_EQ(a.frames.size(), 25u);
        // Decoded frames are compared byte for byte through Picture's defaulted ==.
        EXPECT_TRUE(a.frames == b.frames) << video_format_name(format);
        // Frame 10 must show something, so two empty renders cannot pass as equal.
        EXPECT_FALSE(a.frames[10].fully_transparent());
    }
}

TEST(Output, ProgressRisesToTheEnd) {
    ScratchFolder scratch;
    danmaku::Scene scene = render_test::tiny_scene();
    scene.titles.push_back(render_test::block_title("#ffffff"));
    std::vector<double> heard;
    const std::atomic<bool> never{false};
    // Every reported fraction is recorded, and the stop flag stays false throughout.
    danmaku::RunControl control([&heard](double fraction) { heard.push_back(fraction); }, &never,
                                std::chrono::milliseconds(0));
    ASSERT_TRUE(render_video(render_test::job_for(scene, VideoFormat::Qtrle, scratch / "a.mov"), control));
    ASSERT_FALSE(heard.empty());
    // Fractions must never fall, must end at exactly 1.0 and must start below 0.1.
    EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
    EXPECT_EQ(heard.back(), 1.0);
    EXPECT_LT(heard.front(), 0.1);
}

// The old file or folder stays as it was, and nothing of the render is left.
class LeftAsItWas : public ::testing::TestWithParam<VideoFormat> {
protected:
    void SetUp() override {
        // A png target is prepared as a folder of 30 images holding the text "old image", and each
        // other format gets one plain file.
        target_ = scratch_ / output_name(GetParam());
        if (GetParam() == VideoFormat::Png) {
            std::filesystem::create_directory(target_);
            for (int i = 1; i <= 30; ++i) {
                char name[32];
                std::snprintf(name, sizeof name, "/frames_%06d.png", i);
                render_test::write_text(target_ + name, "old image");
            }
        } else {
            render_test::write_text(target_, "an earlier video");
        }
        scene_.titles.push_back(render_test::block_title("#ffffff"));
    }
    void expect_untouched() {
        // The scratch folder must hold only the target, so no temporary file or folder from the
        // render is left.
        EXPECT_EQ(scratch_.names(), std::set<std::string>{output_name(GetParam())});
        if (GetParam() == VideoFormat::Png) {
            // There must still be exactly 30 images, and the last one must still hold its old
            // text.
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(target_), {}), 30);
            EXPECT_EQ(render_test::file_text(target_ + "/frames_000030.png"), "old image");
        } else {
            EXPECT_EQ(render_test::file_text(target_), "an earlier video");
        }
    }

    ScratchFolder scratch_;
    std::string target_;
    danmaku::Scene scene_ = render_test::tiny_scene();
};

TEST_P(LeftAsItWas, WhenStopped) {
    std::atomic<bool> stop{false};
    // The first progress report raises the very flag the run control watches, so the render is
    // stopped part way through.
    danmaku::RunControl control([&stop](double) { stop = true; }, &stop, std::chrono::milliseconds(0));
    const RenderResult result = render_video(render_test::job_for(scene_, GetParam(), target_, 50), control);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().display(), "已取消");
    expect_untouched();
}

// Writing fails part way (the file size limit): the error, and the old output kept.
TEST_P(LeftAsItWas, WhenWritingFails) {
    struct rlimit before;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the test
    // process.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    small.rlim_cur = 300;  // less than a frame with the title in any format
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const RenderResult result = render(render_test::job_for(scene_, GetParam(), target_, 25));
    // The limit and the handler are restored before any assertion, since a failed ASSERT returns
    // early and would leave them in place for later tests.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, old_handler);
    ASSERT_FALSE(result);
    // Every format names the file (or image folder) and its folder, as a full disk would be reported.
    EXPECT_EQ(result.error().display(), "IO error: cannot write " + text::name_of(target_) + " in " +
                                            text::directory_of(target_) + ": File too large (os error 27)");
    expect_untouched();
}

INSTANTIATE_TEST_SUITE_P(Formats, LeftAsItWas,
                         ::testing::Values(VideoFormat::ProRes, VideoFormat::Png, VideoFormat::Qtrle,
                                           VideoFormat::Webm),
                         [](const auto& param_info) { return std::string(video_format_name(param_info.param)); });

TEST(Output, ReplacesAVideoAndAnEarlierSequence) {
    ScratchFolder scratch;
    danmaku::Scene scene = render_test::tiny_scene();
    scene.titles.push_back(render_test::block_title("#ffffff"));
    const std::string file = scratch / "overlay.mov";
    render_test::write_text(file, "an earlier video");
    ASSERT_TRUE(render(render_test::job_for(scene, VideoFormat::ProRes, file)));
    // The earlier text file is replaced by a readable 25-frame ProRes video.
    EXPECT_EQ(render_test::read_video(file).frames.size(), 25u);

    // 30 images of an earlier, longer render give way to 10.
    const std::string folder = scratch / "frames";
    ASSERT_TRUE(render(render_test::job_for(scene, VideoFormat::Png, folder, 30)));
    ASSERT_TRUE(render(render_test::job_for(scene, VideoFormat::Png, folder, 10)));
    // The 20 extra images of the longer render are gone, and only the 10 new ones remain.
    EXPECT_EQ(read_sequence(folder).frames.size(), 10u);
    // No temporary files are left beside the two outputs.
    EXPECT_EQ(scratch.names(), (std::set<std::string>{"frames", "overlay.mov"}));
}

TEST(Output, RefusesWhatIsNotOurs) {
    ScratchFolder scratch;
    danmaku::Scene scene = render_test::tiny_scene();
    const std::string folder = scratch / "holiday";
    std::filesystem::create_directory(folder);
    render_test::write_text(folder + "/photo.jpg", "a photo");
    const std::string file = scratch / "notes.txt";
    render_test::write_text(file, "notes");
    // Opening a FIFO for a video would wait for a reader that never comes.
    const std::string fifo = scratch / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        VideoFormat format;
        std::string path;
        std::string error;
    };
    // Each case pairs a format and a path with the exact error text it must give. For png these
    // are a foreign folder and a plain file; for ProRes they are a folder, a missing parent, an
    // empty path and a FIFO.
    const Case cases[] = {
        {VideoFormat::Png, folder,
         "Invalid configuration: Output folder " + folder +
             " holds other files; png images go to a new folder, an empty one, or one of an earlier render"},
        {VideoFormat::Png, file,
         "Invalid configuration: Output path " + file + " is not a folder; png images go to a folder"},
        {VideoFormat::ProRes, folder,
         "IO error: cannot write " + text::name_of(folder) + " in " + text::directory_of(folder) +
             ": Is a directory (os error 21)"},
        {VideoFormat::ProRes, scratch / "missing/overlay.mov",
         "IO error: cannot write overlay.mov in " + (scratch / "missing") + ": No such file or directory (os error 2)"},
        {VideoFormat::ProRes, "", "Invalid configuration: Output path is required"},
        {VideoFormat::ProRes, fifo,
         "Invalid configuration: Output path is a special file; a video goes to a regular file"},
    };
    for (const Case& c : cases) {
        const RenderResult result = render(render_test::job_for(scene, c.format, c.path));
        ASSERT_FALSE(result) << c.path;
        EXPECT_EQ(result.error().display(), c.error);
    }
    // The refusals leave the photo, the notes and the FIFO as they were, and add nothing to the
    // scratch folder.
    EXPECT_EQ(render_test::file_text(folder + "/photo.jpg"), "a photo");
    EXPECT_EQ(render_test::file_text(file), "notes");
    EXPECT_EQ(scratch.names(), (std::set<std::string>{"holiday", "notes.txt", "pipe"}));
}

}  // namespace
}  // namespace ribbonfall::render
