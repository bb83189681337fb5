/*
 * Decodes UTF-8 comment text into lines of code points and answers the character-class questions
 * that width estimates and face choice ask. split_lines drives decode_one across the text,
 * dropping control characters and turning tabs into spaces. is_wide and has_emoji_presentation
 * binary-search sorted range tables whose order is checked at compile time. joins_previous and
 * is_invisible ask HarfBuzz's default Unicode functions for the general category. No function
 * keeps state between calls.
 */
#include "code_points.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <hb.h>

namespace ribbonfall::fonts {

namespace {

constexpr std::uint32_t replacement_character = 0xFFFD;

// Inclusive at both ends; sorted_and_disjoint rejects a range whose first exceeds its last.
struct Range {
    std::uint32_t first;
    std::uint32_t last;
};

// Example in wide_ranges: c = 0x3040 skips {0x2E80, 0x303E} since its last is below c, lands on
// {0x3041, 0x33FF}, and fails because 0x3041 > c, so the answer is false.
template <std::size_t N>
bool in_ranges(const std::array<Range, N>& ranges, std::uint32_t c) {
    // Sorted and disjoint: the first range ending at or after c is the only candidate.
    const auto it = std::lower_bound(ranges.begin(), ranges.end(), c,
                                     [](const Range& range, std::uint32_t value) { return range.last < value; });
    // A c above the last range's end leaves it at end and gives false.
    return it != ranges.end() && it->first <= c;
}

// The Wide and Fullwidth blocks that comments use; an estimate needs no more.
constexpr std::array<Range, 24> wide_ranges{{
    {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F251}, {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF},
    {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
}};

// Emoji_Presentation: exact below U+10000; above, the emoji blocks as wholes
// (the few text-default pictographs in them also come out in colour).
constexpr std::array<Range, 51> emoji_presentation_ranges{{
    {0x231A, 0x231B},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},
    {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},   {0x26D4, 0x26D4},
    {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},   {0x26FA, 0x26FA},   {0x26FD, 0x26FD},
    {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},
    {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F1E6, 0x1F1FF}, {0x1F201, 0x1F201}, {0x1F21A, 0x1F21A},
    {0x1F22F, 0x1F22F}, {0x1F232, 0x1F236}, {0x1F238, 0x1F23A}, {0x1F250, 0x1F251}, {0x1F300, 0x1F64F},
    {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7EB}, {0x1F7F0, 0x1F7F0}, {0x1F90C, 0x1F9FF}, {0x1FA70, 0x1FAFF},
    {0x1FB00, 0x1FB00},
}};

template <std::size_t N>
constexpr bool sorted_and_disjoint(const std::array<Range, N>& ranges) {
    for (std::size_t i = 0; i < N; ++i) {
        // Overlapping or repeated ranges fail; ranges that merely touch, such as last 5 then first
        // 6, pass.
        if (ranges[i].first > ranges[i].last || (i > 0 && ranges[i - 1].last >= ranges[i].first)) return false;
    }
    return true;
}
// A table edited out of order stops the build instead of making in_ranges silently miss
// characters.
static_assert(sorted_and_disjoint(wide_ranges));
static_assert(sorted_and_disjoint(emoji_presentation_ranges));

hb_unicode_general_category_t category(std::uint32_t c) {
    return hb_unicode_general_category(hb_unicode_funcs_get_default(), c);
}

// CR followed by LF is collapsed into one break by split_lines, not here.
bool is_line_break(std::uint32_t c) { return c == U'\n' || c == U'\r' || c == 0x85 || c == 0x2028 || c == 0x2029; }

// This also covers LF, CR, tab and U+0085, so split_lines must test line breaks and tabs before
// it.
bool is_control(std::uint32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// One code point from the front of text; ill-formed sequences give U+FFFD and
// consume one byte, so decoding always moves on.
std::pair<std::uint32_t, std::size_t> decode_one(std::string_view text) {
    // Going through unsigned char keeps bytes at 0x80 and above from sign-extending.
    const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(text[i])); };
    const std::uint32_t lead = byte(0);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    std::uint32_t c = 0;
    std::uint32_t minimum = 0;
    // Leads 0xC0 and 0xC1 could only start overlong two-byte forms, and leads above 0xF4 only
    // values beyond U+10FFFF, so they fall to the else branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, c = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, c = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, c = lead & 0x07, minimum = 0x10000;
    } else {
        return {replacement_character, 1};
    }
    // A sequence cut short at the end of the text consumes only its lead, so each remaining byte
    // is decoded on its own.
    if (text.size() < length) return {replacement_character, 1};
    for (std::size_t i = 1; i < length; ++i) {
        const std::uint32_t next = byte(i);
        // Only the lead is consumed, so the offending byte is decoded afresh: "\xE4A" gives U+FFFD
        // then 'A'.
        if ((next & 0xC0) != 0x80) return {replacement_character, 1};
        c = (c << 6) | (next & 0x3F);
    }
    // minimum rejects overlong forms, e.g. E0 80 80 decodes to 0, below 0x800; F4 90 80 80 decodes
    // to 0x110000 and is rejected as beyond range.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {replacement_character, 1};
    return {c, length};
}

}  // namespace

// Starting with one empty line makes an empty text one empty line, and each break appends a line,
// so "a\n" gives {'a'} and {} and "a\r\nb" gives {'a'} and {'b'}.
std::vector<CodePoints> split_lines(std::string_view utf8_text) {
    std::vector<CodePoints> lines(1);
    while (!utf8_text.empty()) {
        const auto [c, length] = decode_one(utf8_text);
        utf8_text.remove_prefix(length);
        if (is_line_break(c)) {
            // Skipping the LF here is what stops CRLF from producing an empty line between.
            if (c == U'\r' && !utf8_text.empty() && utf8_text.front() == '\n') utf8_text.remove_prefix(1);
            lines.emplace_back();
        } else if (c == U'\t') {
            lines.back().push_back(U' ');
        } else if (!is_control(c)) {
            lines.back().push_back(c);
        }
    }
    return lines;
}

bool is_wide(std::uint32_t c) { return in_ranges(wide_ranges, c); }

bool has_emoji_presentation(std::uint32_t c) { return in_ranges(emoji_presentation_ranges, c); }

// ZWJ and the tag characters are format characters, not marks, so the category test alone would
// miss them.
bool joins_previous(std::uint32_t c) {
    if (c == zero_width_joiner || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) ||
        (c >= 0xE0020 && c <= 0xE007F)) {
        return true;
    }
    switch (category(c)) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK: return true;
    default: return false;
    }
}

// Spacing marks are left out because they advance the pen; format characters such as ZWJ are in.
bool is_invisible(std::uint32_t c) {
    switch (category(c)) {
    case HB_UNICODE_GENERAL_CATEGORY_FORMAT:
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK: return true;
    default: return false;
    }
}

}  // namespace ribbonfall::fonts
