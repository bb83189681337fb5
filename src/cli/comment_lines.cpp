#include "cli/comment_lines.hpp"

#include "text/unicode_text.hpp"

namespace ribbonfall::cli {

namespace {

bool is_js_space(char32_t c) {
    switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF: return true;
    default: return c >= 0x2000 && c <= 0x200A;
    }
}

}  // namespace

std::vector<std::string> split_comment_lines(std::string_view text) {
    std::vector<std::string> lines;
    while (true) {
        auto newline = text.find('\n');
        auto line = text::trim(text.substr(0, newline), is_js_space);
        if (!line.empty()) lines.emplace_back(line);
        if (newline == std::string_view::npos) break;
        text.remove_prefix(newline + 1);
    }
    return lines;
}

}  // namespace ribbonfall::cli
