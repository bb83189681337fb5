// Titles drawn with the fonts the layout measures with: the drawn width is
// the measured one, emoji keep their own colours, text and emoji are
// outlined, and titles the lanes layout keeps apart stay apart in pixels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "danmaku/layout.hpp"
#include "danmaku/random.hpp"
#include "fonts/font_metrics.hpp"
#include "render/renderer.hpp"
#include "render/title_raster.hpp"
#include "render_test_support.hpp"
#include "video_reading.hpp"

namespace ribbonfall::render {
namespace {

using render_test::Picture;
using render_test::Rgba;
using render_test::ScratchFolder;

// Pixel (x, y) of rows `width` wide.
std::size_t index(int x, std::int64_t y, int width) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
}

// Ink of a drawn title: the alpha of its picture at a pixel.
int ink_at(const TitleRaster& raster, int x, int y) {
    const std::size_t i = index(x, y, raster.width);
    return raster.pixels.empty() ? raster.coverage[i] & 0xff : static_cast<int>(raster.pixels[i] >> 24);
}

// The first and last columns with ink, relative to the title's centre.
std::pair<int, int> ink_columns(const TitleRaster& raster) {
    int first = raster.width;
    int last = -1;
    for (int y = 0; y < raster.height; ++y) {
        for (int x = 0; x < raster.width; ++x) {
            if (ink_at(raster, x, y) > 0) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    return {first - raster.origin_x, last + 1 - raster.origin_x};
}

// Each title's pen advance is the layout's measured width, and its ink lies
// over that advance, centred: from its left end to its right end, give or
// take the side bearings and the outline.
TEST(TitleDrawing, DrawnWidthIsTheMeasuredWidth) {
    struct Case {
        const char* name;
        std::string family;
        std::string text;
    };
    const Case cases[] = {
        {"latin", "DejaVu Sans", "Hello, wide world"},
        {"cjk", "Noto Sans CJK SC", "这是一条弹幕"},
        {"kana", "Noto Sans CJK JP", "ひらがなとカタカナ"},
        {"hangul", "Noto Sans CJK KR", "한국어 댓글입니다"},
        {"emoji", "Noto Sans CJK SC", "😀👍🤣"},
        {"mixed", "DejaVu Sans", "mixed 混排 text with emoji 😀 and かな"},
        {"missing family", "No Such Family Anywhere", "好耶 Latin 한글 😀"},
        {"hebrew", "DejaVu Sans", "שלום עולם"},
        {"arabic", "DejaVu Sans", "مرحبا بالعالم"},
        {"right to left among digits", "Noto Sans CJK SC", "abc שלום 123 弹幕"},
        {"override", "DejaVu Sans", "ab\u202Ecdef\u202C gh"},
    };
    constexpr double outline = 2.0;
    for (const Case& c : cases) {
        fonts::FontMetrics metrics(c.family);
        const TitleDrawer drawer(c.family, outline);
        for (const double size : {18.0, 53.5, 160.0}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(size) + " px");
            const double measured = metrics.measure(c.text, size).width;
            auto drawn = drawer.draw(c.text, "#ffffff", size, 0);
            ASSERT_TRUE(drawn) << drawn.error().display();
            const TitleRaster& raster = drawn.value();
            EXPECT_NEAR(raster.advance, measured, std::max(1.0, 0.01 * measured));
            const auto [left, right] = ink_columns(raster);
            const double bearing = 0.2 * size;
            EXPECT_GE(left, -measured / 2 - outline - 1);
            EXPECT_LE(left, -measured / 2 + bearing);
            EXPECT_LE(right, measured / 2 + outline + 1);
            EXPECT_GE(right, measured / 2 - bearing);
        }
    }
}

bool light(const Rgba& p) { return p.a == 255 && std::min({p.r, p.g, p.b}) >= 200; }
bool yellow(const Rgba& p) { return p.a == 255 && p.r >= 200 && p.g >= 150 && p.b <= 110; }
// How much black a pixel shows, in parts of a pixel.
double black(const Rgba& p) { return p.a / 255.0 * (1.0 - std::max({p.r, p.g, p.b}) / 255.0); }

// A white title "好耶😀👍" through the renderer: the emoji are yellow (their
// own colour), the characters white, and along every row each way out of
// the title from fill or emoji to the transparent frame crosses at least
// half a pixel of black (the outline is 1 px outside the fill here).
TEST(TitleDrawing, EmojiInTheirOwnColoursAndEverythingOutlined) {
    ScratchFolder scratch;
    danmaku::Scene scene = render_test::tiny_scene();
    scene.frame_width = 640;
    scene.frame_height = 1080;  // a 2 px outline
    scene.font_family = "Noto Sans CJK SC";
    danmaku::PlacedTitle title = render_test::block_title("#ffffff");
    title.text = "好耶😀👍";
    title.font_size = 100;
    title.start_frame = 0;
    title.duration_frames = 2;
    title.pan_entry = title.pan_exit = 0;
    title.tilt = 0;
    scene.titles.push_back(title);
    const std::string path = scratch / "frames";
    danmaku::RunControl control;
    const RenderResult result = render_video(render_test::job_for(scene, VideoFormat::Png, path, 1), control);
    ASSERT_TRUE(result) << result.error().display();
    const render_test::Video video = render_test::read_video(path + "/frames_000001.png");
    ASSERT_EQ(video.frames.size(), 1u) << video.error;
    const Picture& shown = video.frames[0];

    // Where the characters end and the emoji begin, from the measured widths.
    fonts::FontMetrics metrics(scene.font_family);
    const double whole = metrics.measure(title.text, 100).width;
    const int split = static_cast<int>(std::lround(320 - whole / 2 + metrics.measure("好耶", 100).width));
    int white_text = 0, yellow_text = 0, white_emoji = 0, yellow_emoji = 0, open_edges = 0, edges = 0;
    for (int y = 400; y < 680; ++y) {
        for (int x = 0; x < shown.width; ++x) {
            const Rgba p = shown.at(x, y);
            (x < split ? white_text : white_emoji) += light(p);
            (x < split ? yellow_text : yellow_emoji) += yellow(p);
        }
        // Each run from a coloured pixel to a transparent one, either way.
        for (const int step : {1, -1}) {
            bool inside = false;
            double crossed = 0;
            for (int x = step > 0 ? 0 : shown.width - 1; x >= 0 && x < shown.width; x += step) {
                const Rgba p = shown.at(x, y);
                if (light(p) || yellow(p)) {
                    inside = true;
                    crossed = 0;
                } else if (p.a == 0 && inside) {
                    ++edges;
                    open_edges += crossed < 0.5;
                    inside = false;
                } else {
                    crossed += black(p);
                }
            }
        }
    }
    EXPECT_GT(white_text, 1500);
    EXPECT_EQ(yellow_text, 0);
    EXPECT_GT(yellow_emoji, 3000);
    EXPECT_LT(white_emoji, yellow_emoji / 10);
    EXPECT_GT(edges, 200);
    EXPECT_EQ(open_edges, 0);
}

// The comments of the layout tests' dense cases, laid out with the fonts.
std::vector<danmaku::Comment> dense_comments(int count, double seconds) {
    danmaku::Random random(11);
    const char* texts[] = {"草",
                           "哈哈哈",
                           "前方高能！",
                           "nice",
                           "23333",
                           "awsl",
                           "🤣🤣",
                           "这也行？",
                           "这是一条很长很长的弹幕，用来测试宽度不同的标题能不能好好相处",
                           "a rather long comment in Latin letters that takes a good part of the frame",
                           "mixed 混排 text with emoji 😀 and more 文字"};
    std::vector<danmaku::Comment> comments;
    for (int i = 0; i < count; ++i) {
        danmaku::Comment comment;
        comment.text = texts[random.uniform_int(0, 10)];
        comment.time = random.uniform_half_open(0, seconds * 0.9);
        comment.font_size = static_cast<std::uint32_t>(random.uniform_int(50, 80));
        comments.push_back(std::move(comment));
    }
    return comments;
}

// At the busiest frames of dense layouts, each title drawn alone where the
// renderer puts it: together they are exactly the rendered frame, and no
// title's ink touches another's (not even at a corner).
TEST(TitleDrawing, LanesKeepTitlesApartInDrawnPixels) {
    struct Case {
        const char* name;
        int width;
        int height;
        double rate;
        danmaku::Overflow overflow;
    };
    const Case cases[] = {
        {"dense 1080p delay", 1920, 1080, 50, danmaku::Overflow::Delay},
        {"dense 4k drop", 3840, 2160, 25, danmaku::Overflow::Drop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        danmaku::LayoutOptions options;
        options.mode = danmaku::LayoutMode::Lanes;
        options.frame_width = c.width;
        options.frame_height = c.height;
        options.font = "Noto Sans CJK SC";
        fonts::FontMetrics metrics(options.font);
        const danmaku::Scene laid =
            danmaku::place_in_lanes(dense_comments(300, 20), options, c.rate, 20, c.overflow, true, metrics);
        ASSERT_GT(laid.titles.size(), 100u);
        const TitleDrawer drawer(laid.font_family, 2.0 * c.height / 1080.0);

        // The two frames with the most titles on screen, seconds apart.
        std::map<std::int64_t, int> alive;
        for (const danmaku::PlacedTitle& t : laid.titles) {
            for (std::int64_t f = std::max<std::int64_t>(t.start_frame, 0); f < t.start_frame + t.duration_frames;
                 ++f) {
                ++alive[f];
            }
        }
        std::vector<std::pair<int, std::int64_t>> busiest;
        for (const auto& [frame, count] : alive) busiest.push_back({-count, frame});
        std::sort(busiest.begin(), busiest.end());
        std::vector<std::int64_t> frames;
        for (const auto& candidate : busiest) {
            if (frames.size() == 2) break;
            const std::int64_t frame = candidate.second;
            if (std::all_of(frames.begin(), frames.end(),
                            [&](std::int64_t f) { return static_cast<double>(std::abs(f - frame)) > 2 * c.rate; })) {
                frames.push_back(frame);
            }
        }

        for (const std::int64_t frame : frames) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            // The frame alone, as frame 0 of a scene moved back in time.
            danmaku::Scene scene = laid;
            for (danmaku::PlacedTitle& t : scene.titles) t.start_frame -= frame;
            ScratchFolder scratch;
            const std::string path = scratch / "frames";
            RenderJob job = render_test::job_for(scene, VideoFormat::Png, path, 1);
            job.pixels_per_point = options.pixels_per_point();
            danmaku::RunControl control;
            const RenderResult result = render_video(job, control);
            ASSERT_TRUE(result) << result.error().display();
            const render_test::Video video = render_test::read_video(path + "/frames_000001.png");
            ASSERT_EQ(video.frames.size(), 1u) << video.error;
            const Picture& shown = video.frames[0];

            // Who inks each pixel: -1 nobody; and each pixel's alpha from the titles alone.
            std::vector<int> owner(static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height), -1);
            std::vector<int> alpha(owner.size(), 0);
            int drawn = 0, touching = 0;
            for (std::size_t i = 0; i < scene.titles.size(); ++i) {
                const danmaku::PlacedTitle& t = scene.titles[i];
                if (t.start_frame > 0 || t.start_frame + t.duration_frames <= 0) continue;
                const QuarterPixel y = quarter_pixel(title_centre(t, 0, c.width, c.height).y);
                auto picture = drawer.draw(t.text, t.colour, t.font_size * job.pixels_per_point, y.quarter);
                ASSERT_TRUE(picture) << picture.error().display();
                const TitleRaster& raster = picture.value();
                const HorizontalPlace x = horizontal_place(title_centre(t, 0, c.width, c.height).x, raster.origin_x);
                const std::int64_t top = y.whole - raster.origin_y;
                std::vector<std::uint32_t> band(
                    static_cast<std::size_t>(c.width) * static_cast<std::size_t>(raster.height), 0);
                composite(band.data(), c.width, static_cast<int>(top), raster.height, raster, x.left, x.shift, top);
                ++drawn;
                for (int row = 0; row < raster.height; ++row) {
                    const std::int64_t fy = top + row;
                    if (fy < 0 || fy >= c.height) continue;
                    for (int fx = 0; fx < c.width; ++fx) {
                        const std::uint32_t a = band[index(fx, row, c.width)] >> 24;
                        if (a == 0) continue;
                        for (int dy = -1; dy <= 1; ++dy) {
                            for (int dx = -1; dx <= 1; ++dx) {
                                const std::int64_t ny = fy + dy;
                                const int nx = fx + dx;
                                if (ny < 0 || ny >= c.height || nx < 0 || nx >= c.width) continue;
                                const int other = owner[index(nx, ny, c.width)];
                                touching += other >= 0 && other != static_cast<int>(i);
                            }
                        }
                        const std::size_t at = index(fx, fy, c.width);
                        owner[at] = static_cast<int>(i);
                        alpha[at] = static_cast<int>(a);
                    }
                }
            }
            EXPECT_GT(drawn, 10);
            EXPECT_EQ(touching, 0);
            int differing = 0;
            for (int fy = 0; fy < c.height; ++fy) {
                for (int fx = 0; fx < c.width; ++fx) {
                    differing += shown.at(fx, fy).a != alpha[index(fx, fy, c.width)];
                }
            }
            EXPECT_EQ(differing, 0);
        }
    }
}

}  // namespace
}  // namespace ribbonfall::render
