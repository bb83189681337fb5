#pragma once
// UTF-8 checks and trimming, shared by everything that reads text from files.

#include <cstddef>
#include <string>
#include <string_view>

namespace ribbonfall::text {

// The longest comment, in code points, any reader keeps: longer ones are
// outside input no title can show, and each would be copied per title.
inline constexpr std::size_t max_comment_characters = 1000;

// Code points in valid UTF-8 text (its bytes that do not continue a sequence).
std::size_t code_point_count(std::string_view text);

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// text with each maximal ill-formed subpart replaced by U+FFFD, so outside
// bytes can be quoted in messages and JSON; valid text comes back unchanged.
std::string replace_invalid_utf8(std::string_view text);

// Whether c is one of Unicode's 66 noncharacters: U+FDD0..U+FDEF and the
// last two code points of every plane (U+FFFE, U+FFFF, U+1FFFE, ..., U+10FFFF).
constexpr bool is_noncharacter(char32_t c) { return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE; }

// The length of the UTF-8 sequence at text[i] when it encodes a noncharacter
// or a surrogate (which well-formed UTF-8 never holds, but text joined from
// UTF-16 halves may); else 0. No text format carries either.
std::size_t noncharacter_at(std::string_view text, std::size_t i);

// How many sequences noncharacter_at finds in text.
std::size_t count_noncharacters(std::string_view text);

// Whether text breaks a line otherwise than with LF: with CR (alone or before
// LF), NEL (U+0085), LINE SEPARATOR (U+2028) or PARAGRAPH SEPARATOR (U+2029).
bool has_other_line_breaks(std::string_view text);

// text with each of those line breaks (CRLF as one) turned into LF, the one
// form of a new line that the layout, the overlay video and every writer
// take; text must be valid UTF-8.
std::string with_line_feeds(std::string_view text);

// Whether code point c has the Unicode White_Space property.
bool is_unicode_whitespace(char32_t c);

// text without the leading and trailing code points for which is_space holds;
// text must be valid UTF-8.
std::string_view trim(std::string_view text, bool (*is_space)(char32_t));

// text without leading and trailing Unicode white space; text must be valid UTF-8.
std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace ribbonfall::text
