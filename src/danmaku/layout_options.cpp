/*
 * Decodes the request's layout JSON object into LayoutOptions, starting from the given defaults
 * and overwriting only the keys present. read checks the object's shape, rejects unknown keys and
 * the speed/cross_seconds pair, then runs the layout_options table, where each key's reader uses
 * the helpers here to check kind, range from the limits table, and order within pairs. Every
 * refusal is thrown as an Error through refuse, and decode_layout turns it into a Result. The same
 * word tables that parse choices also map enum values back to their words in layout_word.
 */
#include <algorithm>
#include <cmath>

#include "danmaku/decode.hpp"
#include "danmaku/layout.hpp"
#include "danmaku/limits.hpp"
#include "danmaku/text_form.hpp"
#include "object_table.hpp"
#include "text/unicode_text.hpp"

namespace ribbonfall::danmaku {

namespace {

using Fault = Error::Fault;

// `value`: the number or pair refused, as written in the message.
[[noreturn]] void refuse(std::string message, std::string_view name = {}, Fault fault = Fault::Other,
                         std::string value = {}) {
    // The field gets the "layout." prefix only when a name is given; read's whole-object refusals
    // pass none, so their errors name no field.
    Error error =
        Error::refused(std::move(message), name.empty() ? std::string() : "layout." + std::string(name), fault);
    // The refused value goes onto the error before it is thrown; refusals about kind or shape pass
    // none.
    throw std::move(error.with_value(std::move(value)));
}

// shown prints a double through text_form's float form; shown_whole truncates to int64 first, so
// integer bounds print without a fraction.
std::string shown(double d) { return text_form::format_float(d); }
std::string shown_whole(double d) { return text_form::format_int(static_cast<std::int64_t>(d)); }

// Returns the value unchanged so callers can chain get<> onto it; a failed check throws, with the
// value described as it was given.
const nlohmann::json& expect(const nlohmann::json& value, bool ok, std::string_view name, std::string_view what) {
    if (!ok) {
        refuse("layout." + std::string(name) + " must be " + std::string(what) + ", got " + describe_json(value), name);
    }
    return value;
}

// Any JSON number, integer or floating, is read as a double; no range is checked here.
double number(const nlohmann::json& value, std::string_view name) {
    return expect(value, value.is_number(), name, "a number").get<double>();
}

// A number within the field's limits.
double number_in(const nlohmann::json& value, std::string_view name) {
    const double d = number(value, name);
    const FieldLimit& limit = field_limit("layout." + std::string(name));
    if (!limit.admits(d)) {
        // range_for names a quiet bound only when this value breaks it, so the message shows just
        // the bounds that matter.
        refuse("layout." + std::string(name) + " must be a finite number " + limit.range_for(d, shown) + ", got " +
                   shown(d),
               name, Fault::OutOfRange, shown(d));
    }
    return d;
}

std::int64_t whole(const nlohmann::json& value, std::string_view name) {
    // Only integer JSON kinds pass, so 3.0 is refused as not a whole number, before any range
    // check.
    expect(value, value.is_number_integer() || value.is_number_unsigned(), name, "a whole number");
    const FieldLimit& limit = field_limit("layout." + std::string(name));
    const std::string what = "layout." + std::string(name) + " must be " + limit.range(shown_whole) + ", got ";
    // Within the limits, the value fits an int64 and a double exactly.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(*limit.max)) {
        refuse(what + value.dump(), name, Fault::OutOfRange, value.dump());
    }
    const auto i = value.get<std::int64_t>();
    // admits checks both bounds and integrality on the converted value.
    if (!limit.admits(static_cast<double>(i))) {
        refuse(what + std::to_string(i), name, Fault::OutOfRange, std::to_string(i));
    }
    return i;
}

// Only the shape is checked; callers check each element under the pair's own key, so element
// errors name the pair field.
const nlohmann::json& pair(const nlohmann::json& value, std::string_view name) {
    return expect(value, value.is_array() && value.size() == 2, name, "a list of two numbers");
}

template <class Choice>
struct Word {
    std::string_view word;
    Choice choice;
};

constexpr Word<LayoutMode> mode_words[] = {{"random", LayoutMode::Random}, {"lanes", LayoutMode::Lanes}};
constexpr Word<Overflow> overflow_words[] = {
    {"delay", Overflow::Delay}, {"drop", Overflow::Drop}, {"overlap", Overflow::Overlap}};
constexpr Word<TrackPacking> tracks_words[] = {{"per-comment", TrackPacking::PerComment},
                                               {"packed", TrackPacking::Packed}};
constexpr Word<FixedLayer> fixed_layer_words[] = {{"own", FixedLayer::Own}, {"shared", FixedLayer::Shared}};
constexpr Word<EmbedFont> embed_font_words[] = {
    {"missing", EmbedFont::Missing}, {"always", EmbedFont::Always}, {"never", EmbedFont::Never}};
constexpr Word<EmojiForm> emoji_words[] = {
    {"keep", EmojiForm::Keep}, {"drop", EmojiForm::Drop}, {"text", EmojiForm::Text}};

template <class Choice, std::size_t N>
Choice choice(const nlohmann::json& value, std::string_view name, const Word<Choice> (&words)[N]) {
    std::string names;
    // Non-string values fail every comparison, so the loop runs to the end and lists every word,
    // e.g. "\"random\", \"lanes\"" for mode. Matching is exact and case-sensitive.
    for (const auto& [word, c] : words) {
        if (value.is_string() && value.get<std::string>() == word) return c;
        names += (names.empty() ? "\"" : ", \"") + std::string(word) + "\"";
    }
    refuse("layout." + std::string(name) + " must be one of " + names + ", got " + describe_json(value), name);
}

template <class Choice, std::size_t N>
std::string_view word_of(Choice c, const Word<Choice> (&words)[N]) {
    for (const auto& [word, named] : words) {
        if (named == c) return word;
    }
    // An enum value absent from the table maps to an empty view.
    return {};
}

void read_frame(const nlohmann::json& value, LayoutOptions& layout) {
    const auto& frame = pair(value, "frame");
    // Width, then height; both elements are checked against the single "frame" limit.
    layout.frame_width = static_cast<int>(whole(frame[0], "frame"));
    layout.frame_height = static_cast<int>(whole(frame[1], "frame"));
}

// The family stands between quotes inside the title's style.
void read_font(const nlohmann::json& value, LayoutOptions& layout) {
    const std::string font = expect(value, value.is_string(), "font", "a text").get<std::string>();
    // size() counts UTF-8 bytes, so the 200 cap is on bytes. Control bytes below 0x20 and DEL are
    // rejected along with the listed punctuation.
    const bool plain = !font.empty() && font.size() <= 200 && font.find_first_of("'\";\\<>{}") == std::string::npos &&
                       std::none_of(font.begin(), font.end(),
                                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }) &&
                       text::count_noncharacters(font) == 0;
    if (!plain) {
        refuse(
            "layout.font must be a font family name (1 to 200 characters, without quotes, ';', '\\', '<', '>', "
            "braces, control characters or noncharacters), got " +
                describe_json(value),
            "font");
    }
    layout.font = font;
}

void read_font_sizes(const nlohmann::json& value, LayoutOptions& layout) {
    const auto& sizes = pair(value, "font_sizes");
    layout.font_min = static_cast<std::uint32_t>(whole(sizes[0], "font_sizes"));
    layout.font_max = static_cast<std::uint32_t>(whole(sizes[1], "font_sizes"));
    // Equal sizes such as [24, 24] pass; [30, 20] is refused as an order error carrying "[30,
    // 20]".
    if (layout.font_min > layout.font_max) {
        const std::string got = "[" + std::to_string(layout.font_min) + ", " + std::to_string(layout.font_max) + "]";
        refuse("layout.font_sizes must be [min, max] with min at most max, got " + got, "font_sizes", Fault::Order,
               got);
    }
}

void read_area(const nlohmann::json& value, LayoutOptions& layout) {
    const auto& area = pair(value, "area");
    layout.area_top = number_in(area[0], "area");
    layout.area_bottom = number_in(area[1], "area");
    // Written as a negation so equal values are refused too; [0.5, 0.5] fails as an order error.
    if (!(layout.area_top < layout.area_bottom)) {
        const std::string got = "[" + shown(layout.area_top) + ", " + shown(layout.area_bottom) + "]";
        refuse("layout.area must be [top, bottom] with top above bottom, got " + got, "area", Fault::Order, got);
    }
}

using Option = object_table::Member<LayoutOptions>;

// Entry order is the read order and the order keys are listed when an unknown one is refused.
// Captureless lambdas convert to Member's plain function pointer.
constexpr Option layout_options[] = {
    {"mode", [](const auto& v, LayoutOptions& l) { l.mode = choice(v, "mode", mode_words); }},
    {"frame", read_frame},
    {"speed", [](const auto& v, LayoutOptions& l) { l.speed = number_in(v, "speed"); }},
    {"cross_seconds", [](const auto& v, LayoutOptions& l) { l.cross_seconds = number_in(v, "cross_seconds"); }},
    {"font", read_font},
    {"font_sizes", read_font_sizes},
    {"text_scale", [](const auto& v, LayoutOptions& l) { l.text_scale = number_in(v, "text_scale"); }},
    {"area", read_area},
    {"overflow", [](const auto& v, LayoutOptions& l) { l.overflow = choice(v, "overflow", overflow_words); }},
    {"tracks", [](const auto& v, LayoutOptions& l) { l.tracks = choice(v, "tracks", tracks_words); }},
    {"fixed_seconds", [](const auto& v, LayoutOptions& l) { l.fixed_seconds = number_in(v, "fixed_seconds"); }},
    {"fixed_layer",
     [](const auto& v, LayoutOptions& l) { l.fixed_layer = choice(v, "fixed_layer", fixed_layer_words); }},
    {"line_spacing", [](const auto& v, LayoutOptions& l) { l.line_spacing = number_in(v, "line_spacing"); }},
    {"gap", [](const auto& v, LayoutOptions& l) { l.gap = number_in(v, "gap"); }},
    {"max_delay", [](const auto& v, LayoutOptions& l) { l.max_delay = number_in(v, "max_delay"); }},
    {"embed_font", [](const auto& v, LayoutOptions& l) { l.embed_font = choice(v, "embed_font", embed_font_words); }},
    {"emoji", [](const auto& v, LayoutOptions& l) { l.emoji = choice(v, "emoji", emoji_words); }},
};

LayoutOptions read(const nlohmann::json& object, const LayoutOptions& defaults) {
    // Shape first, then unknown keys, then the exclusive pair, so a misspelt key is refused before
    // any value is read.
    if (!object.is_object()) refuse("layout must be an object, got " + describe_json(object));
    object_table::refuse_unknown_keys<LayoutOptions>(object, "layout", layout_options);
    // Either key alone is allowed; both together are refused even when they agree.
    if (object.contains("speed") && object.contains("cross_seconds")) {
        refuse("layout takes either speed or cross_seconds, not both");
    }
    // Keys left out keep their default values.
    LayoutOptions layout = defaults;
    object_table::read_members<LayoutOptions>(object, layout_options, layout);
    return layout;
}

}  // namespace

// Only Error is caught; a logic_error from field_limit, for a key without numeric limits, still
// propagates.
Result<LayoutOptions> decode_layout(const nlohmann::json& value, const LayoutOptions& defaults) {
    try {
        return read(value, defaults);
    } catch (const Error& e) {
        return e;
    }
}

// Each overload returns the request word for an enum value, or an empty view for one no table
// names.
std::string_view layout_word(LayoutMode mode) { return word_of(mode, mode_words); }
std::string_view layout_word(Overflow overflow) { return word_of(overflow, overflow_words); }
std::string_view layout_word(TrackPacking tracks) { return word_of(tracks, tracks_words); }
std::string_view layout_word(FixedLayer layer) { return word_of(layer, fixed_layer_words); }
std::string_view layout_word(EmbedFont embed) { return word_of(embed, embed_font_words); }
std::string_view layout_word(EmojiForm emoji) { return word_of(emoji, emoji_words); }

}  // namespace ribbonfall::danmaku
