// ASS (v4.00+) subtitles: one Dialogue line per title, positioned with
// override tags in the script's own pixels (PlayRes = the frame).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "danmaku/targets.hpp"

namespace ribbonfall::danmaku {

namespace {

using text_form::Sink;

// Frame times multiply frame numbers by rate terms: room for both.
__extension__ typedef __int128 wide_int;

// Noto Sans CJK's ascent plus descent per em (1.160 + 0.288): the stand-in
// family, used when the font was not measured.
constexpr double stand_in_line_height_em = 1.448;

// ASS sizes a font by its line height (ascent + descent), not its em: a title
// of `em_pixels` needs the size that gives that em.
double ass_font_size(double em_pixels, double line_height_em) {
    return em_pixels * (line_height_em > 0 ? line_height_em : stand_in_line_height_em);
}

// The centisecond at which frame `frame` begins to show: after the previous
// frame's time and at or before its own, halfway between them where the
// centiseconds allow, so that a renderer's rounding of frame times keeps the
// frame on the right side. Exact up to 100 frames per second.
std::int64_t centiseconds_for_frame(std::int64_t frame, const FrameRate& rate) {
    if (frame <= 0) return 0;
    // Times in units of 1/(2·num) centiseconds: frame f is at 200·f·den.
    const wide_int unit = 2 * static_cast<wide_int>(rate.num);
    const wide_int at = static_cast<wide_int>(200) * frame * rate.den;
    const wide_int middle = at - 100 * static_cast<wide_int>(rate.den);
    wide_int cs = (middle + unit - 1) / unit;  // ceil: middle is positive
    if (cs * unit > at) cs = at / unit;
    return static_cast<std::int64_t>(cs);
}

void write_time(std::int64_t cs, Sink& out) {
    text_form::write_int(cs / 360000, out);
    const auto two = [&out](std::int64_t value, char before) {
        const char digits[3] = {before, static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
        out.write({digits, 3});
    };
    two(cs / 6000 % 60, ':');
    two(cs / 100 % 60, ':');
    two(cs % 100, '.');
}

// "&HBBGGRR&" from "#rrggbb"; white for anything else.
void write_colour(std::string_view colour, Sink& out) {
    auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    bool valid = colour.size() == 7 && colour[0] == '#';
    for (std::size_t i = 1; valid && i < 7; ++i) valid = hex(colour[i]);
    const char rgb[6] = {'F', 'F', 'F', 'F', 'F', 'F'};
    const char* c = valid ? colour.data() + 1 : rgb;
    auto upper = [](char d) { return d >= 'a' && d <= 'f' ? static_cast<char>(d - 'a' + 'A') : d; };
    const char bgr[] = {'&', 'H', upper(c[4]), upper(c[5]), upper(c[2]), upper(c[3]), upper(c[0]), upper(c[1]), '&'};
    out.write({bgr, sizeof bgr});
}

constexpr std::string_view word_joiner = "\u2060";

// The comment as the Text field shows it literally: braces escaped so no text
// opens an override block, a backslash that would start \N, \n or \h kept
// apart from its letter by an invisible word joiner, line breaks as \N, other
// control characters left out (a Dialogue line ends at a line break).
void write_ass_text(std::string_view text, Sink& out) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        std::string_view replacement;
        switch (c) {
        case '{': replacement = "\\{"; break;
        case '}': replacement = "\\}"; break;
        case '\n': replacement = "\\N"; break;
        case '\\': {
            // The next character kept: left-out control characters would join the two.
            std::size_t after = i + 1;
            while (after < text.size() && static_cast<unsigned char>(text[after]) < 0x20 && text[after] != '\n' &&
                   text[after] != '\t') {
                ++after;
            }
            const char next = after < text.size() ? text[after] : '\0';
            if (next != 'N' && next != 'n' && next != 'h') continue;
            out.write(text.substr(run, i + 1 - run));
            out.write(word_joiner);
            run = i + 1;
            continue;
        }
        default:
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') continue;
            replacement = "";
        }
        out.write(text.substr(run, i - run));
        out.write(replacement);
        run = i + 1;
    }
    out.write(text.substr(run));
}

// The lines the Text field shows: one more than its line feeds, each written as \N.
std::size_t line_count(std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

// Style fields are separated by commas.
std::string style_font_name(std::string_view family) {
    std::string name;
    for (const char c : family) {
        if (c != ',' && static_cast<unsigned char>(c) >= 0x20) name += c;
    }
    return name;
}

constexpr int position_decimals = 2;

// SSA's encoding of embedded files: 6 bits a character, offset into printable ASCII.
constexpr int encoding_offset = 33;
constexpr std::size_t encoded_line_length = 80;

}  // namespace

void write_ass_font(const EmbeddedFont& font, Sink& out) {
    std::string file;
    for (const char c : font.family) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) file += c;
    }
    out.write("fontname: ");
    out.write(file.empty() ? "font" : file);
    out.write("_0.ttf\n");
    const std::string_view bytes = font.bytes;
    char line[encoded_line_length];
    std::size_t used = 0;
    const auto put = [&](std::uint32_t six_bits) {
        line[used++] = static_cast<char>(six_bits + encoding_offset);
        if (used == encoded_line_length) {
            out.write({line, used});
            out.put('\n');
            used = 0;
        }
    };
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            group = (group << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        }
        // n bytes give n + 1 characters.
        for (std::size_t k = 0; k <= n; ++k) put((group >> (18 - 6 * k)) & 0x3F);
    }
    if (used > 0) {
        out.write({line, used});
        out.put('\n');
    }
}

bool write_ass(const Scene& scene, const TargetSettings& settings, Sink& out, RunControl* control) {
    const FrameRate rate = exact_frame_rate(scene.frame_rate);
    if (rate.num <= 0) return true;
    out.write("[Script Info]\n; Danmaku written by Ribbonfall\nScriptType: v4.00+\nPlayResX: ");
    text_form::write_int(scene.frame_width, out);
    out.write("\nPlayResY: ");
    text_form::write_int(scene.frame_height, out);
    out.write("\nWrapStyle: 2\nScaledBorderAndShadow: yes\nYCbCr Matrix: None\n\n[V4+ Styles]\n");
    out.write(
        "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, "
        "Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, "
        "MarginR, MarginV, Encoding\n");
    out.write("Style: Danmaku,");
    out.write(style_font_name(settings.embedded_font ? settings.embedded_font->family : scene.font_family));
    out.write(",");
    text_form::write_decimal(ass_font_size(50 * settings.pixels_per_point, settings.line_height_em), position_decimals,
                             out);
    out.write(",&H00FFFFFF,&H00FFFFFF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,");
    text_form::write_decimal(outline_outside_pixels(scene), position_decimals, out);
    out.write(",0,5,0,0,0,1\n\n");
    if (settings.embedded_font) {
        // Before the events, as subtitle editors write it: a reader decodes the font when its section ends.
        out.write("[Fonts]\n");
        write_ass_font(*settings.embedded_font, out);
        out.put('\n');
    }
    out.write("[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n");

    const double seconds_per_frame = static_cast<double>(rate.den) / static_cast<double>(rate.num);
    for (std::size_t i = 0; i < scene.titles.size(); ++i) {
        if (!keep_writing(control, i, scene.titles.size())) return false;
        const PlacedTitle& title = scene.titles[i];
        const FrameSpan span = shown_frames(title);
        if (span.empty()) continue;
        const std::int64_t start_cs = centiseconds_for_frame(span.first, rate);
        const std::int64_t end_cs = centiseconds_for_frame(span.end, rate);
        if (end_cs <= start_cs) continue;  // shorter than a centisecond: no line can show it
        const double size = ass_font_size(title.font_size * settings.pixels_per_point, settings.line_height_em);
        out.write("Dialogue: ");
        text_form::write_int(static_cast<std::int64_t>(std::min<std::uint64_t>(title.track, INT32_MAX)), out);
        out.put(',');
        write_time(start_cs, out);
        out.put(',');
        write_time(end_cs, out);
        out.write(",Danmaku,,0,0,0,,{");
        if (title.moves()) {
            // The positions at the line's own start and end, so that the
            // renderer's straight move between them passes each frame's.
            const PixelPoint from =
                title_centre_at(title, static_cast<double>(start_cs) / 100.0 / seconds_per_frame, scene);
            const PixelPoint to =
                title_centre_at(title, static_cast<double>(end_cs) / 100.0 / seconds_per_frame, scene);
            out.write("\\an5\\move(");
            text_form::write_decimal(from.x, position_decimals, out);
            out.put(',');
            text_form::write_decimal(from.y, position_decimals, out);
            out.put(',');
            text_form::write_decimal(to.x, position_decimals, out);
            out.put(',');
            text_form::write_decimal(to.y, position_decimals, out);
            out.put(')');
        } else {
            // A fixed title hangs from its top or stands on its bottom, as
            // players place top and bottom comments; each line is `size`
            // high, and the lines' block is centred where the video centres it.
            const PixelPoint at = title_centre_at(title, static_cast<double>(span.first), scene);
            const bool top = title.kind == TitleKind::Top;
            const double half_block = static_cast<double>(line_count(title.text)) * size / 2;
            out.write(top ? "\\an8\\pos(" : "\\an2\\pos(");
            text_form::write_decimal(at.x, position_decimals, out);
            out.put(',');
            text_form::write_decimal(top ? at.y - half_block : at.y + half_block, position_decimals, out);
            out.put(')');
        }
        out.write("\\fs");
        text_form::write_decimal(size, position_decimals, out);
        out.write("\\c");
        write_colour(title.colour, out);
        out.put('}');
        write_ass_text(title.text, out);
        out.put('\n');
    }
    out.flush();
    return true;
}

}  // namespace ribbonfall::danmaku
