#include "cli/comment_lines.hpp"

namespace ribbonfall::cli {

namespace {

bool is_js_space(char32_t c) {
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

// Decodes the character at `i` (text already known valid); sets `length`.
char32_t decode_at(std::string_view s, std::size_t i, std::size_t& length) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) { length = 1; return b; }
    length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    char32_t c = b & (0x3F >> (length - 1));
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return c;
}

std::string_view trim(std::string_view line) {
    std::size_t begin = 0, length = 0;
    while (begin < line.size() && is_js_space(decode_at(line, begin, length))) begin += length;
    std::size_t end = line.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(line[start]) & 0xC0) == 0x80) --start;
        if (!is_js_space(decode_at(line, start, length))) break;
        end = start;
    }
    return line.substr(begin, end - begin);
}

}  // namespace

bool is_valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        std::size_t length;
        char32_t min;
        if (b < 0x80) { ++i; continue; }
        if ((b & 0xE0) == 0xC0) { length = 2; min = 0x80; }
        else if ((b & 0xF0) == 0xE0) { length = 3; min = 0x800; }
        else if ((b & 0xF8) == 0xF0) { length = 4; min = 0x10000; }
        else return false;
        if (i + length > s.size()) return false;
        char32_t c = b & (0x3F >> (length - 1));
        for (std::size_t k = 1; k < length; ++k) {
            auto cont = static_cast<unsigned char>(s[i + k]);
            if ((cont & 0xC0) != 0x80) return false;
            c = (c << 6) | (cont & 0x3F);
        }
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

std::vector<std::string> split_comment_lines(std::string_view text) {
    std::vector<std::string> lines;
    while (true) {
        auto newline = text.find('\n');
        auto line = trim(text.substr(0, newline));
        if (!line.empty()) lines.emplace_back(line);
        if (newline == std::string_view::npos) break;
        text.remove_prefix(newline + 1);
    }
    return lines;
}

}  // namespace ribbonfall::cli
