/*
 * Writes a scene as a timeline document using OTIO schemas, streaming text straight into a sink
 * without building a value tree. write_timeline splits the scene's titles into runs that share a
 * track number and passes each run to write_track. write_track writes a gap before any title that
 * starts after the previous one ends, then a clip assembled from the write_* helpers below. All
 * output goes through a Writer that copies into sink space reserved with make_room, so each helper
 * relies on room made earlier for its track or its text. DocumentParts holds the escaped HTML
 * pieces and formatted numbers that every title shares.
 */
#include "danmaku/timeline_writer.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <stdexcept>

namespace ribbonfall::danmaku {

namespace {

using text_form::Sink;

// The title HTML is split around the font family, the font size and the colour, so the fixed
// pieces can be escaped once per document in DocumentParts and then copied raw for each title.
constexpr std::string_view html_before_family =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\">\n"
    "<html><head><meta name=\"qrichtext\" content=\"1\" /><style type=\"text/css\">\n"
    "p, li { white-space: pre-wrap; }\n"
    "</style></head><body style=\" font-family:'.AppleSystemUIFont'; font-size:13pt; font-weight:400; "
    "font-style:normal;\">\n"
    "<p align=\"center\" style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; "
    "-qt-block-indent:0; text-indent:0px; line-height:0; -qt-line-height-type: line-distance;\">"
    "<span style=\" font-family:'";
constexpr std::string_view html_before_size = "'; font-size:";
constexpr std::string_view html_after_size = "pt; font-weight:200; color:";
constexpr std::string_view html_after_colour = ";\">";
constexpr std::string_view html_tail = "</span></p></body></html>";

// Room a track needs besides its texts: its fixed text is about 6 KB.
constexpr std::size_t track_room = 16 * 1024;

// Callers must test for '&', '<' and '>' first, because every other character falls to the last
// case; escaped_markup_text and markup_escaped both do this.
std::string_view entity_of(char c) {
    switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    default: return "&gt;";
    }
}

// Pre-escapes HTML pieces that end up inside a quoted string of the document, so they can later be
// copied without escaping again.
std::string escaped(std::string_view s) {
    text_form::StringSink sink;
    text_form::write_escaped(s, sink);
    return sink.str();
}

// Writes members and elements with the text form's layout: a line per member
// at its depth, commas after all but the last, "{}" and "[]" written whole.
//
// It writes straight into the sink's buffer. Before each track, room is made
// for everything the track can need (bounded by its texts' lengths), so the
// members themselves are plain copies: keys and fixed values are literals of
// known size, and each line start is one fixed-size copy of a comma, a line
// break and spaces, of which as much is kept as the depth needs.
class Writer {
public:
    explicit Writer(Sink& out) : out_(out) {}
    // Commits whatever is still pending, so an early return (a stop in write_timeline) still hands
    // its written bytes to the sink.
    ~Writer() { release(); }

    // Room for at least `n` more bytes; sinks hold at least 64 KiB.
    void make_room(std::size_t n) {
        // If the current reservation already has room, nothing changes. Otherwise the bytes
        // written so far are committed before a new reservation is taken, so none are lost.
        if (static_cast<std::size_t>(end_ - p_) >= n) return;
        // A request larger than the whole sink buffer can never be met. escaped_text avoids
        // reaching this by sending long texts through the sink's own writer.
        if (n > out_.capacity()) throw std::logic_error("timeline sink buffer too small");
        release();
        // The new reservation starts empty, and base_ marks where the next commit's byte count
        // begins.
        base_ = p_ = out_.reserve(n);
        end_ = p_ + n;
    }
    // Hands the written bytes to the sink; the next write must make room again.
    void release() {
        // Commits exactly p_ - base_ bytes. With no reservation, base_ is null and nothing is
        // committed, so a second call is harmless.
        if (base_) out_.commit(static_cast<std::size_t>(p_ - base_));
        base_ = p_ = end_ = nullptr;
    }

    // A member; `key` is the whole `"name": ` text.
    template <std::size_t N>
    void key(const char (&key)[N]) {
        line_start();
        // `N - 1` drops the literal's terminating NUL.
        copy(key, N - 1);
    }
    // A member whose key is made at run time.
    void key(std::string_view key) {
        line_start();
        copy(key.data(), key.size());
    }
    void element() { line_start(); }

    void open(char bracket) {
        *p_++ = bracket;
        // Each open container records that its next member will be its first, so line_start knows
        // to omit the comma. depth_ is not checked here, so nesting must stay within max_depth.
        first_[++depth_] = true;
    }
    void close(char bracket) {
        --depth_;
        // Copies the line break and spaces without the comma and keeps 1 + 2·depth bytes; closing
        // to depth 2 keeps the newline and four spaces before the bracket. The full 47-byte copy
        // needs that much room past p_, even though less is kept.
        std::memcpy(p_, line_starts.data() + 1, line_width - 1);
        p_ += 1 + indent(depth_);
        *p_++ = bracket;
    }

    template <std::size_t N>
    void raw(const char (&text)[N]) {
        copy(text, N - 1);
    }
    void raw(std::string_view text) { copy(text.data(), text.size()); }
    // A short text from the scene (a colour): within the track's room.
    void escaped(std::string_view text) { p_ = text_form::escape_into(text, p_); }
    // A comment text, of any length: room is made for its escaped form (up to
    // six bytes per byte), or, past half the sink's buffer, it goes through
    // the sink's own writer.
    void escaped_text(std::string_view text) {
        // With a 64 KiB buffer the limit is 32 KiB. A 5,000-byte text (worst case 30,000) is
        // escaped in place, while a 6,000-byte one (worst case 36,000) goes through the sink.
        const std::size_t worst = 6 * text.size();
        if (worst <= out_.capacity() / 2) {
            make_room(worst + track_room);
            p_ = text_form::escape_into(text, p_);
        } else {
            // Pending bytes must be committed before the sink's writer appends, or they would land
            // after the text. Room is made again afterwards so the rest of the track can be
            // copied.
            release();
            text_form::write_escaped(text, out_);
            make_room(track_room);
        }
    }
    // A comment text as HTML character data, then as a JSON string.
    void escaped_markup_text(std::string_view text) {
        // Splits at each '&', '<' or '>': the run before it is escaped as a JSON string and the
        // entity is copied raw. For "a<b" this writes escaped "a", raw "&lt;", then escaped "b".
        for (;;) {
            const std::size_t special = text.find_first_of("&<>");
            // substr with npos takes the whole remainder, so the last run is written before the
            // loop returns.
            escaped_text(text.substr(0, special));
            if (special == std::string_view::npos) return;
            // escaped_text may have left only track_room after its sink path, so room is made
            // again before the entity is copied.
            make_room(track_room);
            raw(entity_of(text[special]));
            text.remove_prefix(special + 1);
        }
    }
    // Any int64 takes at most 20 characters in decimal, sign included, so a 24-byte bound never
    // fails inside the track's room.
    void integer(std::int64_t i) { p_ = std::to_chars(p_, p_ + 24, i).ptr; }
    void floating(double d) { p_ += text_form::float_chars(d, p_); }

private:
    static constexpr int max_depth = 23;  // the document nests 13 deep
    static constexpr std::size_t line_width = 48;
    static constexpr std::string_view line_starts = ",\n                                              ";
    // Keeps the deepest line start (comma, line break and 2·max_depth spaces) within one copy of
    // line_starts.
    static_assert(line_starts.size() == line_width && 2 + 2 * max_depth <= line_width);

    static std::size_t indent(int depth) { return 2 * static_cast<std::size_t>(depth); }

    void copy(const char* text, std::size_t n) {
        std::memcpy(p_, text, n);
        p_ += n;
    }
    // The comma (unless first in its container), line break and indentation.
    void line_start() {
        // A first member skips the comma. At depth 2 a first member keeps 1 + 4 bytes and a later
        // one keeps 2 + 4.
        const bool first = first_[depth_];
        first_[depth_] = false;
        std::memcpy(p_, line_starts.data() + (first ? 1 : 0), line_width - 1);
        p_ += (first ? 1 : 2) + indent(depth_);
    }

    Sink& out_;
    // base_ is the start of the current reservation, p_ the write position and end_ its end; all
    // three are null between release and the next make_room.
    char* base_ = nullptr;
    char* p_ = nullptr;
    char* end_ = nullptr;
    int depth_ = 0;
    // One flag per open depth, with index 0 for the document level.
    bool first_[max_depth + 1] = {};
};

// A number in the text form, formatted once and written as often as needed.
class FloatText {
public:
    FloatText() = default;
    explicit FloatText(double d) { set(d); }
    void set(double d) {
        value_ = d;
        length_ = text_form::float_chars(d, buf_);
    }
    // Formats only when the value changed: positions repeat from title to title.
    const FloatText& of(double d) {
        // A length_ of zero marks a value that was never formatted. The double's bytes are
        // compared rather than its value, so 0.0 and -0.0 are formatted separately and a NaN still
        // matches itself.
        if (length_ == 0 || std::memcmp(&d, &value_, sizeof d) != 0) set(d);
        return *this;
    }
    // The view points into buf_, so it stays valid only until the next set or of on the same
    // object.
    operator std::string_view() const { return {buf_, length_}; }

private:
    double value_ = 0.0;
    char buf_[32];
    std::size_t length_ = 0;
};

// The pieces every title of one document writes alike, worked out once.
struct DocumentParts {
    // The Title HTML is a quoted string, so the fixed HTML pieces and the font family are stored
    // already escaped and later written with raw.
    explicit DocumentParts(const Scene& s)
        : scene(s),
          html_head(escaped(html_before_family) + escaped(s.font_family) + escaped(html_before_size)),
          html_after_size_escaped(escaped(html_after_size)),
          html_after_colour_escaped(escaped(html_after_colour)),
          html_tail_escaped(escaped(html_tail)) {
        char buf[32];
        // Formatted once and reused by every RationalTime in the document.
        rate.assign(buf, text_form::float_chars(s.frame_rate, buf));
    }

    const Scene& scene;
    std::string rate;  // the frame rate as the text form writes it
    // Mutable so the const parts can cache the last pan positions. They are separate objects so
    // the entry and exit views passed together to write_position never share a buffer.
    mutable FloatText pan_entry;
    mutable FloatText pan_exit;
    std::string html_head;
    std::string html_after_size_escaped;
    std::string html_after_colour_escaped;
    std::string html_tail_escaped;
};

// write_value writes the value of the "value" member; the other members are the same for every
// time in the document.
void write_rational_time(Writer& w, const DocumentParts& parts, auto write_value) {
    w.open('{');
    w.key(R"("OTIO_SCHEMA": )");
    w.raw(R"("RationalTime.1")");
    w.key(R"("rate": )");
    w.raw(parts.rate);
    w.key(R"("value": )");
    write_value();
    w.close('}');
}

void write_time_range(Writer& w, const DocumentParts& parts, std::int64_t duration_frames) {
    w.open('{');
    w.key(R"("OTIO_SCHEMA": )");
    w.raw(R"("TimeRange.1")");
    w.key(R"("duration": )");
    write_rational_time(w, parts, [&] { w.integer(duration_frames); });
    w.key(R"("start_time": )");
    // Every time range written here starts at zero.
    write_rational_time(w, parts, [&] { w.raw("0.0"); });
    w.close('}');
}

// {"Resolve_OTIO": {<key>: <value>}}
void write_resolve_metadata(Writer& w, std::string_view key, std::string_view value) {
    w.open('{');
    w.key(R"("Resolve_OTIO": )");
    w.open('{');
    w.key(key);
    w.raw(value);
    w.close('}');
    w.close('}');
}

// A gap with empty metadata and name, spanning `frames` frames.
void write_gap(Writer& w, const DocumentParts& parts, std::int64_t frames) {
    w.open('{');
    w.key(R"("OTIO_SCHEMA": )");
    w.raw(R"("Gap.1")");
    w.key(R"("metadata": )");
    w.raw("{}");
    w.key(R"("name": )");
    w.raw(R"("")");
    w.key(R"("source_range": )");
    write_time_range(w, parts, frames);
    w.close('}');
}

void write_key_frame(Writer& w, std::string_view value) {
    w.open('{');
    w.key(R"("Value": )");
    w.raw(value);
    w.key(R"("Variant Type": )");
    w.raw(R"("Double")");
    w.close('}');
}

// A position parameter. Its key frames sit at frame 0 and, for a moving
// title, on the frame after the clip's last one; keys are ordered as byte
// strings, and a zero-length clip's exit key replaces the entry key.
void write_position(Writer& w, std::string_view id, std::string_view initial, const PlacedTitle* moving,
                    std::string_view exit) {
    w.open('{');
    w.key(R"("Default Parameter Value": )");
    w.raw("0.0");
    w.key(R"("Key Frames": )");
    w.open('{');
    // A still title gets one key frame at "0" holding initial. A zero-length moving title also
    // gets one, holding the exit value, because its exit would fall on frame 0 too.
    if (!moving || moving->duration_frames == 0) {
        w.key(R"("0": )");
        write_key_frame(w, moving ? exit : initial);
    } else {
        char buf[32];
        // The key is built as quote, digits, quote, colon and space, and the end bound leaves the
        // three bytes for that suffix. For 120 frames the keys are "0" then "120"; for -5 they are
        // "-5" then "0".
        auto [end, ec] = std::to_chars(buf + 1, buf + sizeof buf - 3, moving->duration_frames);
        buf[0] = '"';
        *end++ = '"';
        *end++ = ':';
        *end++ = ' ';
        const std::string_view exit_key(buf, static_cast<std::size_t>(end - buf));
        const bool exit_first = moving->duration_frames < 0;  // "-n" sorts before "0"
        if (exit_first) {
            w.key(exit_key);
            write_key_frame(w, exit);
        }
        w.key(R"("0": )");
        write_key_frame(w, initial);
        if (!exit_first) {
            w.key(exit_key);
            write_key_frame(w, exit);
        }
    }
    w.close('}');
    w.key(R"("Parameter ID": )");
    w.raw(id);
    w.key(R"("Parameter Value": )");
    // The entry value, whether or not the title moves.
    w.raw(initial);
    w.key(R"("Variant Type": )");
    w.raw(R"("Double")");
    w.key(R"("maxValue": )");
    w.raw("4.0");
    w.key(R"("minValue": )");
    w.raw("-4.0");
    w.close('}');
}

void write_transform(Writer& w, const DocumentParts& parts, const PlacedTitle& title) {
    w.open('{');
    w.key(R"("OTIO_SCHEMA": )");
    w.raw(R"("Effect.1")");
    w.key(R"("effect_name": )");
    w.raw(R"("Resolve Effect")");
    w.key(R"("metadata": )");
    w.open('{');
    w.key(R"("Resolve_OTIO": )");
    w.open('{');
    w.key(R"("Effect Name": )");
    w.raw(R"("Transform")");
    w.key(R"("Enabled": )");
    w.raw("true");
    w.key(R"("Name": )");
    w.raw(R"("Transform")");
    w.key(R"("Parameters": )");
    w.open('[');
    w.element();
    // Each cached FloatText keeps its own text, so both views stay valid through the call.
    // title.moves() decides whether an exit key frame is written at all.
    write_position(w, R"("transformationPan")", parts.pan_entry.of(title.pan_entry), title.moves() ? &title : nullptr,
                   parts.pan_exit.of(title.pan_exit));
    w.element();
    // Tilt never moves, so it is formatted locally and passed as both the initial and the exit
    // value.
    const FloatText tilt(title.tilt);
    write_position(w, R"("transformationTilt")", tilt, nullptr, tilt);
    w.close(']');
    w.key(R"("Type": )");
    w.raw("2");
    w.close('}');
    w.close('}');
    w.key(R"("name": )");
    w.raw(R"("Transform")");
    w.close('}');
}

void write_title_html(Writer& w, const DocumentParts& parts, const PlacedTitle& title) {
    // The whole HTML is one JSON string. The quotes are copied raw, and everything between them is
    // either pre-escaped or escaped here.
    w.raw("\"");
    w.raw(parts.html_head);
    w.integer(title.font_size);
    w.raw(parts.html_after_size_escaped);
    w.escaped(title.colour);
    w.raw(parts.html_after_colour_escaped);
    // kept lives until the text has been written, since the view returned with it may refer to it.
    std::string kept;
    const std::string_view text = text_form::without_noncharacters(title.text, kept);
    // With escape_markup set, '&', '<' and '>' become entities before JSON escaping; otherwise the
    // text is inserted as markup.
    if (title.escape_markup) {
        w.escaped_markup_text(text);
    } else {
        w.escaped_text(text);
    }
    w.raw(parts.html_tail_escaped);
    w.raw("\"");
}

void write_rich_text(Writer& w, const DocumentParts& parts, const PlacedTitle& title) {
    w.open('{');
    w.key(R"("Effect Name": )");
    w.raw(R"("Rich Text")");
    w.key(R"("Enabled": )");
    w.raw("true");
    w.key(R"("Name": )");
    w.raw(R"("Rich Text")");
    w.key(R"("Parameters": )");
    w.open('[');
    w.element();
    w.open('{');
    w.key(R"("Default Parameter Value": )");
    w.raw(R"("Title")");
    w.key(R"("Parameter ID": )");
    w.raw(R"("rich text")");
    w.key(R"("Parameter Value": )");
    w.raw(R"("Title")");
    w.key(R"("Variant Type": )");
    w.raw(R"("String")");
    w.close('}');
    w.element();
    w.open('{');
    w.key(R"("Parameter ID": )");
    w.raw(R"("title blob")");
    w.key(R"("Title HTML": )");
    // The only part of a clip whose size depends on the title's text; write_title_html makes its
    // own room for that text.
    write_title_html(w, parts, title);
    w.close('}');
    w.close(']');
    w.key(R"("Type": )");
    w.raw("24");
    w.close('}');
}

void write_outline(Writer& w, bool enabled) {
    w.open('{');
    w.key(R"("Effect Name": )");
    w.raw(R"("Stroke")");
    w.key(R"("Enabled": )");
    // enabled switches three values together: this Enabled flag, strokeSize 1 or 0, and
    // strokeOutsideOnly.
    w.raw(enabled ? std::string_view("true") : std::string_view("false"));
    w.key(R"("Name": )");
    w.raw(R"("Stroke")");
    w.key(R"("Parameters": )");
    w.open('[');
    w.element();
    w.open('{');
    w.key(R"("Default Parameter Value": )");
    w.raw(R"("#000000")");
    w.key(R"("Parameter ID": )");
    w.raw(R"("strokeColor")");
    w.key(R"("Parameter Value": )");
    w.raw(R"("#000000")");
    w.key(R"("Variant Type": )");
    w.raw(R"("Color")");
    w.close('}');
    w.element();
    w.open('{');
    w.key(R"("Default Parameter Value": )");
    w.raw("1");
    w.key(R"("Parameter ID": )");
    w.raw(R"("strokeSize")");
    w.key(R"("Parameter Value": )");
    w.raw(enabled ? "1" : "0");
    w.key(R"("Variant Type": )");
    w.raw(R"("Int")");
    w.key(R"("maxValue": )");
    w.raw("16.0");
    w.key(R"("minValue": )");
    w.raw("0.0");
    w.close('}');
    w.element();
    w.open('{');
    w.key(R"("Default Parameter Value": )");
    w.raw("false");
    w.key(R"("Parameter ID": )");
    w.raw(R"("strokeOutsideOnly")");
    w.key(R"("Parameter Value": )");
    w.raw(enabled ? std::string_view("true") : std::string_view("false"));
    w.key(R"("Variant Type": )");
    w.raw(R"("Bool")");
    w.close('}');
    w.close(']');
    w.key(R"("Type": )");
    w.raw("28");
    w.close('}');
}

void write_generator_reference(Writer& w, const DocumentParts& parts, const PlacedTitle& title) {
    w.open('{');
    w.key(R"("OTIO_SCHEMA": )");
    w.raw(R"("GeneratorReference.1")");
    w.key(R"("generator_kind": )");
    w.raw(R"("Rich")");
    w.key(R"("metadata": )");
    write_resolve_metadata(w, R"("Generator Type": )", R"("Rich")");
    w.key(R"("name": )");
    w.raw(R"("Text")");
    w.key(R"("parameters": )");
    w.open('{');
    w.key(R"("Resolve_OTIO": )");
    w.open('[');
    w.element();
    write_rich_text(w, parts, title);
    w.element();
    // The stroke's state comes from the scene, so it is the same for every title in the document.
    write_outline(w, parts.scene.outline);
    w.close(']');
    w.close('}');
    w.close('}');
}

// Like every writer in this file, it writes members in byte order of their keys, with uppercase
// before lowercase.
void write_clip(Writer& w, const DocumentParts& parts, const PlacedTitle& title) {
    w.open('{');
    w.key(R"("OTIO_SCHEMA": )");
    w.raw(R"("Clip.1")");
    w.key(R"("effects": )");
    w.open('[');
    w.element();
    write_transform(w, parts, title);
    w.close(']');
    w.key(R"("markers": )");
    w.raw("[]");
    w.key(R"("media_reference": )");
    write_generator_reference(w, parts, title);
    w.key(R"("metadata": )");
    write_resolve_metadata(w, R"("Generator Type": )", R"("Rich")");
    w.key(R"("name": )");
    w.raw(R"("Text")");
    w.key(R"("source_range": )");
    write_time_range(w, parts, title.duration_frames);
    w.close('}');
}

// One track: each title after a gap up to its first frame (when there is one).
void write_track(Writer& w, const DocumentParts& parts, std::uint64_t track, std::span<const PlacedTitle> titles) {
    // The track's head and each gap fit within track_room; each clip gets its own room further on.
    w.make_room(track_room);
    w.open('{');
    w.key(R"("OTIO_SCHEMA": )");
    w.raw(R"("Track.1")");
    w.key(R"("children": )");
    w.open('[');
    // The frame just past the furthest title end so far.
    std::int64_t at = 0;
    for (const PlacedTitle& title : titles) {
        // Frames are bounded by the request's checks; the sums saturate all the same.
        std::int64_t gap = 0;
        // A title that starts before `at` gives a negative gap, and no gap is written. For titles
        // at 0 (30 frames) and at 50, `at` becomes 30 and a 20-frame gap follows.
        if (__builtin_sub_overflow(title.first_frame(), at, &gap)) gap = 0;
        if (gap > 0) {
            w.element();
            write_gap(w, parts, gap);
        }
        // Room for the clip's fixed text plus the escaped head, whose size depends on the font
        // family; the title's own text gets room in escaped_text.
        w.make_room(track_room + parts.html_head.size());
        w.element();
        write_clip(w, parts, title);
        // Negative durations never move `at` backward, and an overflowing end saturates at the
        // largest frame.
        if (__builtin_add_overflow(title.first_frame(), std::max<std::int64_t>(title.duration_frames, 0), &at)) {
            at = std::numeric_limits<std::int64_t>::max();
        }
    }
    w.close(']');
    w.key(R"("effects": )");
    w.raw("[]");
    w.key(R"("kind": )");
    w.raw(R"("Video")");
    w.key(R"("markers": )");
    w.raw("[]");
    w.key(R"("metadata": )");
    write_resolve_metadata(w, R"("Locked": )", "false");
    w.key(R"("name": )");
    // The name is "Video " followed by track + 1, so track 0 becomes "Video 1". The bound leaves
    // one byte for the closing quote.
    char buf[32] = "\"Video ";
    auto [end, ec] = std::to_chars(buf + 7, buf + sizeof buf - 1, track + 1);
    *end++ = '"';
    w.raw({buf, static_cast<std::size_t>(end - buf)});
    w.key(R"("source_range": )");
    w.raw("null");
    w.close('}');
}

}  // namespace

std::string markup_escaped(std::string_view text) {
    std::string out;
    // The input size is only a floor, since each of the three characters grows to an entity.
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '&' || c == '<' || c == '>') {
            out += entity_of(c);
        } else {
            out += c;
        }
    }
    return out;
}

// Builds the same HTML that write_title_html writes into the document, but as a plain string
// without the document's string escaping.
std::string title_html(std::string_view text, std::uint32_t font_size, std::string_view colour,
                       std::string_view font_family, bool escape_markup) {
    std::string html;
    html.reserve(html_before_family.size() + font_family.size() + 160 + text.size());
    html.append(html_before_family).append(font_family).append(html_before_size);
    html.append(std::to_string(font_size)).append(html_after_size).append(colour).append(html_after_colour);
    std::string kept;
    text = text_form::without_noncharacters(text, kept);
    html.append(escape_markup ? markup_escaped(text) : std::string(text)).append(html_tail);
    return html;
}

// Returns false only when control reports a stop. What was written by then is still committed by
// the Writer's destructor.
bool write_timeline(const Scene& scene, text_form::Sink& out, RunControl* control) {
    const DocumentParts parts(scene);
    Writer w(out);
    w.make_room(track_room);
    w.open('{');
    w.key(R"("OTIO_SCHEMA": )");
    w.raw(R"("Timeline.1")");
    w.key(R"("global_start_time": )");
    write_rational_time(w, parts, [&] { w.floating(global_start_frames); });
    w.key(R"("metadata": )");
    write_resolve_metadata(w, R"("Resolve OTIO Meta Version": )", R"("1.0")");
    w.key(R"("name": )");
    w.raw(R"("")");
    w.key(R"("tracks": )");
    w.open('{');
    w.key(R"("OTIO_SCHEMA": )");
    w.raw(R"("Stack.1")");
    w.key(R"("children": )");
    if (scene.titles.empty()) {
        w.raw("[]");
    } else {
        w.open('[');
        const std::span<const PlacedTitle> titles(scene.titles);
        std::size_t begin = 0;
        while (begin < titles.size()) {
            // Stop and progress are checked once per track. Progress is the share of titles
            // already written, so 3 of 12 gives 0.25.
            if (control) {
                if (control->stopped()) return false;
                control->progress(static_cast<double>(begin) / static_cast<double>(titles.size()));
            }
            std::size_t end = begin + 1;
            while (end < titles.size() && titles[end].track == titles[begin].track) ++end;
            w.make_room(track_room);
            w.element();
            write_track(w, parts, titles[begin].track, titles.subspan(begin, end - begin));
            begin = end;
        }
        // Room for the closing bracket and the stack's remaining members after the last track.
        w.make_room(track_room);
        w.close(']');
    }
    w.key(R"("effects": )");
    w.raw("[]");
    w.key(R"("markers": )");
    w.raw("[]");
    w.key(R"("metadata": )");
    w.raw("{}");
    w.key(R"("name": )");
    w.raw(R"("tracks")");
    w.key(R"("source_range": )");
    w.raw("null");
    w.close('}');
    w.close('}');
    w.release();
    if (control) control->progress(1.0);
    return true;
}

}  // namespace ribbonfall::danmaku
