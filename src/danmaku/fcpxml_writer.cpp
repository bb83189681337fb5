// FCPXML 1.10: one frame format, the Basic Title effect, and a sequence whose
// spine holds one gap as long as the timeline; every title is a connected
// clip of the gap on the lane of its track, moved by Position key frames.

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "danmaku/targets.hpp"

namespace ribbonfall::danmaku {

namespace {

using text_form::Sink;

// Frame times multiply frame numbers by rate terms: room for both.
__extension__ typedef __int128 wide_int;

constexpr std::string_view basic_title_uid =
    ".../Titles.localized/Bumper:Opener.localized/Basic Title.localized/Basic Title.moti";
constexpr std::string_view position_key = "9999/999166631/999166633/1/100/101";

// A time of whole frames as rational seconds, reduced: "3601/25s", "0s", "2s".
void write_frames_time(std::int64_t frames, const FrameRate& rate, Sink& out) {
    wide_int num = static_cast<wide_int>(frames) * rate.den;
    wide_int den = rate.num;
    wide_int a = num < 0 ? -num : num, b = den;
    while (b != 0) a = std::exchange(b, a % b);
    if (a > 1) {
        num /= a;
        den /= a;
    }
    char digits[48];
    std::size_t n = 0;
    bool negative = num < 0;
    for (wide_int v = negative ? -num : num; n == 0 || v > 0; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
    if (negative) out.put('-');
    while (n > 0) out.put(digits[--n]);
    if (den != 1) {
        out.put('/');
        text_form::write_int(static_cast<std::int64_t>(den), out);
    }
    out.put('s');
}

// Where a point of the frame lies in the Basic Title's own space: pixels of
// the project's frame, from its centre, y up. Public FCPXML exporters and the
// FCPXML reference's description of Position agree on this; one report of a
// factor of two on Final Cut 12.3 could not be checked here, so this is the
// one place to change should it hold.
PixelPoint fcpxml_position(const PixelPoint& frame_point, const Scene& scene) {
    return {frame_point.x - scene.frame_width / 2.0, scene.frame_height / 2.0 - frame_point.y};
}

// The text style's fontSize for a title whose em is `em_pixels` high in the
// frame: the Basic Title sizes text in the project's pixels (its default 63
// fills the same share of a 1080-line frame as 63-pixel text), so the em in
// frame pixels is written unchanged. Kept beside fcpxml_position for the same reason.
double fcpxml_font_size(double em_pixels) { return em_pixels; }

constexpr int decimals = 3;

// At most `bytes` bytes of a UTF-8 text, ending on a character boundary.
std::string_view utf8_prefix(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xc0) == 0x80) --bytes;
    return text.substr(0, bytes);
}

// Clip names are for the editor's lists: the start of the comment will do.
constexpr std::size_t name_bytes = 64;

void write_point(const PixelPoint& p, Sink& out) {
    text_form::write_decimal(p.x, decimals, out);
    out.put(' ');
    text_form::write_decimal(p.y, decimals, out);
}

// "r g b 1" from "#rrggbb", each from 0 to 1; white for anything else.
void write_colour(std::string_view colour, Sink& out) {
    unsigned rgb[3] = {255, 255, 255};
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (colour.size() == 7 && colour[0] == '#') {
        unsigned parsed[3];
        bool valid = true;
        for (int i = 0; i < 3; ++i) {
            const int hi = digit(colour[static_cast<std::size_t>(1 + 2 * i)]),
                      lo = digit(colour[static_cast<std::size_t>(2 + 2 * i)]);
            valid = valid && hi >= 0 && lo >= 0;
            parsed[i] = static_cast<unsigned>(hi * 16 + lo);
        }
        if (valid) std::copy(parsed, parsed + 3, rgb);
    }
    for (unsigned c : rgb) {
        text_form::write_decimal(c / 255.0, 4, out);
        out.put(' ');
    }
    out.put('1');
}

// The format, the title effect, and the project up to its gap, which lasts `length` frames.
void write_head(const Scene& scene, FrameRate rate, std::int64_t length, Sink& out) {
    out.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE fcpxml>\n<fcpxml version=\"1.10\">\n");
    out.write("  <resources>\n    <format id=\"r1\" name=\"FFVideoFormatRateUndefined\" frameDuration=\"");
    write_frames_time(1, rate, out);
    out.write("\" width=\"");
    text_form::write_int(scene.frame_width, out);
    out.write("\" height=\"");
    text_form::write_int(scene.frame_height, out);
    out.write("\"/>\n    <effect id=\"r2\" name=\"Basic Title\" uid=\"");
    out.write(basic_title_uid);
    out.write(
        "\"/>\n  </resources>\n  <library>\n    <event name=\"Ribbonfall\">\n"
        "      <project name=\"Danmaku\">\n        <sequence format=\"r1\" duration=\"");
    write_frames_time(length, rate, out);
    out.write(
        "\" tcStart=\"0s\" tcFormat=\"NDF\">\n          <spine>\n            <gap name=\"Gap\" offset=\"0s\" "
        "start=\"0s\" duration=\"");
    write_frames_time(length, rate, out);
    out.write("\">\n");
}

// One title on its lane, shown for `span`: its position (keyframed when it
// moves) and its text's style.
void write_title(std::size_t i, const PlacedTitle& title, FrameSpan span, const Scene& scene, FrameRate rate,
                 double em_per_point, double stroke, Sink& out) {
    const PixelPoint entry = fcpxml_position(title_centre_at(title, static_cast<double>(span.first), scene), scene);
    out.write("              <title ref=\"r2\" lane=\"");
    text_form::write_int(static_cast<std::int64_t>(std::min<std::uint64_t>(title.track, INT32_MAX - 1) + 1), out);
    out.write("\" offset=\"");
    write_frames_time(span.first, rate, out);
    out.write("\" duration=\"");
    write_frames_time(span.length(), rate, out);
    out.write("\" start=\"0s\" name=\"");
    text_form::write_xml_escaped(utf8_prefix(title.text, name_bytes), out);
    out.write("\">\n                <param name=\"Position\" key=\"");
    out.write(position_key);
    out.write("\" value=\"");
    write_point(entry, out);
    if (title.moves()) {
        // Entry on the first frame, exit on the frame after the last:
        // linear in between, as the scene moves.
        const PixelPoint exit = fcpxml_position(title_centre_at(title, static_cast<double>(span.end), scene), scene);
        out.write("\">\n                  <keyframeAnimation>\n                    <keyframe time=\"0s\" value=\"");
        write_point(entry, out);
        out.write("\" curve=\"linear\"/>\n                    <keyframe time=\"");
        write_frames_time(span.length(), rate, out);
        out.write("\" value=\"");
        write_point(exit, out);
        out.write("\" curve=\"linear\"/>\n                  </keyframeAnimation>\n                </param>\n");
    } else {
        out.write("\"/>\n");
    }
    out.write("                <text>\n                  <text-style ref=\"ts");
    text_form::write_int(static_cast<std::int64_t>(i), out);
    out.write("\">");
    text_form::write_xml_escaped(title.text, out);
    out.write("</text-style>\n                </text>\n                <text-style-def id=\"ts");
    text_form::write_int(static_cast<std::int64_t>(i), out);
    out.write("\">\n                  <text-style font=\"");
    text_form::write_xml_escaped(scene.font_family, out);
    out.write("\" fontSize=\"");
    text_form::write_decimal(fcpxml_font_size(title.font_size * em_per_point), decimals, out);
    out.write("\" fontColor=\"");
    write_colour(title.colour, out);
    if (stroke > 0) {
        out.write("\" strokeColor=\"0 0 0 1\" strokeWidth=\"");
        text_form::write_decimal(stroke, decimals, out);
    }
    out.write("\" alignment=\"center\"/>\n                </text-style-def>\n              </title>\n");
}

}  // namespace

bool write_fcpxml(const Scene& scene, const TargetSettings& settings, Sink& out, RunControl* control) {
    const FrameRate rate = exact_frame_rate(scene.frame_rate);
    if (rate.num <= 0) return true;
    const std::int64_t length = sequence_frames(scene, settings);
    write_head(scene, rate, length, out);

    const double em_per_point = settings.pixels_per_point;
    const double stroke = 2 * outline_outside_pixels(scene);
    for (std::size_t i = 0; i < scene.titles.size(); ++i) {
        if (!keep_writing(control, i, scene.titles.size())) return false;
        const FrameSpan span = shown_frames(scene.titles[i]);
        if (span.empty()) continue;
        write_title(i, scene.titles[i], span, scene, rate, em_per_point, stroke, out);
    }
    out.write(
        "            </gap>\n          </spine>\n        </sequence>\n      </project>\n    </event>\n"
        "  </library>\n</fcpxml>\n");
    return true;
}

}  // namespace ribbonfall::danmaku
