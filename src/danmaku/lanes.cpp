#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <queue>
#include <span>

#include "danmaku/layout.hpp"

namespace ribbonfall::danmaku {

namespace {

// How much closer than their room two boxes may come, for rounding.
constexpr double tolerance = 1e-6;

// A title on screen, in pixels with the origin at the frame's top-left corner:
// its left edge moves linearly from `left0` at `start` with `velocity`
// (pixels per second, negative to the left) until `end`. Its height is the
// box that must not touch another: the em (plus the outline).
struct Box {
    double start = 0;
    double end = 0;
    double left0 = 0;
    double velocity = 0;
    double width = 0;
    double top = 0;
    double height = 0;
    double em = 0;
    TitleKind kind = TitleKind::Scrolling;

    bool scrolling() const { return kind == TitleKind::Scrolling; }
    double left(double t) const { return left0 + velocity * (t - start); }
    double bottom() const { return top + height; }
    // Titles of one kind moving one way: a later one at the same top
    // follows an earlier one in its row.
    bool same_way(const Box& o) const { return kind == o.kind && (velocity < 0) == (o.velocity < 0); }
};

// The room two titles keep: between rows and within a row, in the larger em.
struct Room {
    double rows = 0;
    double gap = 0;
};

bool rows_overlap(const Box& a, const Box& b, const Room& room) {
    const double s = room.rows * std::max(a.em, b.em);
    return a.top < b.bottom() + s - tolerance && b.top < a.bottom() + s - tolerance;
}

// Whether two boxes, were they in the same rows, would ever come closer than
// the gap horizontally while both are on screen.
bool meet(const Box& a, const Box& b, const Room& room) {
    const double from = std::max(a.start, b.start);
    const double to = std::min(a.end, b.end);
    if (from >= to) return false;
    // The offset of b's left edge from a's is linear in time, so over the
    // shared time it covers the range between its values at the two ends; the
    // boxes come too close exactly when that range reaches into the offsets
    // that leave less than the gap on either side.
    const double gap = room.gap * std::max(a.em, b.em);
    const double at_from = b.left(from) - a.left(from);
    const double at_to = b.left(to) - a.left(to);
    return std::max(at_from, at_to) > -(b.width + gap) + tolerance &&
           std::min(at_from, at_to) < a.width + gap - tolerance;
}

// The earliest start, no earlier than `t`, at which `next` (placed in the same
// rows as `o`) no longer meets `o`: for two scrolling titles the later one
// must wait until the first has fully entered with a gap and, if it is faster,
// until it cannot catch the first before that one leaves; otherwise until `o`
// is gone.
double clear_time(const Box& o, const Box& next, double frame_width, const Room& room) {
    if (o.scrolling() && next.scrolling() && (o.velocity < 0) == (next.velocity < 0) && o.velocity != 0) {
        const double gap = room.gap * std::max(o.em, next.em);
        const double v0 = std::abs(o.velocity);
        const double v = std::abs(next.velocity);
        double t = o.start + (o.width + gap) / v0;
        if (v > v0) {
            const double leaves = o.start + (frame_width + o.width) / v0;
            t = std::max(t, leaves - (frame_width - gap) / v);
        }
        return t;
    }
    return o.end;
}

class Placer {
public:
    Placer(const LayoutOptions& options, double frame_rate, double duration_seconds, Overflow overflow,
           TextMetrics& metrics)
        : options_(options),
          rate_(frame_rate),
          last_frame_(static_cast<std::int64_t>(
              std::llround(std::min(duration_seconds * frame_rate, static_cast<double>(latest_frame))))),
          overflow_(overflow),
          metrics_(metrics),
          width_(options.frame_width),
          height_(options.frame_height),
          band_top_(options.area_top * options.frame_height),
          band_bottom_(options.area_bottom * options.frame_height),
          room_{options.line_spacing, options.gap},
          own_layer_(options.fixed_layer == FixedLayer::Own) {}

    Scene run(std::vector<Comment> comments, bool outline, const RunControl* control) {
        Scene scene = empty_scene(options_, rate_, outline);
        // The stroke is drawn 2 px wide at 1080 lines, half of it outside the text.
        outline_ = outline ? 2.0 * height_ / 1080.0 : 0.0;

        // Measure and time every comment first, then place them in the order
        // of the frames they want to start on.
        std::vector<Prepared> prepared;
        prepared.reserve(comments.size());
        for (Comment& comment : comments) {
            if (RunControl::stopped_at(control, prepared.size())) return scene;
            if (std::optional<Prepared> p = prepare(std::move(comment))) {
                prepared.push_back(std::move(*p));
            } else {
                scene.counts.dropped += 1;
            }
        }
        comments = {};  // moved from: only its storage is left, and a long list's is large
        std::vector<std::size_t> order(prepared.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        // Comments pulled back to end in time come after every comment at its
        // own time: the more comments, the more of them are late, and all at
        // the few frames just early enough to end, where they would take every
        // row from the comments that wanted those frames.
        std::stable_sort(order.begin(), order.end(), [&prepared](std::size_t a, std::size_t b) {
            const Prepared& x = prepared[a];
            const Prepared& y = prepared[b];
            return x.pulled_back != y.pulled_back ? y.pulled_back : x.start < y.start;
        });
        const auto late = static_cast<std::size_t>(
            std::find_if(order.begin(), order.end(), [&prepared](std::size_t i) { return prepared[i].pulled_back; }) -
            order.begin());
        keep_boxes_ = late < order.size();

        // Comments that found no room wait, each for the frame where a row
        // frees for it, beside those still to come: whichever wants the
        // earlier frame goes first, and of two that want the same frame the
        // one that came first. So a waiting comment never holds back a later
        // one that fits now, and the waiting ones are only those of the last
        // max_delay.
        const std::int64_t wait =
            overflow_ == Overflow::Delay ? static_cast<std::int64_t>(std::floor(options_.max_delay * rate_ + 1e-9)) : 0;
        using Turn = std::pair<std::int64_t, std::size_t>;  // the frame, the place in `order`
        std::priority_queue<Turn, std::vector<Turn>, std::greater<>> waiting;
        std::size_t next = 0;
        for (std::uint64_t step = 0; next < order.size() || !waiting.empty(); ++step) {
            if (RunControl::stopped_at(control, step)) return scene;
            if (next == late && next < order.size() && waiting.empty()) {
                // The late comments' rows: those every title at its own time leaves.
                start_over(static_cast<double>(prepared[order[next]].start) / rate_);
            }
            Turn turn;
            if (!waiting.empty() &&
                (next == order.size() || next == late || waiting.top() < Turn{prepared[order[next]].start, next})) {
                turn = waiting.top();
                waiting.pop();
            } else {
                turn = {prepared[order[next]].start, next};
                ++next;
            }
            Prepared& p = prepared[order[turn.second]];
            if (!p.measured) {
                // No row takes even the narrowest box the text could make:
                // it is dropped without being shaped. Otherwise it is
                // measured, and may still end too late.
                if (!try_at(p, turn.first, true).title || !measure(p)) {
                    scene.counts.dropped += 1;
                    continue;
                }
            }
            const Attempt attempt = try_at(p, turn.first);
            if (attempt.title) {
                PlacedTitle title = *attempt.title;
                scene.counts.placed += 1;
                if (title.start_frame > p.start) scene.counts.delayed += 1;
                title.track = scene.titles.size();
                title.text = std::move(p.comment.text);
                title.colour = std::move(p.comment.colour);
                scene.titles.push_back(std::move(title));
            } else if (attempt.retry && *attempt.retry - p.start <= wait && *attempt.retry + p.length <= last_frame_) {
                waiting.push({*attempt.retry, turn.second});
            } else {
                scene.counts.dropped += 1;
            }
        }
        if (own_layer_) {
            // Fixed titles on the tracks above every scrolling one, each layer in time order.
            std::stable_partition(scene.titles.begin(), scene.titles.end(),
                                  [](const PlacedTitle& title) { return title.moves(); });
            for (std::size_t i = 0; i < scene.titles.size(); ++i) scene.titles[i].track = i;
            scene.fixed_above = true;
        }
        scene.track_count = scene.titles.size();
        return scene;
    }

private:
    // A comment measured and timed: its box's size, its length in frames and
    // the pixels it travels.
    // Until it is measured (`measured` false), the box is the least the text
    // could make: no wider than nothing and one em high, so that a comment
    // no row could take is dropped unshaped.
    struct Prepared {
        Comment comment;
        double em = 0;
        TextBox size;
        double height = 0;       // of the box for collisions
        std::int64_t start = 0;  // the frame it wants to start on
        std::int64_t length = 0;
        double travel = 0;
        bool measured = false;
        bool pulled_back = false;  // started before its time so as to end in time
    };

    std::optional<Prepared> prepare(Comment comment) {
        Prepared p;
        p.em = comment.font_size * options_.pixels_per_point();
        p.height = p.em + outline_;
        p.start = first_frame_at(comment.time, rate_);
        p.comment = std::move(comment);
        // Under "drop" a start never moves, so shaping can wait until the
        // comment's turn shows a row that could take it.
        if (overflow_ != Overflow::Drop && !measure(p)) return std::nullopt;
        if (!fit_in_time(p)) return std::nullopt;
        return p;
    }

    // Measures the comment, then times it again for its width; false when it
    // then cannot end in time.
    bool measure(Prepared& p) {
        const std::string& text = p.comment.text;
        p.size = metrics_.measure(text, p.em);
        // The lines' ink: an em for the last one, a line height for each above it.
        const auto lines = static_cast<double>(std::count(text.begin(), text.end(), '\n') + 1);
        p.height = p.em + (lines - 1) * (p.size.height / lines) + outline_;
        p.measured = true;
        return fit_in_time(p);
    }

    // Its length and travel for its box; false when it cannot end in time.
    bool fit_in_time(Prepared& p) {
        const Comment& comment = p.comment;
        if (comment.kind == TitleKind::Scrolling) {
            p.travel = width_ + p.size.width;
            const double seconds =
                options_.cross_seconds ? *options_.cross_seconds : p.travel / options_.scroll_speed();
            p.length = std::clamp(first_frame_at(seconds, rate_), std::int64_t{1}, latest_frame);
            // At one speed the exit lies a little past the edge, so that the
            // whole frames keep the speed exact.
            if (!options_.cross_seconds) p.travel = options_.scroll_speed() * static_cast<double>(p.length) / rate_;
        } else {
            p.length = std::max<std::int64_t>(1, std::llround(options_.fixed_seconds * rate_));
        }
        if (p.start + p.length > last_frame_) {
            // A comment that would run past the end starts early enough to
            // finish, unless its time is fixed by its source.
            if (overflow_ == Overflow::Drop || comment.keep_time) return false;
            p.start = std::max<std::int64_t>(0, last_frame_ - p.length);
            p.pulled_back = true;
            if (p.start + p.length > last_frame_) return false;
        }
        return true;
    }

    // A title placed, or the frame worth trying again (when some row frees
    // for it later).
    struct Attempt {
        std::optional<PlacedTitle> title;
        std::optional<std::int64_t> retry;
    };

    Box box_of(const Prepared& p, std::int64_t frame) const {
        Box box;
        box.width = p.size.width;
        box.height = p.height;
        box.em = p.em;
        box.kind = p.comment.kind;
        if (box.scrolling()) {
            box.left0 = p.comment.reverse ? -p.size.width : width_;
            box.velocity = (p.comment.reverse ? 1.0 : -1.0) * p.travel / (static_cast<double>(p.length) / rate_);
        } else {
            box.left0 = (width_ - p.size.width) / 2;
        }
        box.start = static_cast<double>(frame) / rate_;
        box.end = static_cast<double>(frame + p.length) / rate_;
        return box;
    }

    // The comment at the top-most free row at `frame`; with "overlap", over
    // the row that frees first when none is free.
    // With `probe`, only whether some row is free: nothing is placed.
    Attempt try_at(const Prepared& p, std::int64_t frame, bool probe = false) {
        if (frame != frame_) {
            frame_ = frame;
            forget_before(static_cast<double>(frame) / rate_);
            no_room_.clear();
        }
        Box box = box_of(p, frame);
        // Within one frame and with no title placed since, a box of the same
        // shape meets the same answer.
        const Shape shape{box.kind, box.velocity, box.width, box.height, box.em, p.length};
        std::optional<double> free_at;
        const auto known = std::find_if(no_room_.begin(), no_room_.end(),
                                        [&shape](const auto& entry) { return entry.first == shape; });
        if (known != no_room_.end()) {
            free_at = known->second;
        } else {
            const Search found = search(box);
            if (probe && found.top) return {PlacedTitle{}, {}};
            if (found.top || (overflow_ == Overflow::Overlap && found.least_busy)) {
                box.top = found.top ? *found.top : *found.least_busy;
                if (!found.top) {
                    // It follows whatever stood at that top: those ahead of
                    // it no longer decide when the row frees.
                    std::erase_if(occupants_, [&box](const Box& o) {
                        return o.same_way(box) && std::abs(o.top - box.top) < tolerance;
                    });
                }
                add(box);
                no_room_.clear();
                return {title_for(p, box, frame), {}};
            }
            free_at = found.free_at;
            if (no_room_.size() < max_shapes) no_room_.emplace_back(shape, free_at);
        }
        if (overflow_ != Overflow::Delay || !free_at) return {};
        return {{}, std::max(first_frame_at(*free_at, rate_), frame + 1)};
    }

    PlacedTitle title_for(const Prepared& p, const Box& box, std::int64_t frame) const {
        PlacedTitle title;
        title.start_frame = frame;
        title.duration_frames = p.length;
        title.font_size = p.comment.font_size;
        title.kind = p.comment.kind;
        title.width = p.size.width;
        title.height = p.size.height;
        title.tilt = (height_ / 2 - (box.top + box.height / 2)) / height_;
        if (box.scrolling()) {
            const double seconds = static_cast<double>(p.length) / rate_;
            const double entry = box.left0 + p.size.width / 2 - width_ / 2;
            title.pan_entry = entry / width_;
            title.pan_exit = (entry + box.velocity * seconds) / width_;
        }
        return title;
    }

    struct Search {
        std::optional<double> top;         // the first free row
        std::optional<double> free_at;     // the earliest time some row frees
        std::optional<double> least_busy;  // the row whose titles clear first
    };

    // The top-most free row (bottom titles: the bottom-most), found by
    // sweeping down from the band's top: at each place, the titles in the
    // rows it would take that it would meet push it below the lowest of
    // them (a row's room away), until nothing is in the way. With no free row
    // and a policy that needs it, the earliest time some row frees and that
    // row: each place where a box can start (the band's edge and the edges
    // of the titles it meets) is tried.
    Search search(Box& box) {
        double lowest = band_top_;
        double highest = band_bottom_ - box.height;
        if (!box.scrolling()) {
            lowest = 0;
            highest = height_ - box.height;
        }
        const bool upward = box.kind == TitleKind::Bottom;
        Search result;
        if (highest < lowest - 1e-9) return result;  // taller than the room it may use

        // Whether each title on screen would meet this one, worked out once
        // and only for the titles near a row tried.
        meets_.assign(occupants_.size(), unknown);
        const auto meets = [&](std::size_t i) {
            if (meets_[i] == unknown) {
                const Box& o = occupants_[i];
                meets_[i] = (!own_layer_ || o.scrolling() == box.scrolling()) && meet(o, box, room_) ? 1 : 0;
            }
            return meets_[i] == 1;
        };
        const double reach = room_.rows * std::max(largest_em_, box.em) + tolerance;  // the most room any pair keeps
        // The titles whose rows could come within a row's room of the box's.
        const auto near = [&]() {
            const auto by_top = [](const Box& o, double t) { return o.top < t; };
            const auto from =
                std::lower_bound(occupants_.begin(), occupants_.end(), box.top - tallest_ - reach, by_top);
            const auto to = std::lower_bound(from, occupants_.end(), box.bottom() + reach, by_top);
            return std::pair(static_cast<std::size_t>(from - occupants_.begin()),
                             static_cast<std::size_t>(to - occupants_.begin()));
        };

        for (double top = upward ? highest : lowest; top >= lowest - 1e-9 && top <= highest + 1e-9;) {
            box.top = std::clamp(top, lowest, highest);
            bool blocked = false;
            double next = top;
            const auto [from, to] = near();
            for (std::size_t i = from; i < to; ++i) {
                const Box& o = occupants_[i];
                if (!rows_overlap(o, box, room_) || !meets(i)) continue;
                blocked = true;
                const double s = room_.rows * std::max(o.em, box.em);
                next = upward ? std::min(next, o.top - s - box.height) : std::max(next, o.bottom() + s);
            }
            if (!blocked) {
                result.top = box.top;
                return result;
            }
            top = next;
        }
        if (overflow_ == Overflow::Drop) return result;

        candidates_.clear();
        candidates_.push_back(upward ? highest : lowest);
        for (std::size_t i = 0; i < occupants_.size(); ++i) {
            const Box& o = occupants_[i];
            if (!meets(i)) continue;
            const double s = room_.rows * std::max(o.em, box.em);
            candidates_.push_back(upward ? o.top - s - box.height : o.bottom() + s);
        }
        double best_clear = std::numeric_limits<double>::infinity();
        for (const double top : candidates_) {
            if (top < lowest - 1e-9 || top > highest + 1e-9) continue;
            box.top = std::clamp(top, lowest, highest);
            double clear = box.start;
            const auto [from, to] = near();
            for (std::size_t i = from; i < to; ++i) {
                const Box& o = occupants_[i];
                if (rows_overlap(o, box, room_) && meets(i)) clear = std::max(clear, clear_time(o, box, width_, room_));
            }
            // Of two rows that free at once, the upper one (bottom titles: the lower).
            if (clear < best_clear ||
                (clear == best_clear && (upward ? box.top > *result.least_busy : box.top < *result.least_busy))) {
                best_clear = clear;
                result.least_busy = box.top;
            }
        }
        if (best_clear < std::numeric_limits<double>::infinity()) result.free_at = best_clear;
        return result;
    }

    // Every title placed so far that is still on screen at `t` or comes later
    // becomes an occupant again, for comments placed from `t` on.
    void start_over(double t) {
        occupants_.clear();
        earliest_end_ = std::numeric_limits<double>::infinity();
        frame_ = std::numeric_limits<std::int64_t>::min();
        no_room_.clear();
        keep_boxes_ = false;
        for (const Box& box : kept_) {
            if (box.end > t) add(box);
        }
        kept_ = {};
    }

    // Adds a placed box, keeping the titles on screen ordered by top.
    void add(const Box& box) {
        if (keep_boxes_) kept_.push_back(box);
        const auto at = std::upper_bound(occupants_.begin(), occupants_.end(), box.top,
                                         [](double t, const Box& o) { return t < o.top; });
        occupants_.insert(at, box);
        tallest_ = std::max(tallest_, box.height);
        largest_em_ = std::max(largest_em_, box.em);
        earliest_end_ = std::min(earliest_end_, box.end);
    }

    // Titles gone by `t` can meet no later one: comments are placed in time order.
    void forget_before(double t) {
        if (t < earliest_end_) return;
        std::erase_if(occupants_, [t](const Box& o) { return o.end <= t; });
        earliest_end_ = std::numeric_limits<double>::infinity();
        for (const Box& o : occupants_) earliest_end_ = std::min(earliest_end_, o.end);
    }

    // What decides whether a box finds room at a frame, besides its top.
    struct Shape {
        TitleKind kind;
        double velocity;
        double width;
        double height;
        double em;
        std::int64_t length;
        auto operator<=>(const Shape&) const = default;
    };

    const LayoutOptions& options_;
    double rate_;
    std::int64_t last_frame_;
    Overflow overflow_;
    TextMetrics& metrics_;
    double width_;
    double height_;
    double band_top_;
    double band_bottom_;
    Room room_;
    bool own_layer_;  // fixed titles keep out of the way of fixed ones only
    double outline_ = 0;
    std::int64_t frame_ = std::numeric_limits<std::int64_t>::min();
    // The titles on screen, ordered by top, and bounds of their heights and ems.
    std::vector<Box> occupants_;
    // With late comments to come: every box placed, for start_over.
    bool keep_boxes_ = false;
    std::vector<Box> kept_;
    double tallest_ = 0;
    double largest_em_ = 0;
    double earliest_end_ = std::numeric_limits<double>::infinity();
    static constexpr signed char unknown = -1;
    std::vector<signed char> meets_;
    std::vector<double> candidates_;
    // Shapes that found no room at frame_, and when a row frees for them: a
    // few, so that a crowd of like comments at one frame costs one search.
    static constexpr std::size_t max_shapes = 16;
    std::vector<std::pair<Shape, std::optional<double>>> no_room_;
};

}  // namespace

std::int64_t first_frame_at(double seconds, double frame_rate) {
    const double frames = std::ceil(seconds * frame_rate - 1e-9);
    constexpr auto limit = static_cast<double>(latest_frame);
    if (frames >= limit) return latest_frame;
    if (frames <= -limit) return -latest_frame;
    return std::isnan(frames) ? 0 : static_cast<std::int64_t>(frames);
}

Scene place_in_lanes(std::vector<Comment> comments, const LayoutOptions& options, double frame_rate,
                     double duration_seconds, Overflow overflow, bool outline, TextMetrics& metrics,
                     const RunControl* control) {
    return Placer(options, frame_rate, duration_seconds, overflow, metrics).run(std::move(comments), outline, control);
}

namespace {

// Packs `titles` (in time order) onto tracks from `first`; returns the track after the last used.
std::uint64_t pack_from(std::span<PlacedTitle> titles, std::uint64_t first) {
    // Free tracks by number, busy ones by the frame they free.
    std::priority_queue<std::uint64_t, std::vector<std::uint64_t>, std::greater<>> free;
    using Busy = std::pair<std::int64_t, std::uint64_t>;
    std::priority_queue<Busy, std::vector<Busy>, std::greater<>> busy;
    std::uint64_t count = first;
    for (PlacedTitle& title : titles) {
        while (!busy.empty() && busy.top().first <= title.first_frame()) {
            free.push(busy.top().second);
            busy.pop();
        }
        if (free.empty()) free.push(count++);
        title.track = free.top();
        free.pop();
        busy.push({title.first_frame() + std::max<std::int64_t>(0, title.duration_frames), title.track});
    }
    return count;
}

}  // namespace

void pack_tracks(Scene& scene) {
    std::vector<PlacedTitle>& titles = scene.titles;
    // Each layer by time: scrolling titles first when fixed ones are above them.
    const bool layered = scene.fixed_above;
    std::stable_sort(titles.begin(), titles.end(), [layered](const PlacedTitle& a, const PlacedTitle& b) {
        if (layered && a.moves() != b.moves()) return a.moves();
        return a.first_frame() < b.first_frame();
    });
    const auto fixed =
        layered ? std::find_if(titles.begin(), titles.end(), [](const PlacedTitle& title) { return !title.moves(); })
                : titles.end();
    const auto split = static_cast<std::size_t>(fixed - titles.begin());
    const std::span<PlacedTitle> all(titles);
    const std::uint64_t scrolling_tracks = pack_from(all.first(split), 0);
    scene.track_count = pack_from(all.subspan(split), scrolling_tracks);
    std::stable_sort(titles.begin(), titles.end(),
                     [](const PlacedTitle& a, const PlacedTitle& b) { return a.track < b.track; });
}

}  // namespace ribbonfall::danmaku
