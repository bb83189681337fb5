#pragma once
// Comment lists from plain text, read the way the page reads its text areas.

#include <string>
#include <string_view>
#include <vector>

namespace ribbonfall::cli {

// Splits at line feeds, trims white space in the JavaScript sense (Unicode
// space separators, tabs, no-break and ideographic spaces, line terminators,
// the byte-order mark) and drops empty lines. Duplicates stay. The text must
// be valid UTF-8.
std::vector<std::string> split_comment_lines(std::string_view text);

}  // namespace ribbonfall::cli
