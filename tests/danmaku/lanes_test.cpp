// The lanes layout, checked on the written file alone: where every title is
// at every frame, from its clip's place, its Pan and Tilt key frames and its
// span's size and text.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "danmaku/layout.hpp"
#include "danmaku/random.hpp"
#include "danmaku/text_form.hpp"
#include "danmaku/timeline_writer.hpp"
#include "timeline_reading.hpp"

namespace danmaku {
namespace {

using testing::ReadClip;
using testing::ReadTimeline;

// Widths the tests can work out again from the file: 0.6 em per byte of
// ASCII, 1 em per other code point; 1.25 em per line.
struct FixedMetrics final : TextMetrics {
    static TextBox box(std::string_view text, double px) {
        double width = 0, line = 0;
        int lines = 1;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c == '\n') {
                width = std::max(width, line);
                line = 0;
                ++lines;
            } else if (c < 0x80) {
                line += 0.6 * px;
            } else if ((c & 0xc0) != 0x80) {
                line += px;
            }
        }
        return {std::max(width, line), 1.25 * px * lines};
    }
    TextBox measure(std::string_view text, double px) override { return box(text, px); }
};

struct Case {
    const char* name;
    int count;
    double seconds;
    double rate;
    int width;
    int height;
    std::optional<double> speed;
    std::optional<double> cross_seconds;
    Overflow overflow;
    TrackPacking tracks;
    bool long_texts;
    bool fixed_and_reverse;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<Comment> comments_for(const Case& c) {
    Random random(11);
    std::vector<Comment> comments;
    const char* shorts[] = {"草", "哈哈哈", "前方高能！", "nice", "23333", "awsl", "🤣🤣", "这也行？"};
    const char* longs[] = {"这是一条很长很长的弹幕，用来测试宽度不同的标题能不能好好相处",
                           "a rather long comment in Latin letters that takes a good part of the frame",
                           "mixed 混排 text with emoji 😀 and more 文字"};
    for (int i = 0; i < c.count; ++i) {
        Comment comment;
        const bool long_one = c.long_texts && random.uniform_int(0, 2) == 0;
        comment.text = long_one ? longs[random.uniform_int(0, 2)] : shorts[random.uniform_int(0, 7)];
        comment.time = random.uniform_half_open(0, c.seconds * 0.9);
        comment.font_size = static_cast<std::uint32_t>(random.uniform_int(50, 80));
        comment.colour = "#ffffff";
        if (c.fixed_and_reverse) {
            const auto kind = random.uniform_int(0, 5);
            if (kind == 0) comment.kind = TitleKind::Top;
            if (kind == 1) comment.kind = TitleKind::Bottom;
            if (kind == 2) comment.reverse = true;
        }
        comments.push_back(std::move(comment));
    }
    return comments;
}

struct Placed {
    ReadClip clip;
    double width = 0;
    double height = 0;
    bool moves = false;
};

// Left, right, top, bottom in pixels from the frame's top-left corner.
struct Rect {
    double l, r, t, b;
};

Rect at_frame(const Placed& p, std::int64_t frame, double W, double H) {
    double pan = p.clip.pan.begin()->second;
    if (p.moves) {
        const auto exit = p.clip.pan.rbegin();
        const double u = static_cast<double>(frame - p.clip.start) / static_cast<double>(exit->first);
        pan = p.clip.pan.at(0) + (exit->second - p.clip.pan.at(0)) * u;
    }
    const double cx = W / 2 + pan * W;
    const double cy = H / 2 - p.clip.tilt.at(0) * H;
    return {cx - p.width / 2, cx + p.width / 2, cy - p.height / 2, cy + p.height / 2};
}

class LanesLayout : public ::testing::TestWithParam<Case> {};

TEST_P(LanesLayout, TitlesNeverTouchAndStayInTheirPlaces) {
    const Case& c = GetParam();
    LayoutOptions options;
    options.mode = LayoutMode::Lanes;
    options.frame_width = c.width;
    options.frame_height = c.height;
    options.speed = c.speed;
    options.cross_seconds = c.cross_seconds;
    options.tracks = c.tracks;
    FixedMetrics metrics;
    Scene scene = place_in_lanes(comments_for(c), options, c.rate, c.seconds, c.overflow, true, metrics);
    if (c.tracks == TrackPacking::Packed) pack_tracks(scene);
    text_form::StringSink sink;
    write_timeline(scene, sink);
    const ReadTimeline file = testing::read_timeline(sink.str());

    const double W = c.width, H = c.height;
    const double scale = H / 1080.0;
    ASSERT_FALSE(file.clips.empty());
    EXPECT_EQ(file.clips.size(), scene.counts.placed);
    EXPECT_EQ(scene.counts.placed + scene.counts.dropped, static_cast<std::uint64_t>(c.count));

    std::vector<Placed> placed;
    std::int64_t last = 0;
    for (const ReadClip& clip : file.clips) {
        const TextBox box = FixedMetrics::box(clip.text, clip.font_size * scale);
        Placed p{clip, box.width, box.height, clip.pan.size() == 2};
        placed.push_back(p);
        last = std::max(last, clip.start + clip.duration);
        EXPECT_LE(clip.start + clip.duration, std::llround(c.seconds * c.rate)) << clip.text;
        if (!p.moves) continue;
        // Outside the frame at its first frame and at its exit key frame.
        const Rect first = at_frame(p, clip.start, W, H);
        const Rect exit = at_frame(p, clip.start + clip.pan.rbegin()->first, W, H);
        const bool leftward = clip.pan.at(0) > clip.pan.rbegin()->second;
        if (leftward) {
            EXPECT_GE(first.l, W - 1e-6) << clip.text;
            EXPECT_LE(exit.r, 1e-6) << clip.text;
        } else {
            EXPECT_LE(first.r, 1e-6) << clip.text;
            EXPECT_GE(exit.l, W - 1e-6) << clip.text;
        }
        // Inside the band.
        EXPECT_GE(first.t, 0.0 * H - 1e-6);
        EXPECT_LE(first.b, 0.8 * H + 1e-6);
        if (c.speed) {
            const double pixels = std::abs(clip.pan.rbegin()->second - clip.pan.at(0)) * W;
            EXPECT_NEAR(pixels / (static_cast<double>(clip.duration) / c.rate), *c.speed, 1e-6) << clip.text;
        }
    }

    // No two boxes intersect at any frame.
    int touching = 0;
    for (std::int64_t frame = 0; frame < last; ++frame) {
        std::vector<Rect> alive;
        for (const Placed& p : placed) {
            if (frame >= p.clip.start && frame < p.clip.start + p.clip.duration)
                alive.push_back(at_frame(p, frame, W, H));
        }
        for (std::size_t i = 0; i < alive.size(); ++i) {
            for (std::size_t j = i + 1; j < alive.size(); ++j) {
                const Rect& a = alive[i];
                const Rect& b = alive[j];
                const double e = 1e-6;
                if (a.l < b.r - e && b.l < a.r - e && a.t < b.b - e && b.t < a.b - e) ++touching;
            }
        }
    }
    // "overlap" puts a comment with no room over the least busy row on purpose.
    if (c.overflow == Overflow::Overlap) {
        EXPECT_GT(touching, 0);
    } else {
        EXPECT_EQ(touching, 0);
    }

    // Tracks: packed ones hold clips one after another, as few tracks as the
    // most clips alive at once; otherwise one track per clip.
    std::int64_t peak = 0;
    for (const Placed& p : placed) {
        const auto alive = std::count_if(placed.begin(), placed.end(), [&](const Placed& q) {
            return q.clip.start <= p.clip.start && p.clip.start < q.clip.start + q.clip.duration;
        });
        peak = std::max<std::int64_t>(peak, alive);
    }
    if (c.tracks == TrackPacking::Packed) {
        EXPECT_EQ(static_cast<std::int64_t>(file.track_names.size()), peak);
        for (std::size_t i = 0; i < placed.size(); ++i) {
            // The reader lays clips end to end: a clip that started earlier than
            // its track allowed would show here as a shifted start.
            const PlacedTitle& title = scene.titles[i];
            EXPECT_EQ(placed[i].clip.start, title.first_frame());
        }
    } else {
        EXPECT_EQ(file.track_names.size(), file.clips.size());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LanesLayout,
    ::testing::Values(
        Case{"sparse_short_1080p",
             40,
             30,
             25,
             1920,
             1080,
             {},
             {},
             Overflow::Delay,
             TrackPacking::PerComment,
             false,
             false},
        Case{"dense_mixed_1080p_delay",
             300,
             20,
             50,
             1920,
             1080,
             {},
             {},
             Overflow::Delay,
             TrackPacking::Packed,
             true,
             false},
        Case{"dense_mixed_4k_drop", 300, 20, 25, 3840, 2160, {}, {}, Overflow::Drop, TrackPacking::Packed, true, false},
        Case{"vertical_cross_seconds",
             150,
             20,
             30,
             1080,
             1920,
             {},
             6.0,
             Overflow::Delay,
             TrackPacking::PerComment,
             true,
             false},
        Case{"cross_seconds_overlap_policy",
             200,
             12,
             25,
             1920,
             1080,
             {},
             4.0,
             Overflow::Overlap,
             TrackPacking::Packed,
             true,
             false},
        Case{"one_speed_long_texts",
             120,
             30,
             29.97,
             1920,
             1080,
             300.0,
             {},
             Overflow::Delay,
             TrackPacking::Packed,
             true,
             false},
        Case{"fixed_and_reverse", 200, 20, 25, 1920, 1080, {}, {}, Overflow::Delay, TrackPacking::Packed, false, true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace danmaku
