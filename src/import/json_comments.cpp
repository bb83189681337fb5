// The JSON formats read with a parse callback: each comment object is read
// when it closes and then thrown away, so memory holds the file and the
// comments kept, never the whole document.
#include <algorithm>
#include <array>
#include <stdexcept>

#include <nlohmann/json.hpp>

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

// The format of a file without comments, by its top object's keys.
std::optional<Format> empty_kind(const json& root) {
    if (!root.is_object()) return std::nullopt;
    if (root.contains("elems")) return Format::BilibiliJson;
    if (root.contains("threads") || root.contains("data")) return Format::NicoJson;
    if (root.contains("comments")) return root.contains("count") ? Format::DanDanPlay : Format::Twitch;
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

struct Found {
    Format format;
};

// "malformed JSON: REASON" at the line of the parse error.
Located parse_failure(std::string_view content, std::string_view name, const json::parse_error& e) {
    const std::size_t offset = e.byte > 0 ? e.byte - 1 : 0;
    return located(name, line_at(content, offset), "malformed JSON: " + json_reason(e.what()));
}

}  // namespace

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
    try {
        const json root = json::parse(content, [](int depth, json::parse_event_t event, json& parsed) {
            if (event != json::parse_event_t::object_end || depth == 0) return true;
            if (const std::optional<Format> kind = comment_kind(parsed)) throw Found{*kind};
            return true;
        });
        return empty_kind(root);
    } catch (const Found& found) {
        return found.format;
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

Status read_json(std::string_view content, std::string_view name, std::optional<Format> format, Collector& out) {
    if (!format) format = detect_json(content);
    if (!format) {
        // Either it does not parse (the reading below says where) or it is none of ours.
        try {
            const json ignored = json::parse(content, [](int, json::parse_event_t, json&) { return false; });
        } catch (const json::parse_error& e) {
            return parse_failure(content, name, e);
        }
        return std::string(name) +
               ": unknown JSON comment format (no comment of Bilibili, NicoNico, Twitch or "
               "DanDanPlay found)";
    }
    out.set_format(*format);
    try {
        const json rest = json::parse(content, [&](int depth, json::parse_event_t event, json& parsed) {
            if (event != json::parse_event_t::object_end || depth == 0) return true;
            const std::optional<Format> kind = comment_kind(parsed);
            // Other objects (threads, a comment's own fields) stay until their parent is read.
            if (!kind) return true;
            if (*kind != *format) {
                throw std::runtime_error("not a " + std::string(kind_label(*format)) +
                                         " file (its comments look like " + std::string(kind_label(*kind)) + ")");
            }
            if (out.read() >= max_comments_per_file) {
                throw std::runtime_error("more than " + std::to_string(max_comments_per_file) + " comments");
            }
            switch (*kind) {
            case Format::BilibiliJson: read_bilibili_json(parsed, out); break;
            case Format::NicoJson: read_nico_json(parsed, out); break;
            case Format::Twitch: read_twitch(parsed, out); break;
            default: read_dandanplay(parsed, out); break;
            }
            return false;
        });
    } catch (const json::parse_error& e) {
        return parse_failure(content, name, e);
    } catch (const json::exception& e) {
        return std::string(name) + ": malformed JSON: " + printable(e.what());
    } catch (const std::runtime_error& e) {
        return std::string(name) + ": " + e.what();
    }
    return Status::success();
}

}  // namespace ribbonfall::import::detail
