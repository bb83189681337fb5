/*
 * Builds the comments to fly from a pool of the request's texts: each level-one text once, each
 * level-two text level2_copies times, then level-three texts sharing whatever remains of
 * total_danmaku. The pool is shuffled, then spread evenly over the duration, and each item gets a
 * random travel time, jitter, height, font size and colour flag. planned_count sizes the pool for
 * reservation. to_frames converts seconds to frames, saturating at the int64 limits. Each item's
 * draws come from one Random in a fixed order.
 */
#include "danmaku/schedule.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include "text/unicode_text.hpp"

namespace ribbonfall::danmaku {

namespace {

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum;
    // Clamps at 2^64-1 instead of wrapping, so a huge request cannot turn into a small count.
    return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::uint64_t>::max() : sum;
}

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product;
    return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<std::uint64_t>::max() : product;
}

std::uint64_t fixed_count(const DanmakuConfig& config) {
    return saturating_add(saturating_mul(config.level1_texts.size(), level1_copies),
                          saturating_mul(config.level2_texts.size(), level2_copies));
}

// The pool as views on the request's texts, in pool order before the shuffle.
std::vector<std::string_view> build_pool(const DanmakuConfig& config) {
    std::vector<std::string_view> pool;
    pool.reserve(planned_count(config));
    for (const auto& text : config.level1_texts) pool.emplace_back(text);
    for (const auto& text : config.level2_texts) pool.insert(pool.end(), level2_copies, text);

    const std::uint64_t fixed = pool.size();
    const std::uint64_t level3 = config.level3_texts.size();
    if (level3 > 0 && config.total_danmaku > fixed) {
        const std::uint64_t rest = config.total_danmaku - fixed;
        // Level-three copies only fill the gap between the fixed copies and total_danmaku. For
        // example, rest 10 over 3 texts gives share 3 and extra 1, so the copies are 4, 3 and 3.
        const std::uint64_t share = rest / level3;
        const std::uint64_t extra = rest % level3;  // the first `extra` texts take one more
        for (std::uint64_t i = 0; i < level3; ++i) {
            pool.insert(pool.end(), share + (i < extra ? 1 : 0), config.level3_texts[i]);
        }
    }
    return pool;
}

}  // namespace

std::uint64_t planned_count(const DanmakuConfig& config) {
    const std::uint64_t fixed = fixed_count(config);
    if (config.level3_texts.empty()) return fixed;
    // With level-three texts the count rises to total_danmaku, but never drops below the fixed
    // copies.
    return std::max(config.total_danmaku, fixed);
}

std::int64_t to_frames(double seconds, double frame_rate) {
    double frames = frame_rate * seconds;
    // NaN, for example 0 times infinity, maps to frame 0.
    if (std::isnan(frames)) return 0;
    // 2^63 is exactly representable; anything at or above it saturates.
    if (frames >= 0x1p63) return std::numeric_limits<std::int64_t>::max();
    if (frames <= -0x1p63) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(frames);  // truncates toward zero
}

std::vector<DanmakuItem> schedule(const DanmakuConfig& config, Random& random, const RunControl* control) {
    std::vector<std::string_view> pool = build_pool(config);
    const std::uint64_t n = pool.size();

    // Fisher–Yates, from the back.
    for (std::uint64_t i = n; i-- > 1;) {
        // A stop during the shuffle returns an empty schedule, never a half-shuffled one.
        if (RunControl::stopped_at(control, i)) return {};
        // j ranges over 0..i inclusive, so an element may stay in place; this keeps every order
        // equally likely.
        auto j = static_cast<std::uint64_t>(random.uniform_int(0, static_cast<std::int64_t>(i)));
        std::swap(pool[i], pool[j]);
    }

    std::vector<DanmakuItem> items;
    if (n == 0) return items;
    items.reserve(n);

    const double span = config.duration_seconds;
    const double spread = span - longest_travel_seconds;
    const double interval =
        (n >= 2 && spread > 0) ? spread / static_cast<double>(n - 1) : span / static_cast<double>(n);
    // Jitter stays below one interval, so wanted times remain in k order.
    const double jitter_cap = std::min(interval, jitter_cap_seconds);

    for (std::uint64_t k = 0; k < n; ++k) {
        // A stop mid-way returns the items built so far.
        if (RunControl::stopped_at(control, k)) return items;
        // Five draws per item in this order; reordering them changes every later value drawn from
        // the same engine state.
        const double travel = random.uniform_closed(shortest_travel_seconds, longest_travel_seconds);
        const double jitter = random.uniform_half_open(0.0, jitter_cap);
        const double offset = random.uniform_closed(-vertical_offset_bound, vertical_offset_bound);
        const auto font_size = random.uniform_int(config.layout.font_min, config.layout.font_max);
        const bool colorful = random.unit() < config.colorful_ratio;

        // Pull late comments back so every clip ends by the end of the span.
        const double wanted = static_cast<double>(k) * interval + jitter;
        // start goes negative when travel exceeds the span; place_at_random clamps such starts to
        // frame 0.
        const double start = std::min(wanted, span - travel);

        DanmakuItem item;
        // One form of a new line for the layout, the video and every writer.
        item.text = text::with_line_feeds(pool[k]);
        item.start_frame = to_frames(start, config.frame_rate);
        // wanted_seconds keeps the time before pulling back, and the scene builder uses it as the
        // comment's time.
        item.wanted_seconds = wanted;
        item.duration_frames = to_frames(travel, config.frame_rate);
        item.vertical_offset = offset;
        item.index = k;
        item.font_size = static_cast<std::uint32_t>(font_size);
        item.is_colorful = colorful;
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace ribbonfall::danmaku
