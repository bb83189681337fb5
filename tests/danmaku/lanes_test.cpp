// The lanes layout, checked on the written file alone: where every title is
// at every frame, from its clip's place, its Pan and Tilt key frames and its
// span's size and text.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "danmaku/layout.hpp"
#include "danmaku/random.hpp"
#include "danmaku/text_form.hpp"
#include "danmaku/timeline_writer.hpp"
#include "lanes_checks.hpp"
#include "timeline_reading.hpp"

namespace danmaku {
namespace {

using testing::FixedMetrics;
using testing::Placed;
using testing::ReadTimeline;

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

    ASSERT_FALSE(file.clips.empty());
    EXPECT_EQ(file.clips.size(), scene.counts.placed);
    EXPECT_EQ(scene.counts.placed + scene.counts.dropped, static_cast<std::uint64_t>(c.count));

    testing::Frame frame;
    frame.width = c.width;
    frame.height = c.height;
    frame.rate = c.rate;
    frame.speed = c.speed;
    frame.last_frame = std::llround(c.seconds * c.rate);
    const std::vector<Placed> placed = testing::placed_titles(file, frame);
    testing::expect_titles_enter_and_leave_outside(placed, frame);

    // No two boxes intersect at any frame; "overlap" puts a comment with no
    // room over the least busy row on purpose.
    const int touching = testing::touching_pairs(placed, frame);
    if (c.overflow == Overflow::Overlap) {
        EXPECT_GT(touching, 0);
    } else {
        EXPECT_EQ(touching, 0);
    }

    // Tracks: packed ones hold clips one after another, as few tracks as the
    // most clips alive at once; otherwise one track per clip.
    if (c.tracks == TrackPacking::Packed) {
        EXPECT_EQ(static_cast<std::int64_t>(file.track_names.size()), testing::peak_alive(placed));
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

// Durations, speeds and times beyond any timeline give whole titles or none,
// counted, never a clip at a wrapped-around frame.
TEST(LanesLayout, ValuesBeyondAnyTimelineGiveWholeTitlesOrNone) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Extreme {
        const char* name;
        double time;
        double duration;
        std::optional<double> speed;
        bool keep_time;
        std::uint64_t placed;
    };
    const Extreme cases[] = {
        {"a huge duration", 1, 1e300, {}, false, 1},
        {"no end", 1, inf, {}, true, 1},
        {"a crawling speed", 1, 60, 1e-300, false, 0},
        {"a crawling speed without an end", 1, inf, 1e-300, true, 0},
        {"a time past any timeline", 1e300, inf, {}, true, 0},
    };
    for (const Extreme& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutOptions options;
        options.mode = LayoutMode::Lanes;
        options.speed = c.speed;
        Comment comment;
        comment.text = "far";
        comment.time = c.time;
        comment.keep_time = c.keep_time;
        FixedMetrics metrics;
        const Scene scene = place_in_lanes({comment}, options, 25, c.duration, Overflow::Delay, true, metrics);
        EXPECT_EQ(scene.counts.placed, c.placed);
        EXPECT_EQ(scene.counts.dropped, 1 - c.placed);
        ASSERT_EQ(scene.titles.size(), c.placed);
        if (c.placed == 0) continue;
        EXPECT_EQ(scene.titles[0].start_frame, 25);
        EXPECT_EQ(scene.titles[0].duration_frames, 131);  // (1920 + 90) px at 384 px/s, in whole frames
    }
}

// A comment whose time comes from the video is dropped when it cannot end in
// time; a drawn one starts early enough to end.
TEST(LanesLayout, OnlyDrawnCommentsArePulledBackToEndInTime) {
    for (const bool keep_time : {false, true}) {
        SCOPED_TRACE(keep_time ? "kept time" : "drawn");
        Comment comment;
        comment.text = "late";
        comment.time = 9;
        comment.keep_time = keep_time;
        LayoutOptions options;
        options.mode = LayoutMode::Lanes;
        FixedMetrics metrics;
        const Scene scene = place_in_lanes({comment}, options, 25, 10, Overflow::Delay, true, metrics);
        EXPECT_EQ(scene.counts.dropped, keep_time ? 1u : 0u);
        if (!keep_time) {
            ASSERT_EQ(scene.titles.size(), 1u);
            EXPECT_EQ(scene.titles[0].start_frame + scene.titles[0].duration_frames, 250);
        }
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
