// The lanes layout, checked on the written file alone: where every title is
// at every frame, from its clip's place, its Pan and Tilt key frames and its
// span's size and text.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "danmaku/generator.hpp"
#include "danmaku/layout.hpp"
#include "danmaku/random.hpp"
#include "danmaku/text_form.hpp"
#include "danmaku/timeline_writer.hpp"
#include "lanes_checks.hpp"
#include "timeline_reading.hpp"

namespace ribbonfall::danmaku {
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
    double line_spacing = 0.15;
    double gap = 0.5;
    double max_delay = 2;
    FixedLayer fixed_layer = FixedLayer::Own;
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
    options.line_spacing = c.line_spacing;
    options.gap = c.gap;
    options.max_delay = c.max_delay;
    options.fixed_layer = c.fixed_layer;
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
    frame.line_spacing = c.line_spacing;
    frame.gap = c.gap;
    frame.fixed_layer = c.fixed_layer == FixedLayer::Own;
    const std::vector<Placed> placed = testing::placed_titles(file, frame);
    testing::expect_titles_enter_and_leave_outside(placed, frame);
    testing::expect_fixed_above_scrolling(placed, frame);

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
        EXPECT_EQ(static_cast<std::int64_t>(file.track_names.size()), testing::peak_alive(placed, frame));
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

// The top of a title's box in pixels, from its Tilt: its box is the em plus
// 2 px of outline at 1080 lines.
double box_top(const PlacedTitle& title, double em) { return 540 - title.tilt * 1080 - (em + 2) / 2; }

const PlacedTitle* titled(const Scene& scene, std::string_view text) {
    for (const PlacedTitle& title : scene.titles) {
        if (title.text == text) return &title;
    }
    return nullptr;
}

// Rows are an em (and the outline) high and 0.15 em apart: fixed titles stack
// from their edge at that pitch and give their rows back when they end;
// scrolling ones take the top-most free row.
TEST(LanesLayout, RowsStackAtOnePitchFromTheTopMostFreeRow) {
    struct Wanted {
        const char* text;
        TitleKind kind;
        double time;
        double top;  // of its box, in pixels
    };
    const double pitch = 50 + 2 + 0.15 * 50;
    const Wanted cases[] = {
        {"top one", TitleKind::Top, 0, 0},
        {"top two", TitleKind::Top, 0, pitch},
        {"top three", TitleKind::Top, 0.5, 2 * pitch},
        {"top after", TitleKind::Top, 4.5, 0},  // the first two ended at 4 s
        {"bottom one", TitleKind::Bottom, 0, 1080 - 52},
        {"bottom two", TitleKind::Bottom, 0, 1080 - 52 - pitch},
        {"scroll one", TitleKind::Scrolling, 0, 0},
        {"scroll two", TitleKind::Scrolling, 0, pitch},
        {"scroll three", TitleKind::Scrolling, 0.1, 2 * pitch},
        {"scroll after", TitleKind::Scrolling, 2, 0},  // all three have entered by 2 s
    };
    // Each kind on its own (fixed titles keep clear of scrolling ones only
    // when they share the rows).
    for (const TitleKind kind : {TitleKind::Top, TitleKind::Bottom, TitleKind::Scrolling}) {
        std::vector<Comment> comments;
        for (const Wanted& w : cases) {
            if (w.kind != kind) continue;
            Comment comment;
            comment.text = w.text;
            comment.kind = w.kind;
            comment.time = w.time;
            comments.push_back(comment);
        }
        LayoutOptions options;
        options.mode = LayoutMode::Lanes;
        FixedMetrics metrics;
        const Scene scene = place_in_lanes(comments, options, 25, 20, Overflow::Drop, true, metrics);
        for (const Wanted& w : cases) {
            if (w.kind != kind) continue;
            SCOPED_TRACE(w.text);
            const PlacedTitle* title = titled(scene, w.text);
            ASSERT_NE(title, nullptr);
            EXPECT_NEAR(box_top(*title, 50), w.top, 1e-9);
            EXPECT_EQ(title->start_frame, first_frame_at(w.time, 25));
        }
    }
}

// A comment with no room waits for the rows it fits in, but a later one that
// fits elsewhere now starts at its own time; comments waiting for the same
// rows keep their order.
TEST(LanesLayout, AWaitingCommentHoldsBackNoLaterOne) {
    // The band holds two rows of 40-point titles or one of 80 points.
    LayoutOptions options;
    options.mode = LayoutMode::Lanes;
    options.area_top = 0;
    options.area_bottom = (42 + 0.15 * 40 + 42) / 1080;
    struct Wanted {
        const char* text;
        std::uint32_t size;
        double time;
    };
    const Wanted wanted[] = {{"first small", 40, 0}, {"BIG", 80, 0.1}, {"second small", 40, 0.2}, {"BIGGER", 80, 0.3}};
    std::vector<Comment> comments;
    for (const Wanted& w : wanted) {
        Comment comment;
        comment.text = w.text;
        comment.font_size = w.size;
        comment.time = w.time;
        comment.keep_time = true;
        comments.push_back(comment);
    }
    FixedMetrics metrics;
    const Scene scene = place_in_lanes(comments, options, 25, 30, Overflow::Delay, true, metrics);
    ASSERT_EQ(scene.counts.placed, 4u);
    EXPECT_EQ(scene.counts.delayed, 2u);
    const PlacedTitle* first = titled(scene, "first small");
    const PlacedTitle* big = titled(scene, "BIG");
    const PlacedTitle* second = titled(scene, "second small");
    const PlacedTitle* bigger = titled(scene, "BIGGER");
    EXPECT_EQ(first->start_frame, 0);
    EXPECT_EQ(second->start_frame, 5);  // not held back behind the waiting big one
    EXPECT_GT(big->start_frame, second->start_frame);
    EXPECT_GT(bigger->start_frame, big->start_frame);
    EXPECT_LE(bigger->start_frame, 8 + 50);  // within the 2 s it may wait

    text_form::StringSink sink;
    write_timeline(scene, sink);
    testing::Frame frame;
    frame.band_bottom = options.area_bottom;
    frame.speed = options.scroll_speed();
    const std::vector<Placed> placed = testing::placed_titles(testing::read_timeline(sink.str()), frame);
    testing::expect_titles_enter_and_leave_outside(placed, frame);
    EXPECT_EQ(testing::touching_pairs(placed, frame), 0);
}

// Under "drop", a comment is measured only when some row could take it at
// its time: of a crowd at one instant, only those that find a row.
TEST(LanesLayout, ACommentNoRowCanTakeIsNotMeasured) {
    struct Counting final : TextMetrics {
        std::uint64_t calls = 0;
        TextBox measure(std::string_view text, double px) override {
            ++calls;
            return FixedMetrics::box(text, px);
        }
    };
    const TitleKind kinds[] = {TitleKind::Scrolling, TitleKind::Top, TitleKind::Bottom};
    for (const TitleKind kind : kinds) {
        std::vector<Comment> comments;
        Random random(2);
        for (int i = 0; i < 500; ++i) {
            Comment comment;
            comment.text = "crowd " + std::to_string(i);
            comment.time = 1;
            comment.kind = kind;
            comment.font_size = static_cast<std::uint32_t>(random.uniform_int(40, 90));
            comment.keep_time = true;
            comments.push_back(comment);
        }
        LayoutOptions options;
        options.mode = LayoutMode::Lanes;
        Counting metrics;
        const Scene scene = place_in_lanes(comments, options, 25, 30, Overflow::Drop, true, metrics);
        EXPECT_GT(scene.counts.placed, 5u);
        EXPECT_EQ(metrics.calls, scene.counts.placed);
    }
}

// No title starts later than max_delay after its time, and waiting never
// costs a title: "delay" places at least what "drop" places.
TEST(LanesLayout, MaxDelayBoundsEveryWait) {
    Random random(3);
    std::vector<Comment> comments;
    std::map<std::string, std::int64_t, std::less<>> wanted_frame;
    for (int i = 0; i < 300; ++i) {
        Comment comment;
        comment.text =
            "弹幕" + std::to_string(i) + std::string(static_cast<std::size_t>(random.uniform_int(0, 12)), 'w');
        comment.time = random.uniform_half_open(0, 10);
        comment.font_size = static_cast<std::uint32_t>(random.uniform_int(50, 80));
        comment.keep_time = true;
        wanted_frame[comment.text] = first_frame_at(comment.time, 25);
        comments.push_back(comment);
    }
    LayoutOptions options;
    options.mode = LayoutMode::Lanes;
    FixedMetrics metrics;
    const Scene dropping = place_in_lanes(comments, options, 25, 30, Overflow::Drop, true, metrics);
    for (const double max_delay : {0.0, 0.5, 2.0, 10.0}) {
        SCOPED_TRACE(max_delay);
        options.max_delay = max_delay;
        const Scene scene = place_in_lanes(comments, options, 25, 30, Overflow::Delay, true, metrics);
        EXPECT_GE(scene.counts.placed, dropping.counts.placed);
        EXPECT_EQ(scene.counts.placed + scene.counts.dropped, comments.size());
        EXPECT_EQ(scene.counts.delayed > 0, max_delay > 0);
        std::int64_t longest = 0;
        for (const PlacedTitle& title : scene.titles) {
            const std::int64_t waited = title.start_frame - wanted_frame.at(title.text);
            EXPECT_GE(waited, 0) << title.text;
            longest = std::max(longest, waited);
        }
        EXPECT_LE(longest, std::llround(max_delay * 25));
    }
}

// More comments over the same time never give fewer titles, on average over
// draws: comments that wait for room must not cost the ones that come later.
TEST(LanesLayout, MoreCommentsNeverGiveFewerTitles) {
    struct Lists {
        const char* name;
        std::vector<std::string> level1, level2, level3;
    };
    const Lists lists[] = {
        {"one level-3 list", {}, {}, {"今天天气真好", "666", "太好看了吧", "so good"}},
        {"short and long texts",
         {},
         {},
         {"今天天气真好", "666", "太好看了吧", "so good", "前方高能！", "这是一条比较长的弹幕用来看看宽度",
          "哈哈哈哈哈哈哈哈", "awsl", "名场面来了", "this is a rather long latin comment"}},
        {"all levels",
         {"前方高能！", "This is the moment"},
         {"哈哈哈哈哈"},
         {"今天天气真好", "666", "太好看了吧", "so good"}},
    };
    for (const Lists& l : lists) {
        double fewer = 0;
        for (const std::uint64_t count : {200u, 1'000u, 10'000u}) {
            SCOPED_TRACE(std::string(l.name) + ", " + std::to_string(count) + " comments in 8 s");
            double placed = 0;
            for (std::uint64_t seed = 1; seed <= 10; ++seed) {
                DanmakuConfig config;
                config.total_danmaku = count;
                config.duration_seconds = 8;
                config.frame_rate = 50;
                config.outside_stroke_enabled = true;
                config.level1_texts = l.level1;
                config.level2_texts = l.level2;
                config.level3_texts = l.level3;
                config.layout.mode = LayoutMode::Lanes;
                Random random(seed);
                FixedMetrics metrics;
                const Scene scene = build_scene(config, random, &metrics);
                EXPECT_EQ(scene.counts.placed + scene.counts.dropped, count);
                placed += static_cast<double>(scene.counts.placed) / 10;
            }
            EXPECT_GE(placed, fewer);
            fewer = placed;
        }
    }
}

// Comments as a Bilibili recording has them, `per_hour` of them an hour: 85
// in 100 scrolling (a few of them the other way), 10 top, 5 bottom, in the
// three sizes, at random times.
std::vector<Comment> recording_like(double seconds, double per_hour, std::uint64_t seed) {
    Random random(seed);
    const char* texts[] = {"哈哈哈哈哈哈", "前方高能预警", "this part is so good",          "草",
                           "きたああああ", "名场面",       "who else is watching in 2024?", "字幕组辛苦了！",
                           "awsl",         "2333333"};
    const std::uint32_t sizes[] = {65, 65, 65, 65, 47, 94};
    const auto count = static_cast<int>(seconds * per_hour / 3600);
    std::vector<Comment> comments;
    for (int i = 0; i < count; ++i) {
        Comment comment;
        comment.text = texts[random.uniform_int(0, 9)];
        comment.time = random.uniform_half_open(0, seconds - 6);
        comment.font_size = sizes[random.uniform_int(0, 5)];
        comment.keep_time = true;
        const auto kind = random.uniform_int(0, 99);
        if (kind < 10) comment.kind = TitleKind::Top;
        if (kind >= 10 && kind < 15) comment.kind = TitleKind::Bottom;
        if (kind == 15) comment.reverse = true;
        comments.push_back(std::move(comment));
    }
    return comments;
}

// Fixed titles keep a layer of their own: none touches another, scrolling
// ones keep clear of each other, and the fixed ones lie above. While the
// frame's rows can hold them, nearly all of them show; sharing the rows with
// the scrolling ones, most are lost on a busy screen. (At 100,000 an hour
// more fixed titles are on screen at once than 14 rows of 65 px hold.)
TEST(LanesLayout, FixedTitlesShowInTheirOwnLayerOnABusyScreen) {
    const double seconds = 60;
    struct Busy {
        double per_hour;
        std::uint64_t own_at_least;    // percent of the fixed comments shown in their own layer
        std::uint64_t shared_at_most;  // and in rows shared with scrolling ones
    };
    for (const Busy busy : {Busy{20'000, 95, 100}, Busy{100'000, 50, 25}}) {
        const double per_hour = busy.per_hour;
        const std::vector<Comment> comments = recording_like(seconds, per_hour, 5);
        const auto fixed = static_cast<std::uint64_t>(std::count_if(
            comments.begin(), comments.end(), [](const Comment& c) { return c.kind != TitleKind::Scrolling; }));
        std::uint64_t shown[2] = {};
        for (const FixedLayer layer : {FixedLayer::Own, FixedLayer::Shared}) {
            SCOPED_TRACE(std::to_string(per_hour) + " an hour, " + std::string(layout_word(layer)));
            LayoutOptions options;
            options.mode = LayoutMode::Lanes;
            options.tracks = TrackPacking::Packed;
            options.fixed_layer = layer;
            FixedMetrics metrics;
            Scene scene = place_in_lanes(comments, options, 25, seconds, Overflow::Drop, true, metrics);
            pack_tracks(scene);
            text_form::StringSink sink;
            write_timeline(scene, sink);
            testing::Frame frame;
            frame.speed = options.scroll_speed();
            frame.fixed_layer = layer == FixedLayer::Own;
            const std::vector<Placed> placed = testing::placed_titles(testing::read_timeline(sink.str()), frame);
            testing::expect_titles_enter_and_leave_outside(placed, frame);
            testing::expect_fixed_above_scrolling(placed, frame);
            EXPECT_EQ(testing::touching_pairs(placed, frame), 0);
            EXPECT_EQ(static_cast<std::int64_t>(scene.track_count), testing::peak_alive(placed, frame));
            shown[static_cast<int>(layer)] = static_cast<std::uint64_t>(
                std::count_if(placed.begin(), placed.end(), [](const Placed& p) { return !p.moves; }));
        }
        const std::uint64_t own = shown[static_cast<int>(FixedLayer::Own)];
        const std::uint64_t shared = shown[static_cast<int>(FixedLayer::Shared)];
        EXPECT_GE(own * 100, fixed * busy.own_at_least);
        EXPECT_LE(shared * 100, fixed * busy.shared_at_most);
        EXPECT_GE(own, shared);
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
        Case{"fixed_and_reverse", 200, 20, 25, 1920, 1080, {}, {}, Overflow::Delay, TrackPacking::Packed, false, true},
        Case{"fixed_in_shared_rows",
             200,
             20,
             25,
             1920,
             1080,
             {},
             {},
             Overflow::Delay,
             TrackPacking::Packed,
             false,
             true,
             0.15,
             0.5,
             2,
             FixedLayer::Shared},
        Case{"rows_touching_no_gap",
             300,
             20,
             25,
             1920,
             1080,
             {},
             6.0,
             Overflow::Delay,
             TrackPacking::Packed,
             true,
             true,
             0,
             0,
             5},
        Case{"wide_room_drop",
             200,
             20,
             25,
             1920,
             1080,
             250.0,
             {},
             Overflow::Drop,
             TrackPacking::Packed,
             true,
             true,
             2,
             10},
        Case{"wide_room_long_wait",
             200,
             20,
             30,
             1280,
             720,
             {},
             {},
             Overflow::Delay,
             TrackPacking::PerComment,
             true,
             true,
             1,
             3,
             600},
        Case{"no_wait",
             300,
             20,
             25,
             1920,
             1080,
             {},
             4.0,
             Overflow::Delay,
             TrackPacking::Packed,
             true,
             true,
             0.15,
             0.5,
             0}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace ribbonfall::danmaku
