/*
 * Writes a one-title track by filling a template instead of building it each time. make_shape
 * builds a probe track with build_track from marker values, writes it at the stencil's depth, and
 * cuts the output at each marker's text into fixed pieces, each followed by a slot. shape_for
 * caches one shape for each combination of gap and duration sign. write copies those pieces to the
 * sink and puts the item's own values in the slots. The shape follows whatever build_track writes,
 * as long as each marker appears the expected number of times.
 */
#include "danmaku/track_stencil.hpp"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "danmaku/timeline.hpp"

namespace danmaku {

namespace {

// Marker values: none of their texts occurs anywhere else in a track.
constexpr std::uint64_t marker_index = 700000000006;  // written as index + 1
constexpr std::int64_t marker_start = 700000000011;
constexpr std::int64_t marker_duration = 700000000013;
constexpr double marker_offset = 0.700000000019;
constexpr std::uint32_t marker_font_size = 4000000017;
constexpr std::string_view marker_colour = "\x1c";
constexpr std::string_view marker_text = "\x1d";

struct Marker {
    std::string text;  // as it appears in the track's text
    TrackStencil::Slot slot;
};

std::string escaped(std::string_view s) {
    text_form::StringSink sink;
    text_form::write_escaped(s, sink);
    return sink.str();
}

}  // namespace

TrackStencil::TrackStencil(double frame_rate, bool outside_stroke_enabled, int depth)
    : frame_rate_(frame_rate), outside_stroke_enabled_(outside_stroke_enabled), depth_(depth) {}

TrackStencil::Shape TrackStencil::make_shape(bool has_gap, int duration_sign) const {
    DanmakuItem probe;
    probe.text = std::string(marker_text);
    probe.index = marker_index;
    // With a zero start the start marker must not appear, matching the expected count of zero
    // below.
    probe.start_frame = has_gap ? marker_start : 0;
    // A duration_sign of 0 gives a zero duration, so that shape contains no duration marker.
    probe.duration_frames = duration_sign * marker_duration;
    probe.vertical_offset = marker_offset;
    probe.font_size = marker_font_size;

    text_form::StringSink sink;
    // Written at depth_ so the indentation matches where the track sits in the whole document.
    text_form::write_value(build_track(probe, outside_stroke_enabled_, frame_rate_, marker_colour), sink, depth_);
    const std::string text = sink.str();

    // Longer markers first, so "-7…13" is taken whole before "7…13" could match inside it.
    std::vector<Marker> markers = {
        {text_form::format_int(-marker_duration), Slot::DurationFrames},
        {text_form::format_int(marker_duration), Slot::DurationFrames},
        {text_form::format_int(marker_start), Slot::StartFrame},
        {std::to_string(marker_index + 1), Slot::TrackNumber},
        {text_form::format_float(marker_offset), Slot::VerticalOffset},
        {std::to_string(marker_font_size), Slot::FontSize},
        {escaped(marker_colour), Slot::Colour},
        {escaped(marker_text), Slot::Text},
    };
    struct Hit {
        std::size_t at, length;
        Slot slot;
    };
    std::vector<Hit> hits;
    // taken marks bytes already claimed by an earlier, longer marker, so a shorter marker cannot
    // match inside it again.
    std::vector<bool> taken(text.size(), false);
    for (const auto& marker : markers) {
        // The search restarts one byte on, so overlapping occurrences are found; only the first
        // byte of each is checked against taken.
        for (auto at = text.find(marker.text); at != std::string::npos; at = text.find(marker.text, at + 1)) {
            if (taken[at]) continue;
            const auto first = taken.begin() + static_cast<std::ptrdiff_t>(at);
            std::fill(first, first + static_cast<std::ptrdiff_t>(marker.text.size()), true);
            hits.push_back({at, marker.text.size(), marker.slot});
        }
    }
    // Sorted by position so the pieces are cut in text order.
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.at < b.at; });

    // Each value appears a fixed number of times; anything else means a marker
    // collided with the track's own text.
    auto count = [&](Slot slot) {
        return std::count_if(hits.begin(), hits.end(), [&](auto& h) { return h.slot == slot; });
    };
    // A shape with a gap and a positive duration expects one track number, one start, two
    // durations, two offsets, one size, one colour and one text.
    const bool shape_ok = count(Slot::TrackNumber) == 1 && count(Slot::StartFrame) == (has_gap ? 1 : 0) &&
                          count(Slot::DurationFrames) == (duration_sign == 0 ? 0 : 2) &&
                          count(Slot::VerticalOffset) == 2 && count(Slot::FontSize) == 1 && count(Slot::Colour) == 1 &&
                          count(Slot::Text) == 1;
    if (!shape_ok) throw std::logic_error("track stencil markers are ambiguous");

    Shape shape;
    std::size_t from = 0;
    for (const auto& hit : hits) {
        // Each piece is the text between the previous marker and this one, followed by this
        // marker's slot; the final piece has no slot.
        shape.push_back({text.substr(from, hit.at - from), hit.slot});
        from = hit.at + hit.length;
    }
    shape.push_back({text.substr(from), std::nullopt});
    return shape;
}

const TrackStencil::Shape& TrackStencil::shape_for(const DanmakuItem& item) {
    const bool has_gap = item.start_frame > 0;
    const int sign = item.duration_frames > 0 ? 1 : item.duration_frames < 0 ? -1 : 0;
    // Index is 3 when there is a gap, plus sign + 1. A start of 10 with duration -4 uses
    // shapes_[3], and a start of 0 with duration 5 uses shapes_[2]. Each shape is built on first
    // use.
    auto& shape = shapes_[(has_gap ? 3u : 0u) + static_cast<std::size_t>(sign + 1)];
    if (!shape) shape = make_shape(has_gap, sign);
    return *shape;
}

void TrackStencil::write(const DanmakuItem& item, std::string_view colour, text_form::Sink& out) {
    char number[32];
    auto put_number = [&](auto value) {
        auto [end, ec] = std::to_chars(number, number + sizeof number, value);
        out.write({number, static_cast<std::size_t>(end - number)});
    };
    for (const auto& piece : shape_for(item)) {
        out.write(piece.text);
        if (!piece.slot) continue;
        switch (*piece.slot) {
        // Written as index + 1, matching how the marker index appears in the probe track.
        case Slot::TrackNumber: put_number(item.index + 1); break;
        case Slot::StartFrame: put_number(item.start_frame); break;
        case Slot::DurationFrames: put_number(item.duration_frames); break;
        case Slot::VerticalOffset: out.write({number, text_form::float_chars(item.vertical_offset, number)}); break;
        case Slot::FontSize: put_number(item.font_size); break;
        // Escaping works character by character, so a value escaped alone reads
        // exactly as it does escaped inside the whole Title HTML.
        case Slot::Colour: text_form::write_escaped(colour, out); break;
        case Slot::Text: text_form::write_escaped(item.text, out); break;
        }
    }
}

}  // namespace danmaku
