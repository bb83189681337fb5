#pragma once
// Comment lists from plain text, read the way the page reads its text areas.

#include <string>
#include <string_view>
#include <vector>

#include "ribbonfall/result.hpp"

namespace ribbonfall::cli {

// Splits at line ends (LF, CRLF or a lone CR), trims white space in the
// JavaScript sense (Unicode space separators, tabs, no-break and ideographic
// spaces, line terminators, the byte-order mark) and drops empty lines.
// Duplicates stay. The text must be valid UTF-8.
std::vector<std::string> split_comment_lines(std::string_view text);

// The comments of a level file, split as above. Refused: text that is not
// UTF-8 ("NAME is not UTF-8 text"), and as "NAME:LINE: reason" a line with a
// control character other than tab or longer than text::max_comment_characters.
Result<std::vector<std::string>> read_comment_lines(std::string_view text, std::string_view name);

}  // namespace ribbonfall::cli
