// MLT XML: a transparent colour producer per title carrying a qtext filter
// (the rich text filter Shotcut uses), one playlist per track with blanks up
// to each title, and a tractor that composites every track over the ones
// below it.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <span>
#include <string>

#include "danmaku/targets.hpp"

namespace ribbonfall::danmaku {

namespace {

using text_form::Sink;

// Decimal places for geometry and outline values.
constexpr int decimals = 2;

// A box wide and high enough for the text, centred on the title's centre:
// qtext centres the text in it. The measured width when the layout measured
// it, else a full em per character.
struct Box {
    double width = 0;
    double height = 0;
};
Box text_box(const PlacedTitle& title, double em) {
    // Characters are counted by skipping UTF-8 continuation bytes (10xxxxxx). For "ab\ncd" with em
    // 20 and width 0: 5 characters, newline included, and 2 lines, giving a box 140 wide and 80
    // high.
    std::size_t characters = 0, lines = 1;
    for (const char c : title.text) {
        if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) ++characters;
        if (c == '\n') ++lines;
    }
    // The measured width is used only when it exceeds the per-character estimate.
    const double width = std::max(title.width, static_cast<double>(characters) * em);
    return {std::ceil(width + 2 * em), std::ceil(2 * em * static_cast<double>(lines))};
}

void write_property(std::string_view name, std::string_view value, Sink& out) {
    out.write("      <property name=\"");
    out.write(name);
    out.write("\">");
    text_form::write_xml_escaped(value, out);
    out.write("</property>\n");
}

void write_id(char kind, std::size_t i, Sink& out) {
    // Producers get 't' ids and playlists 'p' ids, so title 12 is "t12".
    out.put(kind);
    text_form::write_int(static_cast<std::int64_t>(i), out);
}

// "x y w h" of the box centred on the title's centre at a frame.
void write_rect(const PlacedTitle& title, double frame, const Box& box, const Scene& scene, Sink& out) {
    // The box's corner is the centre minus half its size, so qtext's centring lands the text on
    // the centre.
    const PixelPoint centre = title_centre_at(title, frame, scene);
    text_form::write_decimal(centre.x - box.width / 2, decimals, out);
    out.put(' ');
    text_form::write_decimal(centre.y - box.height / 2, decimals, out);
    out.put(' ');
    text_form::write_decimal(box.width, decimals, out);
    out.put(' ');
    text_form::write_decimal(box.height, decimals, out);
}

// "#aarrggbb" from "#rrggbb", opaque; white for anything else.
void write_opaque_colour(std::string_view colour, Sink& out) {
    // "#1a2b3c" becomes "#ff1a2b3c"; "red" or "#12345" becomes "#ffffffff".
    bool valid = colour.size() == 7 && colour[0] == '#';
    for (std::size_t i = 1; valid && i < 7; ++i) valid = std::isxdigit(static_cast<unsigned char>(colour[i])) != 0;
    out.write("#ff");
    out.write(valid ? colour.substr(1) : std::string_view("ffffff"));
}

void write_title_producer(std::size_t i, const PlacedTitle& title, const FrameSpan& span, const Scene& scene,
                          const TargetSettings& settings, Sink& out) {
    // Point size times pixels per point, rounded and at least 1 pixel: 25 points at 1.5 gives 38.
    const double em = std::max(1.0, std::round(title.font_size * settings.pixels_per_point));
    const Box box = text_box(title, em);
    out.write("  <producer id=\"");
    write_id('t', i, out);
    out.write("\" in=\"0\" out=\"");
    // out is the last frame, inclusive, hence length minus one.
    text_form::write_int(span.length() - 1, out);
    out.write("\">\n");
    out.write("    <property name=\"length\">");
    text_form::write_int(span.length(), out);
    out.write(
        "</property>\n    <property name=\"mlt_service\">color</property>\n"
        "    <property name=\"resource\">#00000000</property>\n    <filter>\n");
    write_property("mlt_service", "qtext", out);
    write_property("argument", title.text, out);
    write_property("family", scene.font_family, out);
    out.write("      <property name=\"size\">");
    text_form::write_decimal(em, 0, out);
    out.write("</property>\n      <property name=\"weight\">400</property>\n");
    out.write("      <property name=\"fgcolour\">");
    write_opaque_colour(title.colour, out);
    out.write(
        "</property>\n      <property name=\"bgcolour\">#00000000</property>\n"
        "      <property name=\"olcolour\">#ff000000</property>\n      <property name=\"outline\">");
    text_form::write_decimal(2 * outline_outside_pixels(scene), decimals, out);
    out.write(
        "</property>\n      <property name=\"halign\">center</property>\n"
        "      <property name=\"valign\">middle</property>\n      <property name=\"geometry\">0=");
    // Key frames on the first and the last frame: linear in between.
    write_rect(title, static_cast<double>(span.first), box, scene, out);
    // A title that does not move, or spans a single frame, gets only the key at 0. The second key
    // is placed relative to the producer's own frame 0, while its position comes from the absolute
    // frame span.end - 1.
    if (title.moves() && span.length() > 1) {
        out.put(';');
        text_form::write_int(span.length() - 1, out);
        out.put('=');
        write_rect(title, static_cast<double>(span.end - 1), box, scene, out);
    }
    out.write("</property>\n    </filter>\n  </producer>\n");
}

// The frame's profile, and a transparent background as long as the timeline.
void write_profile(const Scene& scene, FrameRate rate, std::int64_t length, Sink& out) {
    // The display aspect is reduced by the gcd: 1920x1080 has gcd 120, giving 16:9. The max with 1
    // guards a zero gcd when both sides are 0.
    const std::int64_t divisor = std::gcd(scene.frame_width, scene.frame_height);
    out.write(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<mlt LC_NUMERIC=\"C\" version=\"7.0.0\" "
        "title=\"Danmaku\" producer=\"main\">\n  <profile description=\"Ribbonfall\" width=\"");
    text_form::write_int(scene.frame_width, out);
    out.write("\" height=\"");
    text_form::write_int(scene.frame_height, out);
    out.write("\" progressive=\"1\" sample_aspect_num=\"1\" sample_aspect_den=\"1\" display_aspect_num=\"");
    text_form::write_int(scene.frame_width / std::max<std::int64_t>(divisor, 1), out);
    out.write("\" display_aspect_den=\"");
    text_form::write_int(scene.frame_height / std::max<std::int64_t>(divisor, 1), out);
    out.write("\" frame_rate_num=\"");
    text_form::write_int(rate.num, out);
    out.write("\" frame_rate_den=\"");
    text_form::write_int(rate.den, out);
    out.write("\" colorspace=\"709\"/>\n  <producer id=\"background\" in=\"0\" out=\"");
    text_form::write_int(length - 1, out);
    out.write("\">\n    <property name=\"length\">");
    text_form::write_int(length, out);
    out.write(
        "</property>\n    <property name=\"mlt_service\">color</property>\n"
        "    <property name=\"resource\">#00000000</property>\n  </producer>\n"
        "  <playlist id=\"background_track\">\n    <entry producer=\"background\" in=\"0\" out=\"");
    text_form::write_int(length - 1, out);
    out.write("\"/>\n  </playlist>\n");
}

// One track's playlist: its titles [begin, end) with blanks between them.
void write_playlist(std::span<const PlacedTitle> titles, std::size_t begin, std::size_t end, std::size_t track,
                    Sink& out) {
    out.write("  <playlist id=\"");
    write_id('p', track, out);
    out.write("\">\n");
    // at is the playlist's running end; each blank fills the gap up to the next title's first
    // frame.
    std::int64_t at = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const FrameSpan span = shown_frames(titles[i]);
        // Empty spans are skipped here as in write_mlt, which writes no producer for them.
        if (span.empty()) continue;
        if (span.first > at) {
            out.write("    <blank length=\"");
            text_form::write_int(span.first - at, out);
            out.write("\"/>\n");
        }
        out.write("    <entry producer=\"");
        write_id('t', i, out);
        out.write("\" in=\"0\" out=\"");
        text_form::write_int(span.length() - 1, out);
        out.write("\"/>\n");
        // max keeps at from moving back when a title ends before an earlier one.
        at = std::max(at, span.end);
    }
    out.write("  </playlist>\n");
}

// The tracks stacked over the background, each blended over everything below it.
bool write_tractor(std::size_t tracks, std::int64_t length, Sink& out, RunControl* control) {
    out.write("  <tractor id=\"main\" in=\"0\" out=\"");
    text_form::write_int(length - 1, out);
    // The background is track 0, and the playlists follow as tracks 1 to tracks.
    out.write("\">\n    <multitrack>\n      <track producer=\"background_track\"/>\n");
    for (std::size_t k = 0; k < tracks; ++k) {
        // A false from keep_writing stops with false, leaving the output unfinished.
        if (!keep_writing(control, k, tracks)) return false;
        out.write("      <track producer=\"");
        write_id('p', k, out);
        out.write("\"/>\n");
    }
    out.write("    </multitrack>\n");
    // Each track over everything below it, the lowest first.
    for (std::size_t k = 1; k <= tracks; ++k) {
        if (!keep_writing(control, k, tracks)) return false;
        out.write(
            "    <transition>\n      <property name=\"mlt_service\">qtblend</property>\n"
            "      <property name=\"a_track\">0</property>\n      <property name=\"b_track\">");
        text_form::write_int(static_cast<std::int64_t>(k), out);
        out.write("</property>\n    </transition>\n");
    }
    out.write("  </tractor>\n</mlt>\n");
    return true;
}

}  // namespace

bool write_mlt(const Scene& scene, const TargetSettings& settings, Sink& out, RunControl* control) {
    const FrameRate rate = exact_frame_rate(scene.frame_rate);
    // A non-positive rate numerator writes nothing and still reports success.
    if (rate.num <= 0) return true;
    const std::int64_t length = sequence_frames(scene, settings);
    write_profile(scene, rate, length, out);

    // Each track: its titles' producers, then its playlist.
    const std::span<const PlacedTitle> titles(scene.titles);
    std::size_t tracks = 0;
    // Each run of consecutive titles with the same track becomes one playlist, so a track's titles
    // must be contiguous: a track split in two runs gets two playlists. Playlists are numbered by
    // run, not by the track value.
    for (std::size_t begin = 0; begin < titles.size();) {
        std::size_t end = begin + 1;
        while (end < titles.size() && titles[end].track == titles[begin].track) ++end;
        for (std::size_t i = begin; i < end; ++i) {
            if (!keep_writing(control, i, titles.size())) return false;
            const FrameSpan span = shown_frames(titles[i]);
            // The producer id uses the title's index, as write_playlist's entries do.
            if (!span.empty()) write_title_producer(i, titles[i], span, scene, settings, out);
        }
        write_playlist(titles, begin, end, tracks, out);
        ++tracks;
        begin = end;
    }
    return write_tractor(tracks, length, out, control);
}

}  // namespace ribbonfall::danmaku
