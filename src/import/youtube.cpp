// YouTube live chat as yt-dlp saves it: one JSON object per line, each a
// replay action with its time in the video, read one line at a time.
#include <nlohmann/json.hpp>

#include "json_input.hpp"
#include "readers.hpp"
#include "styles.hpp"

namespace ribbonfall::import::detail {
namespace {

using nlohmann::json;

// A line longer than this is no chat action; refusing it bounds the memory
// one line's document takes.
constexpr std::size_t max_line_bytes = std::size_t{4} << 20;

// The member under key, or nullptr when object is not a JSON object or lacks the key, so lookups
// chain through data of any shape without exceptions.
const json* member(const json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Follows the keys one level at a time; nullptr as soon as a level is missing or not an object,
// and the object itself for an empty list.
const json* path(const json& object, std::initializer_list<std::string_view> keys) {
    const json* at = &object;
    for (const std::string_view key : keys) {
        at = member(*at, key);
        if (!at) return nullptr;
    }
    return at;
}

// The string under value's simpleText, or an empty string when value is null, lacks that member or
// holds a non-string there.
std::string simple_text(const json* value) {
    const json* text = value ? member(*value, "simpleText") : nullptr;
    return text && text->is_string() ? text->get<std::string>() : std::string();
}

// A message's runs joined: text as it is, an emoji as itself (a standard
// emoji's id is the character) or, for a channel's own emoji, its first
// shortcut.
std::string runs_text(const json* message) {
    std::string text;
    const json* runs = message ? member(*message, "runs") : nullptr;
    // Without a runs array the message is read as a simpleText instead, so a null message gives an
    // empty text.
    if (!runs || !runs->is_array()) return simple_text(message);
    for (const json& run : *runs) {
        if (const json* t = member(run, "text"); t && t->is_string()) {
            text += t->get_ref<const std::string&>();
            continue;
        }
        const json* emoji = member(run, "emoji");
        if (!emoji) continue;
        const json* custom = member(*emoji, "isCustomEmoji");
        const json* id = member(*emoji, "emojiId");
        const json* shortcuts = member(*emoji, "shortcuts");
        // An emoji counts as standard unless isCustomEmoji is a boolean true. A standard one with
        // a string id adds that id; otherwise the first shortcut is used, and a run with neither
        // adds nothing.
        if (!(custom && custom->is_boolean() && custom->get<bool>()) && id && id->is_string()) {
            text += id->get_ref<const std::string&>();
        } else if (shortcuts && shortcuts->is_array() && !shortcuts->empty() && (*shortcuts)[0].is_string()) {
            text += (*shortcuts)[0].get_ref<const std::string&>();
        }
    }
    return text;
}

// Milliseconds, given as a JSON number or as a trimmed decimal string, become seconds: "12345"
// gives 12.345. Any other type, or a string that cannot be read, gives nullopt.
std::optional<double> offset_seconds(const json* value) {
    if (!value) return std::nullopt;
    std::optional<double> ms;
    if (value->is_number()) ms = value->get<double>();
    if (value->is_string()) ms = parse_decimal(trim_ascii(value->get_ref<const std::string&>()));
    if (!ms) return std::nullopt;
    return *ms / 1000;
}

// Only the three chat renderers below give a comment, each at size 1.0, white and scrolling, with
// the renderer's authorName passed to offer.
void read_item(const json& item, std::optional<double> time, Collector& out) {
    if (!item.is_object() || item.empty()) return out.skip("not a chat message");
    // The object's first member, read through an iterator that outlives the
    // line (items() hands out references into a temporary).
    const auto first = item.begin();
    const std::string& renderer_name = first.key();
    const json& renderer = first.value();
    std::string text;
    const char* kind = nullptr;
    if (renderer_name == "liveChatTextMessageRenderer") {
        text = runs_text(member(renderer, "message"));
    } else if (renderer_name == "liveChatPaidMessageRenderer") {
        text = runs_text(member(renderer, "message"));
        // A paid message without words still shows, as its purchase amount.
        if (text.empty()) text = simple_text(member(renderer, "purchaseAmountText"));
        kind = "paid message";
    } else if (renderer_name == "liveChatPaidStickerRenderer") {
        text = simple_text(member(renderer, "purchaseAmountText"));
        kind = "paid sticker";
    } else {
        return out.skip("not a chat message");
    }
    // The time is checked after the renderer, so an item that is no chat message counts as that
    // even when its line has no time.
    if (!time) return out.skip("bad time");
    // A kind is noted only when offer returns true; plain text messages have none.
    if (out.offer(text, *time, 1.0, "#ffffff", Placement::Scroll, std::nullopt,
                  simple_text(member(renderer, "authorName"))) &&
        kind) {
        out.note_kind(kind);
    }
}

void read_line(const json& line, Collector& out) {
    const json* replay = member(line, "replayChatItemAction");
    if (!replay) return out.skip("not a chat message");
    // The replay's own offset comes first, then the line's top-level one; every action on the line
    // shares this time.
    std::optional<double> time = offset_seconds(member(*replay, "videoOffsetTimeMsec"));
    if (!time) time = offset_seconds(member(line, "videoOffsetTimeMsec"));
    const json* actions = member(*replay, "actions");
    if (!actions || !actions->is_array()) return out.skip("not a chat message");
    for (const json& action : *actions) {
        const json* item = path(action, {"addChatItemAction", "item"});
        // Each action without addChatItemAction.item is skipped on its own, and the rest of the
        // line is still read.
        if (!item) {
            out.skip("not a chat message");
            continue;
        }
        read_item(*item, time, out);
    }
}

}  // namespace

bool looks_like_live_chat(std::string_view content) {
    // Only the first line is looked at (the whole content when it has no newline); either key,
    // quoted, anywhere in it is enough.
    const std::string_view first = content.substr(0, content.find('\n'));
    return first.find("\"replayChatItemAction\"") != std::string_view::npos ||
           first.find("\"addChatItemAction\"") != std::string_view::npos;
}

Status read_live_chat(std::string_view content, std::string_view name, Collector& out) {
    content = without_bom(content);
    // number counts every line from 1, blank ones included, so located errors name the file's own
    // lines.
    for (std::size_t number = 1; !content.empty(); ++number) {
        // find gives npos for a last line without a newline; the min turns that into the content's
        // end.
        const std::size_t end = std::min(content.find('\n'), content.size());
        const std::string_view line = content.substr(0, end);
        content.remove_prefix(std::min(end + 1, content.size()));
        if (trim_ascii(line).empty() || line == "\r") continue;
        // Both limits are checked before parsing, and each stops the whole file with a located
        // error instead of skipping the line.
        if (line.size() > max_line_bytes) {
            return located(name, number, "line longer than " + std::to_string(max_line_bytes) + " bytes");
        }
        if (out.read() >= max_comments_per_file) {
            return located(name, number, "more than " + std::to_string(max_comments_per_file) + " comments");
        }
        json parsed;
        try {
            const auto [first, last] = JsonChars::of(line);
            parsed = json::parse(first, last);
        } catch (const json::parse_error& e) {
            return located(name, number, "malformed JSON: " + json_reason(e.what()));
        }
        read_line(parsed, out);
    }
    return Status::success();
}

}  // namespace ribbonfall::import::detail
