#pragma once
// A comment's text as lines of code points, and the few character classes
// that decide which face draws a character.

#include <cstdint>
#include <string_view>
#include <vector>

namespace ribbonfall::fonts {

// HarfBuzz takes code points as 32-bit unsigned integers.
using CodePoints = std::vector<std::uint32_t>;

// The text's lines (LF, CR, CRLF, NEL, U+2028, U+2029 end a line, as
// text::with_line_feeds has it; an empty text is
// one empty line). Ill-formed UTF-8 becomes U+FFFD, a tab becomes a space, and
// other control characters are left out since they draw nothing.
std::vector<CodePoints> split_lines(std::string_view utf8_text);

// East Asian Wide or Fullwidth, by block: what takes a whole em in a CJK font.
bool is_wide(std::uint32_t c);

// Shown as a colour emoji unless a text variation selector follows.
bool has_emoji_presentation(std::uint32_t c);

// Marks, joiners, variation selectors and tag characters: they belong to the
// character before them and must be shaped with its face.
bool joins_previous(std::uint32_t c);

// Takes no room on its own: non-spacing and enclosing marks, joiners,
// variation selectors and other format characters.
bool is_invisible(std::uint32_t c);

inline constexpr std::uint32_t zero_width_joiner = 0x200D;
inline constexpr std::uint32_t text_presentation_selector = 0xFE0E;
inline constexpr std::uint32_t emoji_presentation_selector = 0xFE0F;

}  // namespace ribbonfall::fonts
