#include "danmaku/emoji_text.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace ribbonfall::danmaku {

namespace {

struct Range {
    char32_t first;
    char32_t last;
};

// Characters below the emoji blocks that show as emoji unless asked otherwise (Emoji_Presentation).
constexpr std::array<Range, 33> presented_ranges{{
    {0x231A, 0x231B}, {0x23E9, 0x23EC}, {0x23F0, 0x23F0}, {0x23F3, 0x23F3}, {0x25FD, 0x25FE}, {0x2614, 0x2615},
    {0x2648, 0x2653}, {0x267F, 0x267F}, {0x2693, 0x2693}, {0x26A1, 0x26A1}, {0x26AA, 0x26AB}, {0x26BD, 0x26BE},
    {0x26C4, 0x26C5}, {0x26CE, 0x26CE}, {0x26D4, 0x26D4}, {0x26EA, 0x26EA}, {0x26F2, 0x26F3}, {0x26F5, 0x26F5},
    {0x26FA, 0x26FA}, {0x26FD, 0x26FD}, {0x2705, 0x2705}, {0x270A, 0x270B}, {0x2728, 0x2728}, {0x274C, 0x274C},
    {0x274E, 0x274E}, {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2795, 0x2797}, {0x27B0, 0x27B0}, {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55},
}};

constexpr char32_t zero_width_joiner = 0x200D;
constexpr char32_t emoji_selector = 0xFE0F;
constexpr char32_t text_selector = 0xFE0E;
constexpr char32_t keycap = 0x20E3;

bool is_regional_indicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

// The emoji blocks (but the enclosed letters and digits before the regional
// indicators, which are emoji only when asked), and the presented characters below them.
bool is_pictograph(char32_t c) {
    if (c >= 0x1F000 && c <= 0x1FAFF) return c < 0x1F100 || c > 0x1F1E5;
    return std::any_of(presented_ranges.begin(), presented_ranges.end(),
                       [c](const Range& r) { return c >= r.first && c <= r.last; });
}

// What follows an emoji and belongs to it: presentation selectors, skin
// tones, the keycap mark and tag characters.
bool belongs_to_emoji(char32_t c) {
    return c == emoji_selector || c == text_selector || (c >= 0x1F3FB && c <= 0x1F3FF) || c == keycap ||
           (c >= 0xE0020 && c <= 0xE007F);
}

struct ShortName {
    char32_t c;
    std::string_view name;
};

// The emoji comments use most, by their common short names; sorted.
constexpr ShortName short_names[] = {
    {0x2728, "sparkles"},    {0x2764, "heart"},        {0x2B50, "star"},           {0x1F339, "rose"},
    {0x1F389, "tada"},       {0x1F431, "cat"},         {0x1F436, "dog"},           {0x1F440, "eyes"},
    {0x1F44C, "ok_hand"},    {0x1F44D, "thumbsup"},    {0x1F44E, "thumbsdown"},    {0x1F44F, "clap"},
    {0x1F480, "skull"},      {0x1F4AA, "muscle"},      {0x1F4AF, "100"},           {0x1F525, "fire"},
    {0x1F600, "grinning"},   {0x1F601, "grin"},        {0x1F602, "joy"},           {0x1F603, "smiley"},
    {0x1F604, "smile"},      {0x1F605, "sweat_smile"}, {0x1F606, "laughing"},      {0x1F609, "wink"},
    {0x1F60A, "blush"},      {0x1F60D, "heart_eyes"},  {0x1F60E, "sunglasses"},    {0x1F618, "kissing_heart"},
    {0x1F621, "rage"},       {0x1F62D, "sob"},         {0x1F631, "scream"},        {0x1F633, "flushed"},
    {0x1F634, "sleeping"},   {0x1F64F, "pray"},        {0x1F914, "thinking"},      {0x1F917, "hugs"},
    {0x1F921, "clown_face"}, {0x1F923, "rofl"},        {0x1F97A, "pleading_face"},
};

// The code point at text[i] and its length; a byte that starts no
// well-formed sequence stands for itself (as a value no emoji has).
struct Decoded {
    char32_t c;
    std::size_t length;
};
Decoded decode_at(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t n = 0;
    char32_t c = 0;
    if (lead < 0x80) return {lead, 1};
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
        c = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        c = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        c = lead & 0x07u;
    } else {
        return {0xFFFD, 1};
    }
    if (i + n > text.size()) return {0xFFFD, 1};
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return {0xFFFD, 1};
        c = (c << 6) | (byte(i + k) & 0x3Fu);
    }
    return {c, n};
}

std::string name_of(char32_t first, char32_t second) {
    if (is_regional_indicator(first) && is_regional_indicator(second)) {
        const char flag[] = {':',
                             'f',
                             'l',
                             'a',
                             'g',
                             '_',
                             static_cast<char>('a' + (first - 0x1F1E6)),
                             static_cast<char>('a' + (second - 0x1F1E6)),
                             ':'};
        return std::string(flag, sizeof flag);
    }
    const auto* found = std::lower_bound(std::begin(short_names), std::end(short_names), first,
                                         [](const ShortName& entry, char32_t c) { return entry.c < c; });
    std::string name = ":";
    name.append(found != std::end(short_names) && found->c == first ? found->name : "emoji");
    name.push_back(':');
    return name;
}

constexpr bool sorted_names() {
    for (std::size_t i = 1; i < std::size(short_names); ++i) {
        if (short_names[i - 1].c >= short_names[i].c) return false;
    }
    return true;
}
static_assert(sorted_names());

}  // namespace

std::string emoji_as(std::string_view text, EmojiForm form) {
    if (form == EmojiForm::Keep) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const Decoded first = decode_at(text, i);
        const Decoded next = i + first.length < text.size() ? decode_at(text, i + first.length) : Decoded{0, 0};
        const bool emoji =
            is_pictograph(first.c) || (next.length > 0 && (next.c == emoji_selector || next.c == keycap));
        if (!emoji) {
            out.append(text.substr(i, first.length));
            i += first.length;
            continue;
        }
        // The emoji's whole sequence: a flag's second indicator, then what belongs to it, then joined parts.
        std::size_t end = i + first.length;
        char32_t second = 0;
        if (is_regional_indicator(first.c) && next.length > 0 && is_regional_indicator(next.c)) {
            second = next.c;
            end += next.length;
        }
        while (end < text.size()) {
            const Decoded after = decode_at(text, end);
            if (belongs_to_emoji(after.c)) {
                end += after.length;
            } else if (after.c == zero_width_joiner) {
                // The joined part (a pictograph, or a sign such as U+2640), never a letter or line break of ASCII.
                end += after.length;
                if (end < text.size() && decode_at(text, end).c >= 0x80) end += decode_at(text, end).length;
            } else {
                break;
            }
        }
        if (form == EmojiForm::Text) out += name_of(first.c, second);
        i = end;
    }
    return out;
}

}  // namespace ribbonfall::danmaku
