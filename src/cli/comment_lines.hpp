#pragma once
// Comment lists from plain text, read the way the page reads its text areas.

#include <string>
#include <string_view>
#include <vector>

namespace ribbonfall::cli {

// Splits at line feeds, trims white space in the JavaScript sense (Unicode
// space separators, tabs, no-break and ideographic spaces, line terminators,
// the byte-order mark) and drops empty lines. Duplicates stay.
std::vector<std::string> split_comment_lines(std::string_view text);

// Strict UTF-8 check (no overlongs, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text);

}  // namespace ribbonfall::cli
