#include "text/unicode_text.hpp"

#include <cstddef>

namespace ribbonfall::text {
namespace {

unsigned char byte_at(std::string_view text, std::size_t i) { return static_cast<unsigned char>(text[i]); }

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Length of the sequence a lead byte starts; 0 for a byte that cannot lead.
std::size_t sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Decodes the code point at text[i..i+n); the sequence is known to be valid.
char32_t decode(std::string_view text, std::size_t i, std::size_t n) {
    static constexpr unsigned char lead_mask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t c = byte_at(text, i) & lead_mask[n];
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (byte_at(text, i + k) & 0x3F);
    return c;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = byte_at(text, i);
        const std::size_t n = sequence_length(lead);
        if (n == 0 || i + n > text.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            if (!is_continuation(byte_at(text, i + k))) return false;
        }
        if (n > 1) {
            const unsigned char second = byte_at(text, i + 1);
            if (lead == 0xE0 && second < 0xA0) return false;  // overlong
            if (lead == 0xED && second > 0x9F) return false;  // surrogate
            if (lead == 0xF0 && second < 0x90) return false;  // overlong
            if (lead == 0xF4 && second > 0x8F) return false;  // above U+10FFFF
        }
        i += n;
    }
    return true;
}

bool is_unicode_whitespace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_unicode_whitespace(std::string_view text) { return trim(text, is_unicode_whitespace); }

std::string_view trim(std::string_view text, bool (*is_space)(char32_t)) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t n = sequence_length(byte_at(text, begin));
        if (n == 0 || begin + n > text.size() || !is_space(decode(text, begin, n))) break;
        begin += n;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && is_continuation(byte_at(text, start))) --start;
        const std::size_t n = end - start;
        if (sequence_length(byte_at(text, start)) != n || !is_space(decode(text, start, n))) {
            break;
        }
        end = start;
    }
    return text.substr(begin, end - begin);
}

}  // namespace ribbonfall::text
