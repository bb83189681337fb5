#pragma once

#include <string_view>

namespace ribbonfall::vendor {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// Whether code point c has the Unicode White_Space property.
bool is_unicode_whitespace(char32_t c);

// text without leading and trailing Unicode white space; text must be valid UTF-8.
std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace ribbonfall::vendor
