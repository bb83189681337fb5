#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <queue>

#include "danmaku/layout.hpp"

namespace danmaku {

namespace {

// A title on screen, in pixels with the origin at the frame's top-left corner:
// its left edge moves linearly from `left0` at `start` with `velocity`
// (pixels per second, negative to the left) until `end`.
struct Box {
    double start = 0;
    double end = 0;
    double left0 = 0;
    double velocity = 0;
    double width = 0;
    double top = 0;
    double height = 0;
    double em = 0;
    bool scrolling = true;

    double left(double t) const { return left0 + velocity * (t - start); }
    double bottom() const { return top + height; }
};

bool rows_overlap(const Box& a, const Box& b) { return a.top < b.bottom() && b.top < a.bottom(); }

// Whether two boxes, were they in the same rows, would ever come closer than
// the larger em horizontally while both are on screen.
bool meet(const Box& a, const Box& b) {
    const double from = std::max(a.start, b.start);
    const double to = std::min(a.end, b.end);
    if (from >= to) return false;
    // The offset of b's left edge from a's is linear in time, so over the
    // shared time it covers the range between its values at the two ends; the
    // boxes come too close exactly when that range reaches into the offsets
    // that leave less than the gap on either side.
    const double gap = std::max(a.em, b.em);
    const double at_from = b.left(from) - a.left(from);
    const double at_to = b.left(to) - a.left(to);
    constexpr double tolerance = 1e-6;
    return std::max(at_from, at_to) > -(b.width + gap) + tolerance &&
           std::min(at_from, at_to) < a.width + gap - tolerance;
}

// The earliest start, no earlier than `t`, at which `next` (placed in the same
// rows as `o`) no longer meets `o`: for two scrolling titles the later one
// must wait until the first has fully entered with a gap and, if it is faster,
// until it cannot catch the first before that one leaves; otherwise until `o`
// is gone.
double clear_time(const Box& o, const Box& next, double frame_width) {
    if (o.scrolling && next.scrolling && (o.velocity < 0) == (next.velocity < 0) && o.velocity != 0) {
        const double gap = std::max(o.em, next.em);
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
          band_bottom_(options.area_bottom * options.frame_height) {}

    Scene run(std::vector<Comment> comments, bool outline, const RunControl* control) {
        Scene scene;
        scene.frame_rate = rate_;
        scene.frame_width = options_.frame_width;
        scene.frame_height = options_.frame_height;
        scene.outline = outline;
        scene.font_family = options_.font;

        // Measure and time every comment first, then place them in the order
        // of the frames they want to start on. Comments that wait keep their
        // order: a comment never starts before the one ahead of it, which
        // keeps the work per comment small however full the frame is.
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
        std::stable_sort(order.begin(), order.end(),
                         [&prepared](std::size_t a, std::size_t b) { return prepared[a].start < prepared[b].start; });

        std::int64_t queue_front = 0;  // where the last waiting comment started
        for (const std::size_t index : order) {
            if (RunControl::stopped_at(control, index)) return scene;
            Prepared& p = prepared[index];
            const std::int64_t wanted = p.start;
            if (overflow_ == Overflow::Delay) p.start = std::max(p.start, queue_front);
            std::optional<PlacedTitle> title = place(p);
            if (!title) {
                scene.counts.dropped += 1;
                continue;
            }
            scene.counts.placed += 1;
            if (title->start_frame > wanted) {
                scene.counts.delayed += 1;
                queue_front = title->start_frame;
            }
            title->track = scene.titles.size();
            title->text = std::move(p.comment.text);
            title->colour = std::move(p.comment.colour);
            scene.titles.push_back(std::move(*title));
        }
        scene.track_count = scene.titles.size();
        return scene;
    }

private:
    // A comment measured and timed: its box's size, its length in frames and
    // the pixels it travels.
    struct Prepared {
        Comment comment;
        double em = 0;
        TextBox size;
        std::int64_t start = 0;  // the frame it wants to start on
        std::int64_t length = 0;
        double travel = 0;
    };

    std::optional<Prepared> prepare(Comment comment) {
        Prepared p;
        p.em = comment.font_size * options_.pixels_per_point();
        p.size = metrics_.measure(comment.text, p.em);
        p.start = first_frame_at(comment.time, rate_);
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
            if (overflow_ == Overflow::Drop || comment.keep_time) return std::nullopt;
            p.start = std::max<std::int64_t>(0, last_frame_ - p.length);
            if (p.start + p.length > last_frame_) return std::nullopt;
        }
        p.comment = std::move(comment);
        return p;
    }

    // The title at the first free row at its start, or, when waiting is
    // allowed, at the first frame some row frees; nullopt when it must be
    // dropped.
    std::optional<PlacedTitle> place(Prepared& p) {
        const bool scrolling = p.comment.kind == TitleKind::Scrolling;
        const double seconds = static_cast<double>(p.length) / rate_;
        Box box;
        box.width = p.size.width;
        box.height = p.size.height;
        box.em = p.em;
        box.scrolling = scrolling;
        if (scrolling) {
            box.left0 = p.comment.reverse ? -p.size.width : width_;
            box.velocity = (p.comment.reverse ? 1.0 : -1.0) * p.travel / seconds;
        } else {
            box.left0 = (width_ - p.size.width) / 2;
        }

        for (;;) {
            if (p.start + p.length > last_frame_) return std::nullopt;
            box.start = static_cast<double>(p.start) / rate_;
            box.end = static_cast<double>(p.start + p.length) / rate_;
            forget_before(box.start);
            const Search found = search(box, p.comment.kind);
            if (found.top) {
                box.top = *found.top;
                break;
            }
            if (overflow_ == Overflow::Overlap && found.least_busy) {
                box.top = *found.least_busy;
                break;
            }
            if (overflow_ != Overflow::Delay || !found.free_at) return std::nullopt;
            const auto frame = static_cast<std::int64_t>(std::ceil(*found.free_at * rate_ - 1e-9));
            p.start = std::max(frame, p.start + 1);
        }
        occupants_.push_back(box);

        PlacedTitle title;
        title.start_frame = p.start;
        title.duration_frames = p.length;
        title.font_size = p.comment.font_size;
        title.kind = p.comment.kind;
        title.width = p.size.width;
        title.height = p.size.height;
        title.tilt = (height_ / 2 - (box.top + p.size.height / 2)) / height_;
        if (scrolling) {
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

    // Tries each row where a box can start: the band's edge and the edges of
    // the titles on screen, from the band's top down (bottom titles: from the
    // frame's bottom up).
    Search search(Box& box, TitleKind kind) {
        double lowest = band_top_;
        double highest = band_bottom_ - box.height;
        if (kind == TitleKind::Top) {
            lowest = 0;
            highest = height_ - box.height;
        } else if (kind == TitleKind::Bottom) {
            lowest = 0;
            highest = height_ - box.height;
        }
        Search result;
        if (highest < lowest - 1e-9) return result;  // taller than the room it may use

        // Only titles that would meet this one in the same rows matter; the
        // rows between them are free.
        blocking_.clear();
        for (const Box& o : occupants_) {
            if (meet(o, box)) blocking_.push_back(&o);
        }
        candidates_.clear();
        candidates_.push_back(kind == TitleKind::Bottom ? highest : lowest);
        for (const Box* o : blocking_) {
            candidates_.push_back(kind == TitleKind::Bottom ? o->top - box.height : o->bottom());
        }
        if (kind == TitleKind::Bottom) {
            std::sort(candidates_.begin(), candidates_.end(), std::greater<>());
        } else {
            std::sort(candidates_.begin(), candidates_.end());
        }

        double best_clear = std::numeric_limits<double>::infinity();
        for (double top : candidates_) {
            if (top < lowest - 1e-9 || top > highest + 1e-9) continue;
            box.top = std::clamp(top, lowest, highest);
            double clear = box.start;
            bool free = true;
            for (const Box* o : blocking_) {
                if (!rows_overlap(*o, box)) continue;
                free = false;
                if (overflow_ == Overflow::Drop) break;
                clear = std::max(clear, clear_time(*o, box, width_));
            }
            if (free) {
                result.top = box.top;
                return result;
            }
            if (overflow_ != Overflow::Drop && clear < best_clear) {
                best_clear = clear;
                result.least_busy = box.top;
            }
        }
        if (best_clear < std::numeric_limits<double>::infinity()) result.free_at = best_clear;
        return result;
    }

    // Titles gone by `t` can meet no later one: comments are placed in time order.
    void forget_before(double t) {
        std::erase_if(occupants_, [t](const Box& o) { return o.end <= t; });
    }

    const LayoutOptions& options_;
    double rate_;
    std::int64_t last_frame_;
    Overflow overflow_;
    TextMetrics& metrics_;
    double width_;
    double height_;
    double band_top_;
    double band_bottom_;
    std::vector<Box> occupants_;
    std::vector<const Box*> blocking_;
    std::vector<double> candidates_;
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

void pack_tracks(Scene& scene) {
    std::vector<PlacedTitle>& titles = scene.titles;
    std::stable_sort(titles.begin(), titles.end(),
                     [](const PlacedTitle& a, const PlacedTitle& b) { return a.first_frame() < b.first_frame(); });
    // Free tracks by number, busy ones by the frame they free.
    std::priority_queue<std::uint64_t, std::vector<std::uint64_t>, std::greater<>> free;
    using Busy = std::pair<std::int64_t, std::uint64_t>;
    std::priority_queue<Busy, std::vector<Busy>, std::greater<>> busy;
    std::uint64_t count = 0;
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
    std::stable_sort(titles.begin(), titles.end(),
                     [](const PlacedTitle& a, const PlacedTitle& b) { return a.track < b.track; });
    scene.track_count = count;
}

}  // namespace danmaku
