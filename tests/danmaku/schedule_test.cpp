#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "danmaku/schedule.hpp"

using ribbonfall::danmaku::DanmakuConfig;
using ribbonfall::danmaku::DanmakuItem;
using ribbonfall::danmaku::Random;
using ribbonfall::danmaku::schedule;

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
        EXPECT_EQ(items.size(), ribbonfall::danmaku::planned_count(config));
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

TEST(Schedule, TheShuffleCanPutAnyCommentAtAnyPlace) {
    // Nine comments; over many seeds the level-1 "a" (first in the unshuffled
    // pool) must turn up at every place, its own included.
    const auto config = lists({"a", "b"}, {"c"}, {}, 0);
    std::set<std::uint64_t> places_of_a;
    for (std::uint64_t seed = 0; seed < 300; ++seed) {
        Random random(seed);
        for (const auto& item : schedule(config, random)) {
            if (item.text == "a") places_of_a.insert(item.index);
        }
    }
    EXPECT_EQ(places_of_a.size(), 9u);
}

// Comment k is due at k * interval plus a jitter below the cap, unless pulled
// back so that it ends with the span. The interval spreads the starts over the
// span less the longest travel time, or over the whole span when that is too
// short; the cap is 0.3 s or the interval, whichever is smaller.
TEST(Schedule, StartsFollowTheIntervalTheJitterCapAndThePullBack) {
    struct Case {
        double span;
        std::uint64_t count;
        double interval;
        bool some_pulled_back;  // checked only when true
    };
    const Case cases[] = {
        {8, 51, 0.1, false},           // (8 - 3) / 50, so the cap is the interval
        {60, 150, 57.0 / 149, false},  // interval above 0.3 s: the cap is 0.3 s
        {3, 10, 0.3, true},            // nothing left after the longest travel: 3 / 10
        {2, 10, 0.2, true},            // shorter than a travel: most are pulled back
        {8, 1, 8, false},              // one comment: the span over one
        {2, 1, 2, true},
    };
    const double fps = 1000;  // fine frames, so a one-frame truncation stays within `frame`
    const double frame = 1 / fps;
    for (const auto& c : cases) {
        const double cap = std::min(c.interval, 0.3);
        double least_jitter = cap, most_jitter = 0;
        std::uint64_t pulled_back = 0;
        for (std::uint64_t seed = 0; seed < (c.count == 1 ? 100u : 1u); ++seed) {
            Random random(seed);
            const auto items = schedule(lists({}, {}, {"x"}, c.count, c.span, fps), random);
            ASSERT_EQ(items.size(), c.count);
            for (const auto& item : items) {
                const double start = static_cast<double>(item.start_frame) / fps;
                const double travel = static_cast<double>(item.duration_frames) / fps;
                const double due = static_cast<double>(item.index) * c.interval;
                SCOPED_TRACE(testing::Message() << "span " << c.span << " count " << c.count << " comment "
                                                << item.index << " start " << start << " travel " << travel);
                EXPECT_LT(start, due + cap + 1e-9);
                EXPECT_LE(start + travel, c.span + frame);
                const bool ends_with_span = std::abs(start + travel - c.span) <= 2 * frame;
                if (ends_with_span && start < due) {
                    ++pulled_back;
                } else {
                    EXPECT_GE(start, due - frame);
                    least_jitter = std::min(least_jitter, start - due);
                    most_jitter = std::max(most_jitter, start - due);
                }
            }
        }
        SCOPED_TRACE(testing::Message() << "span " << c.span << " count " << c.count);
        if (c.some_pulled_back) {
            EXPECT_GT(pulled_back, 0u);
        }
        if (c.count > 1 && c.span > 3) {
            // The jitter is drawn over the whole of [0, cap).
            EXPECT_LT(least_jitter, 0.2 * cap);
            EXPECT_GT(most_jitter, 0.8 * cap);
        }
    }
}

TEST(Schedule, FrameCountsAreTruncatedNotRounded) {
    // At one frame per second a travel of 1.5 to 3 s is 1 or 2 frames, and a
    // start pulled back to 2 - travel (between -1 and 0.5 s) is frame 0.
    Random random(4);
    const auto items = schedule(lists({}, {}, {"x"}, 200, 2, 1), random);
    std::set<std::int64_t> durations;
    for (const auto& item : items) {
        EXPECT_EQ(item.start_frame, 0) << item.index;
        durations.insert(item.duration_frames);
    }
    EXPECT_EQ(durations, (std::set<std::int64_t>{1, 2}));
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
    using ribbonfall::danmaku::to_frames;
    EXPECT_EQ(to_frames(2.345, 50), 117);
    EXPECT_EQ(to_frames(-0.034, 50), -1);
    EXPECT_EQ(to_frames(0.0, 50), 0);
    EXPECT_EQ(to_frames(-2.0, 25), -50);
    EXPECT_EQ(to_frames(-0.999, 1), 0);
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
