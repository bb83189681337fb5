/*
 * Formats text and numbers into a buffered Sink for the writers. It covers JSON string escaping,
 * XML escaping that drops characters XML cannot carry, floats in shortest round-trip form,
 * decimals with trailing zeros trimmed, and integers. Escaping finds the next byte to escape with
 * an eight-byte scan, then copies the plain runs between escapes. When the worst-case output fits
 * the Sink's capacity, it writes into reserved space and commits only what it used.
 * Sink::write_slow handles writes larger than the space left, draining between chunks.
 */
#include "danmaku/text_form.hpp"

#include "text/hex.hpp"
#include "text/unicode_text.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace ribbonfall::danmaku::text_form {

namespace {

// 0 = copied as is, otherwise the letter after the backslash ('u' for \u00XX).
constexpr std::array<char, 256> escape_table = [] {
    std::array<char, 256> t{};
    for (std::size_t c = 0; c < 0x20; ++c) t[c] = 'u';
    t['\b'] = 'b';
    t['\t'] = 't';
    t['\n'] = 'n';
    t['\f'] = 'f';
    t['\r'] = 'r';
    t['"'] = '"';
    t['\\'] = '\\';
    return t;
}();

// Rewrites to_chars' exponent ("e+16", "e-07") as "e16", "e-7".
std::size_t tidy_exponent(char* text, std::size_t length) {
    char* e = static_cast<char*>(std::memchr(text, 'e', length));
    if (!e) return length;
    char* out = e + 1;
    const char* in = e + 1;
    const char* end = text + length;
    // A '+' is dropped and a '-' kept, then leading exponent zeros are skipped. The last exponent
    // digit is always kept.
    if (*in == '+') {
        ++in;
    } else if (*in == '-') {
        *out++ = *in++;
    }
    while (in + 1 < end && *in == '0') ++in;
    while (in < end) *out++ = *in++;
    // The text only shrinks, since out never passes in, so the new length fits the old buffer.
    return static_cast<std::size_t>(out - text);
}

}  // namespace

std::size_t float_chars(double d, char* buf) {
    double magnitude = std::fabs(d);
    // Zero keeps its sign and a decimal point, as "0.0" or "-0.0".
    if (magnitude == 0.0) {
        std::string_view zero = std::signbit(d) ? "-0.0" : "0.0";
        std::memcpy(buf, zero.data(), zero.size());
        return zero.size();
    }
    // NaN and infinity fail both comparisons and take the scientific branch, where tidy_exponent
    // finds no 'e' and leaves them unchanged.
    bool plain = magnitude >= 1e-5 && magnitude < 1e16;
    auto format = plain ? std::chars_format::fixed : std::chars_format::scientific;
    // Without a precision, to_chars gives the shortest text that reads back as the same double; 32
    // bytes is the caller's buffer size.
    auto [end, ec] = std::to_chars(buf, buf + 32, d, format);
    auto length = static_cast<std::size_t>(end - buf);
    if (!plain) return tidy_exponent(buf, length);
    // Whole numbers get ".0" so they still read as floats; for example, 3 becomes "3.0".
    if (!std::memchr(buf, '.', length)) {
        buf[length++] = '.';
        buf[length++] = '0';
    }
    return length;
}

namespace {

// Index of the first byte at or after `from` that needs an escape, or s.size().
// Eight bytes at a time: most text (and all of the Title HTML but its quotes)
// needs none.
std::size_t next_escape(std::string_view s, std::size_t from) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    std::size_t i = from;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        // Xoring with the quote or backslash repeated in every byte turns exactly those bytes into
        // zero for the test below.
        std::uint64_t quote = w ^ (ones * '"');
        std::uint64_t backslash = w ^ (ones * '\\');
        // A byte is flagged when it is zero (after the xor) or below 0x20;
        // bytes of 0x80 and above never are.
        std::uint64_t hits = ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash) | ((w - ones * 0x20) & ~w);
        // Any flag stops the word scan, and the byte loop below finds the exact index from this
        // word's start. The word test therefore only has to be right about words with no escape at
        // all.
        if (hits & highs) break;
    }
    for (; i < s.size(); ++i) {
        // This loop also covers the tail shorter than eight bytes.
        if (escape_table[static_cast<unsigned char>(s[i])] != 0) return i;
    }
    return s.size();
}

}  // namespace

void Sink::write_slow(std::string_view s) {
    while (!s.empty()) {
        if (length_ == capacity_) drain();
        // Fills whatever room is left, draining the full buffer before each further chunk, so a
        // string longer than the whole buffer goes through in pieces.
        std::size_t n = std::min(s.size(), capacity_ - length_);
        std::memcpy(buffer_ + length_, s.data(), n);
        length_ += n;
        s.remove_prefix(n);
    }
}

void write_indent(int depth, Sink& out) {
    std::size_t n = static_cast<std::size_t>(depth) * 2;
    // An indent wider than the Sink's whole capacity goes out one space at a time.
    if (n <= out.capacity()) {
        std::memset(out.reserve(n), ' ', n);
        out.commit(n);
        return;
    }
    for (; n > 0; --n) out.put(' ');
}

void write_string(std::string_view s, Sink& out) {
    out.put('"');
    write_escaped(s, out);
    out.put('"');
}

char* escape_into(std::string_view s, char* p) {
    std::size_t run = 0;
    // run marks the start of the pending plain bytes. Each escape flushes them and writes its own
    // sequence, and the search resumes after it.
    for (std::size_t i = next_escape(s, 0); i < s.size(); i = next_escape(s, i + 1)) {
        std::memcpy(p, s.data() + run, i - run);
        p += i - run;
        run = i + 1;
        auto c = static_cast<unsigned char>(s[i]);
        char letter = escape_table[c];
        *p++ = '\\';
        *p++ = letter;
        if (letter == 'u') {
            *p++ = '0';
            *p++ = '0';
            *p++ = ribbonfall::text::hex_digits[c >> 4];
            *p++ = ribbonfall::text::hex_digits[c & 15];
        }
    }
    // Copies the tail after the last escape, or the whole string when there was no escape.
    std::memcpy(p, s.data() + run, s.size() - run);
    return p + (s.size() - run);
}

void write_escaped(std::string_view s, Sink& out) {
    // Worst case every byte becomes \u00XX; most strings are written in place.
    const std::size_t worst = s.size() * 6;
    // The direct path reserves six bytes per input byte at once. A longer string writes escapes
    // and runs piece by piece instead.
    if (worst <= out.capacity()) {
        char* start = out.reserve(worst);
        // Commits only the bytes escape_into produced, not the whole worst case reserved.
        out.commit(static_cast<std::size_t>(escape_into(s, start) - start));
        return;
    }
    std::size_t run = 0;
    for (std::size_t i = next_escape(s, 0); i < s.size(); i = next_escape(s, i + 1)) {
        out.write(s.substr(run, i - run));
        run = i + 1;
        auto c = static_cast<unsigned char>(s[i]);
        char letter = escape_table[c];
        if (letter == 'u') {
            char seq[6] = {
                '\\', 'u', '0', '0', ribbonfall::text::hex_digits[c >> 4], ribbonfall::text::hex_digits[c & 15]};
            out.write({seq, 6});
        } else {
            char seq[2] = {'\\', letter};
            out.write({seq, 2});
        }
    }
    out.write(s.substr(run));
}

std::string format_float(double d) {
    char buf[32];
    return std::string(buf, float_chars(d, buf));
}

std::size_t decimal_chars(double d, int decimals, char* buf) {
    // NaN and infinity print as 0. Finite values beyond 1e18 are clamped to ±1e18, which keeps the
    // output within the 48-byte buffer.
    if (!std::isfinite(d) || std::fabs(d) >= 1e18) d = std::isfinite(d) ? std::copysign(1e18, d) : 0.0;
    decimals = std::clamp(decimals, 0, 9);
    // Positions and sizes: as whole units of the last decimal, printed as integers.
    constexpr std::int64_t powers[] = {1, 10, 100, 1000, 10000};
    // Up to four decimals and magnitudes under 1e12 go through integers: d is rounded to whole
    // units of the last decimal. At most 1e12 times 1e4 units stays well inside int64.
    if (decimals <= 4 && std::fabs(d) < 1e12) {
        const std::int64_t scale = powers[decimals];
        const auto units = static_cast<std::int64_t>(std::llround(d * static_cast<double>(scale)));
        const std::uint64_t magnitude =
            units < 0 ? static_cast<std::uint64_t>(-units) : static_cast<std::uint64_t>(units);
        char* p = buf;
        // Rounding to units first means -0.004 at two decimals becomes 0 units and prints "0",
        // with no minus sign.
        if (units < 0) *p++ = '-';
        p = std::to_chars(p, p + 24, magnitude / static_cast<std::uint64_t>(scale)).ptr;
        std::uint64_t fraction = magnitude % static_cast<std::uint64_t>(scale);
        // Trailing zeros of the fraction are stripped. For example, 2.5 at two decimals is 250
        // units: whole part 2 and fraction 50, which becomes 5 with one digit, giving "2.5".
        if (fraction != 0) {
            int digits = decimals;
            while (fraction % 10 == 0) {
                fraction /= 10;
                --digits;
            }
            *p++ = '.';
            // Digits are written right to left so leading zeros stay; for example, 1.05 at two
            // decimals gives fraction 5 with two digits, written as "05".
            for (int i = digits - 1; i >= 0; --i) {
                p[i] = static_cast<char>('0' + fraction % 10);
                fraction /= 10;
            }
            p += digits;
        }
        return static_cast<std::size_t>(p - buf);
    }
    // Other cases use to_chars at fixed precision, then trim trailing zeros and a bare point by
    // hand.
    auto [end, ec] = std::to_chars(buf, buf + 48, d, std::chars_format::fixed, decimals);
    std::size_t length = static_cast<std::size_t>(end - buf);
    if (decimals > 0) {
        while (buf[length - 1] == '0') --length;
        if (buf[length - 1] == '.') --length;
    }
    // A negative value that rounds to zero here would print "-0"; it becomes "0", matching the
    // integer path.
    if (length == 2 && buf[0] == '-' && buf[1] == '0') {
        buf[0] = '0';
        length = 1;
    }
    return length;
}

void write_decimal(double d, int decimals, Sink& out) {
    // decimal_chars writes at most 48 bytes, the size given to to_chars.
    char* p = out.reserve(48);
    out.commit(decimal_chars(d, decimals, p));
}

void write_int(std::int64_t i, Sink& out) {
    // 24 bytes hold any int64 in decimal, sign included.
    char* p = out.reserve(24);
    out.commit(static_cast<std::size_t>(std::to_chars(p, p + 24, i).ptr - p));
}

namespace {

constexpr std::array<bool, 256> xml_special = [] {
    std::array<bool, 256> t{};
    for (std::size_t c = 0; c < 0x20; ++c) t[c] = true;
    for (const char c : {'&', '<', '>', '"', '\''}) t[static_cast<unsigned char>(c)] = true;
    // Lead bytes of noncharacters and surrogates.
    for (std::size_t c = 0xED; c <= 0xF4; ++c) t[c] = c != 0xEE;
    return t;
}();

// The bytes of the character at s[i] that an XML document leaves out: a
// control character other than tab and the line breaks, a noncharacter or a
// surrogate; 0 for a character it keeps.
std::size_t left_out_at(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    // Tab, line feed and carriage return are kept, and write_xml_escaped turns them into numeric
    // references. Any other control byte is one byte left out.
    if (c < 0x20) return c == '\t' || c == '\n' || c == '\r' ? 0 : 1;
    // From 0x20 up, noncharacter_at gives the length of the character to leave out, or 0.
    return ribbonfall::text::noncharacter_at(s, i);
}

}  // namespace

void write_xml_escaped(std::string_view s, Sink& out) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        // Bytes the table does not mark stay in the pending run.
        if (!xml_special[c]) continue;
        std::string_view entity;
        std::size_t length = 1;
        switch (c) {
        case '&': entity = "&amp;"; break;
        case '<': entity = "&lt;"; break;
        case '>': entity = "&gt;"; break;
        case '"': entity = "&quot;"; break;
        case '\'': entity = "&apos;"; break;
        case '\t': entity = "&#9;"; break;
        case '\n': entity = "&#10;"; break;
        case '\r': entity = "&#13;"; break;
        default:
            // Not allowed in XML 1.0, or (noncharacters) not meant for interchange.
            length = left_out_at(s, i);
            // A marked lead byte that does not begin a left-out character is copied later with its
            // run.
            if (length == 0) continue;
            // An empty entity drops the character's bytes from the output.
            entity = "";
        }
        out.write(s.substr(run, i - run));
        out.write(entity);
        // Skips the continuation bytes of a left-out character so they are not examined again.
        i += length - 1;
        run = i + 1;
    }
    out.write(s.substr(run));
}

std::size_t xml_left_out(std::string_view s) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        // Bytes from 0x20 through 0xEC never begin a left-out character, so they skip the call.
        if (c >= 0x20 && c < 0xED) continue;
        if (const std::size_t length = left_out_at(s, i); length > 0) {
            // Counts characters, not bytes.
            ++count;
            i += length - 1;
        }
    }
    return count;
}

std::string_view without_noncharacters(std::string_view s, std::string& storage) {
    // Returns the input view itself when nothing needs removing. Otherwise the result views
    // storage and is valid only while storage is unchanged.
    if (ribbonfall::text::count_noncharacters(s) == 0) return s;
    storage.clear();
    storage.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t length = ribbonfall::text::noncharacter_at(s, i);
        if (length > 0) {
            i += length;
        } else {
            storage += s[i++];
        }
    }
    return storage;
}

std::string format_int(std::int64_t i) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, i);
    return std::string(buf, end);
}

}  // namespace ribbonfall::danmaku::text_form
