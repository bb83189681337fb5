/*
 * Works on UTF-8 byte by byte through string_view: validation, repair with U+FFFD, counting,
 * spotting noncharacters and surrogates, normalising line breaks and trimming. sequence_at applies
 * the well-formed byte ranges and is shared by is_valid_utf8 and replace_invalid_utf8. trim,
 * code_point_count and with_line_feeds assume valid input and use the lighter sequence_length and
 * decode.
 */
#include "text/unicode_text.hpp"

#include <cstddef>

namespace ribbonfall::text {
namespace {

unsigned char byte_at(std::string_view text, std::size_t i) { return static_cast<unsigned char>(text[i]); }

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Length of the sequence a lead byte starts; 0 for a byte that cannot lead.
std::size_t sequence_length(unsigned char lead) {
    // C0 and C1 could only start overlong two-byte forms, and F5 and above would go past U+10FFFF,
    // so none of them can lead.
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Decodes the code point at text[i..i+n); the sequence is known to be valid.
char32_t decode(std::string_view text, std::size_t i, std::size_t n) {
    // Indexed by sequence length to keep the lead byte's payload bits: for C3 A9, 0xC3 & 0x1F = 3,
    // then (3 << 6) | 0x29 = 0xE9.
    static constexpr unsigned char lead_mask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t c = byte_at(text, i) & lead_mask[n];
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (byte_at(text, i + k) & 0x3F);
    return c;
}

// Length and completeness of one step through the text.
struct Sequence {
    std::size_t length;  // at least 1
    bool complete;       // a well-formed sequence, else the longest prefix of one
};

// The well-formed sequence starting at text[i], or the maximal ill-formed
// subpart there: no overlong forms, no surrogates, nothing above U+10FFFF.
Sequence sequence_at(std::string_view text, std::size_t i) {
    // Only the second byte has narrowed ranges; each later byte must be 80..BF. A failure at byte
    // k returns k, so E2 82 41 gives {2, false} and the 41 is read as the next sequence.
    const unsigned char lead = byte_at(text, i);
    const std::size_t n = sequence_length(lead);
    if (n == 0) return {1, false};
    for (std::size_t k = 1; k < n; ++k) {
        // A sequence cut off by the end of the text is ill-formed over the bytes present.
        if (i + k >= text.size()) return {k, false};
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (k == 1) {
            if (lead == 0xE0) low = 0xA0;   // overlong
            if (lead == 0xED) high = 0x9F;  // surrogate
            if (lead == 0xF0) low = 0x90;   // overlong
            if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
        }
        const unsigned char next = byte_at(text, i + k);
        if (next < low || next > high) return {k, false};
    }
    return {n, true};
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const Sequence sequence = sequence_at(text, i);
        if (!sequence.complete) return false;
        i += sequence.length;
    }
    return true;
}

std::string replace_invalid_utf8(std::string_view text) {
    // Valid text is returned as a plain copy.
    if (is_valid_utf8(text)) return std::string(text);
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size();) {
        const Sequence sequence = sequence_at(text, i);
        if (sequence.complete) {
            out += text.substr(i, sequence.length);
        } else {
            // One U+FFFD per maximal subpart, so E2 82 becomes one replacement, not two.
            out += replacement;
        }
        i += sequence.length;
    }
    return out;
}

std::size_t code_point_count(std::string_view text) {
    std::size_t count = 0;
    // Counts bytes that are not continuation bytes, which equals the code point count only for
    // valid UTF-8.
    for (const char c : text) count += is_continuation(static_cast<unsigned char>(c)) ? 0u : 1u;
    return count;
}

std::size_t noncharacter_at(std::string_view text, std::size_t i) {
    const unsigned char lead = byte_at(text, i);
    // EE leads U+E000..U+EFFF, which holds neither surrogates nor noncharacters.
    if (lead < 0xED || lead > 0xF4 || lead == 0xEE) return 0;
    const std::size_t n = lead < 0xF0 ? 3 : 4;
    // Too few bytes left for a whole sequence gives 0.
    if (text.size() - i < n) return 0;
    const unsigned char b1 = byte_at(text, i + 1), b2 = byte_at(text, i + 2);
    if (lead == 0xED) return b1 >= 0xA0 && b1 <= 0xBF && is_continuation(b2) ? n : 0;  // U+D800..U+DFFF
    if (lead == 0xEF) {
        const bool block = b1 == 0xB7 && b2 >= 0x90 && b2 <= 0xAF;        // U+FDD0..U+FDEF
        const bool plane_end = b1 == 0xBF && (b2 == 0xBE || b2 == 0xBF);  // U+FFFE, U+FFFF
        return block || plane_end ? n : 0;
    }
    // U+nFFFE and U+nFFFF: the plane's low four bits are all set, then BF BE or BF BF.
    const unsigned char b3 = byte_at(text, i + 3);
    // U+10FFFF is F4 8F BF BF: b1's low bits 0xF, then BF BF.
    return is_continuation(b1) && (b1 & 0x0F) == 0x0F && b2 == 0xBF && (b3 == 0xBE || b3 == 0xBF) ? n : 0;
}

std::size_t count_noncharacters(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Bytes below ED can't start a match; after a match, i skips the rest of that sequence.
        if (byte_at(text, i) < 0xED) continue;
        if (const std::size_t n = noncharacter_at(text, i); n > 0) {
            ++count;
            i += n - 1;
        }
    }
    return count;
}

namespace {

// The length of the line break other than LF at text[i], CRLF counted whole; else 0.
std::size_t other_line_break_at(std::string_view text, std::size_t i) {
    const unsigned char lead = byte_at(text, i);
    // CRLF counts as one break of two bytes, so with_line_feeds turns it into a single LF; NEL is
    // C2 85, and LS and PS are E2 80 A8 and E2 80 A9.
    if (lead == '\r') return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    if (lead == 0xC2 && i + 1 < text.size() && byte_at(text, i + 1) == 0x85) return 2;
    if (lead == 0xE2 && i + 2 < text.size() && byte_at(text, i + 1) == 0x80 &&
        (byte_at(text, i + 2) == 0xA8 || byte_at(text, i + 2) == 0xA9)) {
        return 3;
    }
    return 0;
}

}  // namespace

bool has_other_line_breaks(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (other_line_break_at(text, i) > 0) return true;
    }
    return false;
}

// "a\r\nb\rc" becomes "a\nb\nc"; every other byte is copied unchanged.
std::string with_line_feeds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (const std::size_t n = other_line_break_at(text, i); n > 0) {
            out += '\n';
            i += n;
        } else {
            out += text[i++];
        }
    }
    return out;
}

bool is_unicode_whitespace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_unicode_whitespace(std::string_view text) { return trim(text, is_unicode_whitespace); }

// The forward scan stops at the first non-space, or at a byte that cannot lead or whose sequence
// runs past the end. The backward scan steps back over continuation bytes to a lead and stops if
// that lead's length does not match the span; for "a" followed by U+3000, it steps back two bytes
// to E3 and trims it.
std::string_view trim(std::string_view text, bool (*is_space)(char32_t)) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t n = sequence_length(byte_at(text, begin));
        if (n == 0 || begin + n > text.size() || !is_space(decode(text, begin, n))) break;
        begin += n;
    }
    std::size_t end = text.size();
    // The back never passes begin, so all-space text gives an empty view.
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
