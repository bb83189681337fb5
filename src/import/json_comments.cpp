// The JSON formats, read one value at a time: each comment object is read
// when it closes and then thrown away, so memory holds the file and the
// comments kept, never the lists around them.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <new>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "json_input.hpp"
#include "readers.hpp"
#include "styles.hpp"
#include "text/unicode_text.hpp"

namespace ribbonfall::import::detail {
namespace {

using nlohmann::json;

// The format a JSON object is a comment of, by its keys.
std::optional<Format> comment_kind(const json& object) {
    if (!object.is_object()) return std::nullopt;
    if (object.contains("content_offset_seconds")) return Format::Twitch;
    if (object.contains("vposMs")) return Format::NicoJson;
    if (object.contains("p") && object.contains("m")) return Format::DanDanPlay;
    if (object.contains("content") && object.contains("progress")) return Format::BilibiliJson;
    return std::nullopt;
}

std::string_view kind_label(Format format) {
    switch (format) {
    case Format::BilibiliJson: return "Bilibili JSON";
    case Format::NicoJson: return "NicoNico JSON";
    case Format::Twitch: return "Twitch chat";
    case Format::DanDanPlay: return "DanDanPlay";
    default: return "JSON";
    }
}

const json* member(const json& object, std::string_view key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<double> number(const json* value) {
    if (!value) return std::nullopt;
    if (value->is_number()) return value->get<double>();
    // int64 fields are strings in protobuf's JSON.
    if (value->is_string()) return parse_decimal(trim_ascii(value->get_ref<const std::string&>()));
    return std::nullopt;
}

std::string string_or_empty(const json* value) {
    if (!value) return {};
    if (value->is_string()) return value->get<std::string>();
    if (value->is_number_integer()) return value->dump();
    return {};
}

void read_bilibili_json(const json& c, Collector& out) {
    const json* content = member(c, "content");
    if (!content || !content->is_string()) return out.skip("bad attributes");
    const std::optional<double> progress = number(member(c, "progress"));
    if (!progress) return out.skip("bad time");
    BilibiliComment comment;
    comment.text = content->get_ref<const std::string&>();
    comment.time = *progress / 1000;
    const std::optional<double> mode = number(member(c, "mode"));
    const std::optional<double> size = number(member(c, "fontsize"));
    const std::optional<double> colour = number(member(c, "color"));
    comment.mode = mode && *mode >= 0 && *mode <= 100 ? static_cast<std::int64_t>(*mode) : (mode ? -1 : 1);
    comment.size = size ? *size : 25;
    comment.colour = colour && *colour >= 0 && *colour <= 0xFFFFFF ? static_cast<std::int64_t>(*colour)
                     : colour                                      ? -1
                                                                   : 0;
    if (const std::optional<double> w = number(member(c, "weight"))) {
        comment.weight = static_cast<std::uint32_t>(std::clamp(*w, 0.0, 10.0));
    }
    comment.sender = string_or_empty(member(c, "midHash"));
    offer_bilibili(out, comment);
}

void read_nico_json(const json& c, Collector& out) {
    const json* body = member(c, "body");
    if (!body || !body->is_string()) return out.skip("bad attributes");
    const std::string& text = body->get_ref<const std::string&>();
    if (text.starts_with('/')) return out.skip("scripted");
    const std::optional<double> vpos = number(member(c, "vposMs"));
    if (!vpos) return out.skip("bad time");
    std::string mail;
    if (const json* commands = member(c, "commands"); commands && commands->is_array()) {
        for (const json& command : *commands) {
            if (command.is_string()) mail.append(command.get_ref<const std::string&>()).push_back(' ');
        }
    }
    Style style = style_from_mail(mail);
    out.offer(text, *vpos / 1000, style.size_ratio, std::move(style.colour), style.placement, std::nullopt,
              string_or_empty(member(c, "userId")));
}

// "#RRGGBB" in lower case; white for null or anything else.
std::string twitch_colour(const json* value) {
    if (!value || !value->is_string()) return "#ffffff";
    std::string colour = value->get<std::string>();
    const bool hex = colour.size() == 7 && colour[0] == '#' &&
                     colour.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
    if (!hex) return "#ffffff";
    for (char& ch : colour) ch = ascii_lower(ch);
    return colour;
}

void read_twitch(const json& c, Collector& out) {
    const std::optional<double> offset = number(member(c, "content_offset_seconds"));
    if (!offset) return out.skip("bad time");
    const json* message = member(c, "message");
    if (!message || !message->is_object()) return out.skip("bad attributes");
    std::string text;
    if (const json* body = member(*message, "body"); body && body->is_string()) {
        text = body->get<std::string>();
    } else if (const json* fragments = member(*message, "fragments"); fragments && fragments->is_array()) {
        for (const json& fragment : *fragments) text += string_or_empty(member(fragment, "text"));
    } else {
        return out.skip("bad attributes");
    }
    std::string sender;
    if (const json* commenter = member(c, "commenter"); commenter && commenter->is_object()) {
        sender = string_or_empty(member(*commenter, "display_name"));
    }
    out.offer(text, *offset, 1.0, twitch_colour(member(*message, "user_color")), Placement::Scroll, std::nullopt,
              std::move(sender));
}

void read_dandanplay(const json& c, Collector& out) {
    const json* p = member(c, "p");
    const json* m = member(c, "m");
    if (!p || !p->is_string() || !m || !m->is_string()) return out.skip("bad attributes");
    std::string_view fields = p->get_ref<const std::string&>();
    std::array<std::string_view, 4> parts;  // time, mode, colour, sender
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::size_t comma = fields.find(',');
        parts[i] = trim_ascii(fields.substr(0, comma));
        fields = comma == std::string_view::npos ? std::string_view() : fields.substr(comma + 1);
        if (comma == std::string_view::npos && i < 2) return out.skip("bad attributes");
    }
    const std::optional<double> time = parse_decimal(parts[0]);
    if (!time) return out.skip("bad time");
    const std::optional<std::uint64_t> mode = parse_unsigned(parts[1]);
    const std::optional<std::uint64_t> colour =
        parts[2].empty() ? std::optional<std::uint64_t>(0xFFFFFF) : parse_unsigned(parts[2]);
    if (!mode || !colour) return out.skip("bad attributes");
    BilibiliComment comment;
    comment.text = m->get_ref<const std::string&>();
    comment.time = *time;
    comment.mode = static_cast<std::int64_t>(std::min<std::uint64_t>(*mode, 100));
    comment.colour = static_cast<std::int64_t>(std::min<std::uint64_t>(*colour, 0x1000000));
    comment.sender = std::string(parts[3]);
    offer_bilibili(out, comment);
}

// No comment file nests deeper; a file that does is refused before the
// reader's own stack grows with it.
constexpr std::size_t max_json_depth = 1000;
// Values held at once in objects and lists being read. A comment holds a few
// dozen; a container past this is no comment, so it is let go and what it
// holds is read and dropped one value at a time.
constexpr std::size_t max_held_values = std::size_t{1} << 14;
// The fewest bytes a DanDanPlay comment takes: {"p":"0,1","m":"a"},
constexpr std::size_t min_dandanplay_comment_bytes = 20;
// Text the reader may discard is given back this many bytes at a time.
constexpr std::size_t release_step = std::size_t{8} << 20;

std::string tried_formats(std::optional<Format> format) {
    if (format) return std::string(kind_label(*format));
    std::string tried;
    for (const Format f : {Format::BilibiliJson, Format::NicoJson, Format::Twitch, Format::DanDanPlay}) {
        tried += kind_label(f);
        tried += ", ";
    }
    return tried + "YouTube live chat";
}

// Reads JSON as nlohmann's parser hands it out, one value at a time: each
// object is built as it is read and, when it closes, read as a comment if its
// keys say it is one and then dropped. Only objects and lists still open are
// held, and of those only a few thousand values (max_held_values); a list of
// comments never is, as each comment leaves it once read.
class CommentSax {
public:
    // Without out, stops at the first comment: its format is format().
    CommentSax(std::optional<Format> format, Collector* out, std::size_t bytes)
        : format_(format), out_(out), bytes_(bytes) {}

    bool null() { return scalar(nullptr); }
    bool boolean(bool value) { return scalar(value); }
    bool number_integer(json::number_integer_t value) { return scalar(value); }
    bool number_unsigned(json::number_unsigned_t value) {
        if (frames_.size() == 1 && frames_.back().key == "count") count_ = value;
        return scalar(value);
    }
    bool number_float(json::number_float_t value, const std::string&) { return scalar(value); }
    bool string(std::string& value) { return scalar(std::move(value)); }
    bool binary(json::binary_t&) { return scalar(nullptr); }  // never in JSON text
    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool key(std::string& key) {
        Frame& top = frames_.back();
        top.key = std::move(key);
        if (frames_.size() == 1) {
            const std::string& k = top.key;
            top_keys_.elems |= k == "elems";
            top_keys_.threads |= k == "threads" || k == "data";
            top_keys_.comments |= k == "comments";
            top_keys_.count |= k == "count";
        }
        return true;
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) {
        error_position_ = position;
        error_ = e.what();
        return false;
    }

    // The format of the comments found, or the one asked for.
    std::optional<Format> format() const { return format_; }
    bool found_comments() const { return found_; }
    bool too_deep() const { return too_deep_; }
    // The parser's message and the bytes it had read; empty if it read on.
    const std::string& parse_error_text() const { return error_; }
    std::size_t parse_error_position() const { return error_position_; }
    // Why the reading stopped at a comment; empty if it did not.
    const std::string& failure() const { return failure_; }

    // With no comment found, the format whose empty file this is, by the top
    // object's keys; nullopt if it is none (a list where comments are kept
    // that holds anything is no empty file).
    std::optional<Format> empty_kind() const {
        if (!top_object_ || listed_entries_) return std::nullopt;
        if (top_keys_.elems) return Format::BilibiliJson;
        if (top_keys_.threads) return Format::NicoJson;
        if (top_keys_.comments) return top_keys_.count ? Format::DanDanPlay : Format::Twitch;
        return std::nullopt;
    }

private:
    struct Frame {
        json value;            // the object or list so far; null once let go
        std::string key;       // in an object, the key of the value being read
        std::size_t held = 0;  // values in value, at any depth
        bool object = false;
        bool kept = true;           // value is being built
        bool comment_list = false;  // a list where comments are kept
    };

    // A value is read into the open object or list, if that is kept.
    void note_entry() {
        if (!frames_.empty() && frames_.back().comment_list) listed_entries_ = true;
    }

    template <class Value>
    bool scalar(Value&& value) {
        note_entry();
        if (!frames_.empty() && frames_.back().kept) add(json(std::forward<Value>(value)), 1);
        return true;
    }

    void add(json&& value, std::size_t values) {
        Frame& top = frames_.back();
        if (top.object) {
            top.value[top.key] = std::move(value);
        } else {
            top.value.push_back(std::move(value));
        }
        top.held += values;
        held_ += values;
        // Let go of the outermost containers first: they are the lists.
        for (Frame& frame : frames_) {
            if (held_ <= max_held_values) break;
            if (!frame.kept) continue;
            held_ -= frame.held;
            frame.value = json();
            frame.held = 0;
            frame.kept = false;
        }
    }

    bool open(bool object) {
        if (frames_.size() >= max_json_depth) {
            too_deep_ = true;
            return false;
        }
        note_entry();
        Frame frame;
        frame.object = object;
        frame.value = object ? json::object() : json::array();
        if (frames_.empty()) {
            top_object_ = object;
            frame.comment_list = !object;
        } else {
            const Frame& parent = frames_.back();
            frame.comment_list = !object && parent.object && (parent.key == "comments" || parent.key == "elems");
        }
        frames_.push_back(std::move(frame));
        return true;
    }

    bool close() {
        Frame frame = std::move(frames_.back());
        frames_.pop_back();
        if (!frame.kept) return true;
        held_ -= frame.held;
        // The top value is the file, never a comment.
        if (frames_.empty()) return true;
        if (frame.object) {
            if (const std::optional<Format> kind = comment_kind(frame.value)) return comment(*kind, frame.value);
        }
        if (frames_.back().kept) add(std::move(frame.value), frame.held + 1);
        return true;
    }

    bool comment(Format kind, const json& object) {
        if (!format_) {
            format_ = kind;
            if (out_) out_->set_format(kind);
        }
        if (!out_) return false;
        if (!found_) {
            found_ = true;
            if (kind == Format::DanDanPlay && count_) reserve(*count_);
        }
        if (kind != *format_) {
            failure_ = "not a " + std::string(kind_label(*format_)) + " file (its comments look like " +
                       std::string(kind_label(kind)) + ")";
            return false;
        }
        if (out_->read() >= max_comments_per_file) {
            failure_ = "more than " + std::to_string(max_comments_per_file) + " comments";
            return false;
        }
        switch (kind) {
        case Format::BilibiliJson: read_bilibili_json(object, *out_); break;
        case Format::NicoJson: read_nico_json(object, *out_); break;
        case Format::Twitch: read_twitch(object, *out_); break;
        default: read_dandanplay(object, *out_); break;
        }
        return true;
    }

    // Room for the comments the file says it holds, as many as its bytes can:
    // the list then never grows by copying.
    void reserve(std::uint64_t count) {
        const std::uint64_t fits = bytes_ / min_dandanplay_comment_bytes;
        try {
            out_->reserve(static_cast<std::size_t>(std::min({count, fits, max_comments_per_file})));
        } catch (const std::bad_alloc&) {
            // Only a hint: the list grows as it would have.
        }
    }

    std::optional<Format> format_;
    Collector* out_;
    std::size_t bytes_;
    std::vector<Frame> frames_;
    std::size_t held_ = 0;
    std::optional<std::uint64_t> count_;
    struct {
        bool elems = false, threads = false, comments = false, count = false;
    } top_keys_;
    bool top_object_ = false;
    bool listed_entries_ = false;
    bool found_ = false;
    bool too_deep_ = false;
    std::string error_;
    std::size_t error_position_ = 0;
    std::string failure_;
};

// Runs the reader over content; a message if the text is malformed. With
// give_back, the pages of content behind the reader are given back as it reads.
std::optional<Located> parse(std::string_view content, std::string_view name, CommentSax& sax, bool give_back = false) {
    JsonProgress progress;
    progress.at = content.data();
    progress.end = content.data() + content.size();
    progress.next_release = content.data() + std::min(content.size(), release_step);
    // The caller's own bytes, which it discards after.
    if (give_back) progress.owned = const_cast<char*>(content.data());
    const auto [first, last] = JsonChars::of(content, &progress);
    json::sax_parse(first, last, &sax);
    if (!sax.parse_error_text().empty()) {
        const std::size_t offset = sax.parse_error_position() > 0 ? sax.parse_error_position() - 1 : 0;
        Located malformed = located(name, line_read(content, progress, offset),
                                    "malformed JSON: " + json_reason(sax.parse_error_text()));
        return malformed;
    }
    if (sax.too_deep()) {
        // The parser stopped just past the bracket too many.
        const auto offset = static_cast<std::size_t>(progress.at - content.data());
        return located(name, line_read(content, progress, offset > 0 ? offset - 1 : 0),
                       "nested deeper than " + std::to_string(max_json_depth) + " levels");
    }
    return std::nullopt;
}

}  // namespace

void release_behind(JsonProgress& progress) {
    progress.next_release = progress.at + std::min(release_step, static_cast<std::size_t>(progress.end - progress.at));
    if (!progress.owned) return;
    // Whole pages only, and not the one the parser is in.
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const auto address = [](const char* p) { return reinterpret_cast<std::uintptr_t>(p); };
    const std::uintptr_t from = (address(progress.owned + progress.released) + page - 1) / page * page;
    const std::uintptr_t to = address(progress.at) / page * page - page;
    if (address(progress.at) < 2 * page || to <= from) return;
    const char* done = progress.owned + (to - address(progress.owned));
    const auto lines =
        static_cast<std::size_t>(std::count(static_cast<const char*>(progress.owned + progress.released), done, '\n'));
    // Only a saving: if the system refuses, the text stays as it was.
    if (::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED) != 0) return;
    progress.released_lines += lines;
    progress.released = static_cast<std::size_t>(done - progress.owned);
}

std::size_t line_read(std::string_view text, const JsonProgress& progress, std::size_t offset) {
    if (offset < progress.released) return progress.released_lines + 1;
    return progress.released_lines + line_at(text.substr(progress.released), offset - progress.released);
}

std::size_t json_number_length(std::string_view text) {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        return i > from;
    };
    if (i < text.size() && text[i] == '-') ++i;
    if (i < text.size() && text[i] == '0') {
        ++i;
    } else if (!digits()) {
        return 0;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (!digits()) return 0;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (!digits()) return 0;
    }
    return i;
}

bool beyond_double(std::string_view number) {
    if (number.starts_with('-')) number.remove_prefix(1);
    const std::size_t point = std::min(number.find_first_of(".eE"), number.size());
    const std::size_t exponent_at = std::min(number.find_first_of("eE"), number.size());
    // Where the first digit that is not zero stands: 1 for 1.5, -2 for 0.005.
    std::int64_t magnitude = 0;
    const std::string_view whole = number.substr(0, point);
    const std::size_t first = whole.find_first_not_of('0');
    if (first != std::string_view::npos) {
        magnitude = static_cast<std::int64_t>(whole.size() - first);
    } else {
        const std::string_view fraction =
            point < exponent_at ? number.substr(point + 1, exponent_at - point - 1) : std::string_view();
        const std::size_t digit = fraction.find_first_not_of('0');
        if (digit == std::string_view::npos) return false;  // zero
        magnitude = -static_cast<std::int64_t>(digit);
    }
    if (exponent_at < number.size()) {
        std::string_view e = number.substr(exponent_at + 1);
        const bool negative = e.starts_with('-');
        if (e.starts_with('-') || e.starts_with('+')) e.remove_prefix(1);
        std::int64_t value = 0;
        for (const char c : e) value = std::min<std::int64_t>(value * 10 + (c - '0'), 1'000'000);
        magnitude += negative ? -value : value;
    }
    // The largest double, 1.797…e308, has 309 digits before the point.
    if (magnitude != 309) return magnitude > 309;
    double value = 0;
    return std::from_chars(number.data(), number.data() + number.size(), value).ec == std::errc::result_out_of_range;
}

std::string json_reason(std::string_view what) {
    // "[json.exception.parse_error.101] parse error at line 1, column 2: REASON; last read: '...'"
    const std::size_t column = what.find("column ");
    const std::size_t colon = column == std::string_view::npos ? std::string_view::npos : what.find(": ", column);
    if (colon != std::string_view::npos) what.remove_prefix(colon + 2);
    what = what.substr(0, what.find("; last read"));
    std::string reason = text::replace_invalid_utf8(what.substr(0, 200));
    for (char& c : reason) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return reason;
}

std::optional<Format> detect_json(std::string_view content) {
    CommentSax sax(std::nullopt, nullptr, content.size());
    if (parse(content, {}, sax)) return std::nullopt;
    return sax.format() ? sax.format() : sax.empty_kind();
}

Status read_json(std::string_view content, std::string_view name, std::optional<Format> format, Collector& out,
                 bool give_back) {
    if (format) out.set_format(*format);
    CommentSax sax(format, &out, content.size());
    if (std::optional<Located> malformed = parse(content, name, sax, give_back)) {
        Error error = *malformed;
        return std::move(error.because("malformed"));
    }
    if (!sax.failure().empty()) return std::string(name) + ": " + sax.failure();
    if (!sax.found_comments()) {
        const std::optional<Format> empty = sax.empty_kind();
        if (!empty) {
            return Error(std::string(name) + ": not a known comment file (tried: " + tried_formats(format) + ")")
                .because("unknown_format");
        }
        if (!format) out.set_format(*empty);
    }
    return Status::success();
}

}  // namespace ribbonfall::import::detail
