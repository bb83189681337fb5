#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "danmaku/schedule.hpp"

using danmaku::DanmakuConfig;
using danmaku::DanmakuItem;
using danmaku::Random;
using danmaku::schedule;

namespace {

DanmakuConfig lists(std::vector<std::string> l1, std::vector<std::string> l2, std::vector<std::string> l3,
                    std::uint64_t total, double duration = 8, double fps = 50) {
    DanmakuConfig c;
    c.output_path = "unused";
    c.total_danmaku = total;
    c.colorful_ratio = 0.3;
    c.duration_seconds = duration;
    c.frame_rate = fps;
    c.level1_texts = std::move(l1);
    c.level2_texts = std::move(l2);
    c.level3_texts = std::move(l3);
    return c;
}

std::map<std::string, int> occurrences(const std::vector<DanmakuItem>& items) {
    std::map<std::string, int> counts;
    for (const auto& item : items) ++counts[item.text];
    return counts;
}

}  // namespace

TEST(Schedule, PoolSizesFollowTheLevelWeights) {
    struct Case {
        std::uint64_t total;
        bool with_level3;
        std::map<std::string, int> expected;
    };
    const Case cases[] = {
        {200, false, {{"a", 1}, {"b", 1}, {"c", 7}}},                              // no level 3: total ignored
        {20, true, {{"a", 1}, {"b", 1}, {"c", 7}, {"x", 4}, {"y", 4}, {"z", 3}}},  // R=11, q=3, r=2
        {5, true, {{"a", 1}, {"b", 1}, {"c", 7}}},                                 // below the fixed 9
        {11, true, {{"a", 1}, {"b", 1}, {"c", 7}, {"x", 1}, {"y", 1}}},            // R=2, q=0, r=2
    };
    for (const auto& c : cases) {
        Random random(1);
        auto config =
            lists({"a", "b"}, {"c"},
                  c.with_level3 ? std::vector<std::string>{"x", "y", "z"} : std::vector<std::string>{}, c.total);
        auto items = schedule(config, random);
        EXPECT_EQ(occurrences(items), c.expected) << "total " << c.total;
        EXPECT_EQ(items.size(), danmaku::planned_count(config));
    }
}

TEST(Schedule, OnlyLevelThreeWithZeroTotalIsEmpty) {
    Random random(1);
    EXPECT_TRUE(schedule(lists({}, {}, {"x"}, 0), random).empty());
}

TEST(Schedule, DuplicatesAndEmptyTextsAreKeptAsEntries) {
    Random random(1);
    auto items = schedule(lists({"", "same", "same"}, {}, {}, 0), random);
    EXPECT_EQ(occurrences(items), (std::map<std::string, int>{{"", 1}, {"same", 2}}));
}

// The whole algorithm replayed step by step from a second generator with the
// same seed: pins the pool order, the shuffle, the order of the five draws per
// comment, the spacing, the jitter cap, the pull-back and the truncation.
TEST(Schedule, DrawsFollowTheDocumentedOrderAndFormulas) {
    for (double duration : {8.0, 2.0, 60.0}) {
        auto config = lists({"a", "b"}, {"c"}, {"x", "y", "z"}, 20, duration, 29.97);
        config.colorful_ratio = 0.5;
        Random random(99);
        auto items = schedule(config, random);

        Random replay(99);
        std::vector<std::string> pool = {"a", "b", "c", "c", "c", "c", "c", "c", "c", "x",
                                         "x", "x", "x", "y", "y", "y", "y", "z", "z", "z"};
        for (std::size_t i = pool.size() - 1; i >= 1; --i) std::swap(pool[i], pool[replay.uniform_int(0, i)]);
        const double n = 20;
        const double interval = duration - 3.0 > 0 ? (duration - 3.0) / (n - 1) : duration / n;
        const double jitter_cap = std::min(interval, 0.3);

        ASSERT_EQ(items.size(), pool.size());
        for (std::size_t k = 0; k < items.size(); ++k) {
            double travel = replay.uniform_closed(1.5, 3.0);
            double jitter = replay.uniform_half_open(0.0, jitter_cap);
            double offset = replay.uniform_closed(-0.4, 0.4);
            auto font = replay.uniform_int(50, 80);
            bool colorful = replay.unit() < 0.5;
            double start = std::min(k * interval + jitter, duration - travel);
            EXPECT_EQ(items[k].text, pool[k]);
            EXPECT_EQ(items[k].index, k);
            EXPECT_EQ(items[k].start_frame, static_cast<std::int64_t>(29.97 * start));
            EXPECT_EQ(items[k].duration_frames, static_cast<std::int64_t>(29.97 * travel));
            EXPECT_EQ(items[k].vertical_offset, offset);
            EXPECT_EQ(items[k].font_size, static_cast<std::uint32_t>(font));
            EXPECT_EQ(items[k].is_colorful, colorful);
        }
    }
}

TEST(Schedule, NominalStartsSpreadOverTheSpanLessTheLongestTravel) {
    // D = 8, N = 51: interval 0.1 s and jitter below 0.1 s, so comment k starts
    // in [k/10, k/10 + 0.1) unless pulled back to end by the end of the span.
    Random random(3);
    const double fps = 1000;
    auto items = schedule(lists({}, {}, {"x"}, 51, 8, fps), random);
    ASSERT_EQ(items.size(), 51u);
    for (const auto& item : items) {
        double start = item.start_frame / fps;
        double latest_end_start = 8.0 - item.duration_frames / fps;  // up to 1 frame of truncation
        double nominal = static_cast<double>(item.index) * 0.1;
        EXPECT_GE(start, std::min(nominal, latest_end_start - 0.002) - 0.001) << item.index;
        EXPECT_LT(start, nominal + 0.1) << item.index;
        EXPECT_LE(start, latest_end_start + 0.001) << item.index;
    }
}

TEST(Schedule, ShortSpansPullStartsBackToZeroOrBelow) {
    // D = 2 is shorter than any travel time beyond 2 s, so starts fall to 2 - t in [-1, 0.5].
    Random random(5);
    auto items = schedule(lists({}, {}, {"x"}, 10, 2, 50), random);
    int at_or_before_zero = 0;
    for (const auto& item : items) {
        EXPECT_GE(item.start_frame, -50);
        EXPECT_LE(item.start_frame, 25);
        at_or_before_zero += item.start_frame <= 0;
    }
    EXPECT_GT(at_or_before_zero, 0);
}

TEST(Schedule, ASingleCommentStartsWithinTheJitterCap) {
    for (std::uint64_t seed = 0; seed < 50; ++seed) {
        Random random(seed);
        auto items = schedule(lists({"only"}, {}, {}, 0, 8, 50), random);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_GE(items[0].start_frame, 0);
        EXPECT_LT(items[0].start_frame, 15);  // 0.3 s at 50 fps
    }
}

TEST(Schedule, DrawnValuesStayInTheirRanges) {
    Random random(11);
    auto config = lists({}, {}, {"x", "y"}, 5000);
    auto items = schedule(config, random);
    std::set<std::uint32_t> sizes;
    for (std::size_t k = 0; k < items.size(); ++k) {
        EXPECT_EQ(items[k].index, k);
        EXPECT_GE(items[k].font_size, 50u);
        EXPECT_LE(items[k].font_size, 80u);
        EXPECT_GE(items[k].vertical_offset, -0.4);
        EXPECT_LE(items[k].vertical_offset, 0.4);
        EXPECT_GE(items[k].duration_frames, 75);   // 1.5 s
        EXPECT_LE(items[k].duration_frames, 150);  // 3.0 s
        sizes.insert(items[k].font_size);
    }
    EXPECT_EQ(sizes.size(), 31u);  // every size from 50 to 80 occurs
}

TEST(Schedule, ColourfulRatioZeroNeverAndOneAlwaysColours) {
    for (double ratio : {0.0, 1.0, -3.0, 7.0}) {
        Random random(2);
        auto config = lists({}, {}, {"x"}, 300);
        config.colorful_ratio = ratio;
        for (const auto& item : schedule(config, random)) EXPECT_EQ(item.is_colorful, ratio >= 1.0) << ratio;
    }
}

TEST(Schedule, FramesTruncateTowardZeroAndSaturate) {
    using danmaku::to_frames;
    EXPECT_EQ(to_frames(2.345, 50), 117);
    EXPECT_EQ(to_frames(-0.034, 50), -1);
    EXPECT_EQ(to_frames(3.0, 0), 0);
    EXPECT_EQ(to_frames(2.0, -25), -50);
    EXPECT_EQ(to_frames(1e300, 1e10), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(to_frames(-1e300, 1e10), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(to_frames(std::nan(""), 50), 0);
}

TEST(Schedule, ASeedReproducesTheScheduleAndEntropyVariesIt) {
    auto config = lists({"a"}, {"b"}, {"c", "d"}, 100);
    Random first(7), second(7);
    auto a = schedule(config, first);
    auto b = schedule(config, second);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 0; k < a.size(); ++k) {
        EXPECT_EQ(a[k].text, b[k].text);
        EXPECT_EQ(a[k].start_frame, b[k].start_frame);
        EXPECT_EQ(a[k].vertical_offset, b[k].vertical_offset);
    }
    Random x = Random::from_entropy(), y = Random::from_entropy();
    auto c = schedule(config, x), d = schedule(config, y);
    bool differs = false;
    for (std::size_t k = 0; k < c.size(); ++k) differs |= c[k].vertical_offset != d[k].vertical_offset;
    EXPECT_TRUE(differs);
}
