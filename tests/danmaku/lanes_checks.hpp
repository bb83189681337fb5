#pragma once
// Checks of the lanes layout on a written file alone: where every title is at
// every frame, from its clip's place, its Pan and Tilt key frames and its
// span's size and text, measured again with FixedMetrics.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "danmaku/text_metrics.hpp"
#include "timeline_reading.hpp"

namespace ribbonfall::danmaku::testing {

// Widths the tests can work out again from the file: 0.6 em per byte of
// ASCII, 1 em per other code point; 1.25 em per line (more than the em, as
// fonts' lines are).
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

// The frame and the layout options the checks hold the file to.
struct Frame {
    double width = 1920;
    double height = 1080;
    double rate = 25;
    double band_top = 0.0;  // scrolling titles stay in this band (fractions from the top)
    double band_bottom = 0.8;
    std::optional<double> speed;             // every scrolling title moves at it
    std::optional<std::int64_t> last_frame;  // every clip ends by it
    // The room titles keep, in the larger em of two: between rows, and
    // between titles in one row.
    double line_spacing = 0.15;
    double gap = 0.5;
    bool outline = true;
    // Fixed titles in a layer of their own: they keep clear of each other
    // only, and lie on tracks above every scrolling title's.
    bool fixed_layer = true;
};

// A title's box: its text's width, and the ink of its lines (an em for the
// last, a line for each above it) plus the outline, 2 px at 1080 lines.
struct Placed {
    ReadClip clip;
    double width = 0;
    double height = 0;
    double em = 0;
    bool moves = false;
};

// Left, right, top, bottom in pixels from the frame's top-left corner.
struct Rect {
    double l, r, t, b;
};

inline std::vector<Placed> placed_titles(const ReadTimeline& file, const Frame& frame) {
    const double scale = frame.height / 1080.0;
    std::vector<Placed> placed;
    for (const ReadClip& clip : file.clips) {
        const double em = clip.font_size * scale;
        const TextBox box = FixedMetrics::box(clip.text, em);
        const double lines = box.height / (1.25 * em);
        const double height = em + (lines - 1) * 1.25 * em + (frame.outline ? 2 * scale : 0);
        placed.push_back({clip, box.width, height, em, clip.pan.size() == 2});
    }
    return placed;
}

inline Rect at_frame(const Placed& p, std::int64_t frame, const Frame& f) {
    double pan = p.clip.pan.begin()->second;
    if (p.moves) {
        const auto exit = p.clip.pan.rbegin();
        const double u = static_cast<double>(frame - p.clip.start) / static_cast<double>(exit->first);
        pan = p.clip.pan.at(0) + (exit->second - p.clip.pan.at(0)) * u;
    }
    const double cx = f.width / 2 + pan * f.width;
    const double cy = f.height / 2 - p.clip.tilt.at(0) * f.height;
    return {cx - p.width / 2, cx + p.width / 2, cy - p.height / 2, cy + p.height / 2};
}

// Scrolling titles are fully outside the frame at their first frame and at
// their exit key frame, inside the band, at the one speed if there is one;
// fixed titles stand still, centred, inside the frame; clips end in time.
inline void expect_titles_enter_and_leave_outside(const std::vector<Placed>& placed, const Frame& f) {
    const double e = 1e-6;
    for (const Placed& p : placed) {
        const ReadClip& clip = p.clip;
        SCOPED_TRACE(clip.text);
        if (f.last_frame) {
            EXPECT_LE(clip.start + clip.duration, *f.last_frame);
        }
        const Rect first = at_frame(p, clip.start, f);
        if (!p.moves) {
            ASSERT_EQ(clip.pan.size(), 1u);
            EXPECT_EQ(clip.pan.begin()->second, 0.0);
            EXPECT_GE(first.t, -e);
            EXPECT_LE(first.b, f.height + e);
            continue;
        }
        const Rect exit = at_frame(p, clip.start + clip.pan.rbegin()->first, f);
        const bool leftward = clip.pan.at(0) > clip.pan.rbegin()->second;
        if (leftward) {
            EXPECT_GE(first.l, f.width - e);
            EXPECT_LE(exit.r, e);
        } else {
            EXPECT_LE(first.r, e);
            EXPECT_GE(exit.l, f.width - e);
        }
        EXPECT_GE(first.t, f.band_top * f.height - e);
        EXPECT_LE(first.b, f.band_bottom * f.height + e);
        if (f.speed) {
            const double pixels = std::abs(clip.pan.rbegin()->second - clip.pan.at(0)) * f.width;
            EXPECT_NEAR(pixels / (static_cast<double>(clip.duration) / f.rate), *f.speed, 1e-6);
        }
    }
}

// Pairs of boxes closer than their room (the gap across, the line spacing
// down, both in the larger em of the two), counted at every frame.
inline int touching_pairs(const std::vector<Placed>& placed, const Frame& f) {
    std::int64_t last = 0;
    for (const Placed& p : placed) last = std::max(last, p.clip.start + p.clip.duration);
    int touching = 0;
    struct Alive {
        Rect box;
        double em;
        bool moves;
    };
    std::vector<Alive> alive;
    for (std::int64_t frame = 0; frame < last; ++frame) {
        alive.clear();
        for (const Placed& p : placed) {
            if (frame >= p.clip.start && frame < p.clip.start + p.clip.duration) {
                alive.push_back({at_frame(p, frame, f), p.em, p.moves});
            }
        }
        for (std::size_t i = 0; i < alive.size(); ++i) {
            for (std::size_t j = i + 1; j < alive.size(); ++j) {
                if (f.fixed_layer && alive[i].moves != alive[j].moves) continue;
                const Rect& a = alive[i].box;
                const Rect& b = alive[j].box;
                const double a_em = alive[i].em;
                const double b_em = alive[j].em;
                const double across = f.gap * std::max(a_em, b_em);
                const double down = f.line_spacing * std::max(a_em, b_em);
                const double e = 1e-6;
                if (a.l < b.r + across - e && b.l < a.r + across - e && a.t < b.b + down - e && b.t < a.b + down - e) {
                    ++touching;
                }
            }
        }
    }
    return touching;
}

// With fixed titles in their own layer, every fixed clip's track is above
// every scrolling clip's (the file lists the lowest track first).
inline void expect_fixed_above_scrolling(const std::vector<Placed>& placed, const Frame& f) {
    if (!f.fixed_layer) return;
    std::size_t highest_scrolling = 0;
    bool any_scrolling = false;
    for (const Placed& p : placed) {
        if (!p.moves) continue;
        any_scrolling = true;
        highest_scrolling = std::max(highest_scrolling, p.clip.track);
    }
    for (const Placed& p : placed) {
        if (!p.moves && any_scrolling) {
            EXPECT_GT(p.clip.track, highest_scrolling) << p.clip.text;
        }
    }
}

// The most clips alive at the first frame of one of them; with fixed titles in
// a layer of their own, the most of each layer, added: the tracks packing needs.
inline std::int64_t peak_alive(const std::vector<Placed>& placed, const Frame& f) {
    const auto peak_of = [&placed](auto in_layer) {
        std::int64_t peak = 0;
        for (const Placed& p : placed) {
            if (!in_layer(p)) continue;
            const auto alive = std::count_if(placed.begin(), placed.end(), [&](const Placed& q) {
                return in_layer(q) && q.clip.start <= p.clip.start && p.clip.start < q.clip.start + q.clip.duration;
            });
            peak = std::max<std::int64_t>(peak, alive);
        }
        return peak;
    };
    if (!f.fixed_layer) return peak_of([](const Placed&) { return true; });
    return peak_of([](const Placed& p) { return p.moves; }) + peak_of([](const Placed& p) { return !p.moves; });
}

}  // namespace ribbonfall::danmaku::testing
