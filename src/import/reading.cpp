/*
 * Checks the comments a reader hands over and keeps those that pass, with helpers for strict
 * number parsing and for messages that quote outside text. Collector::offer counts every comment
 * as read, then tests time, UTF-8, control characters, noncharacters, trimmed emptiness and length
 * in that order, tallying the first failure under its reason. A comment that passes has its line
 * breaks made "\n", is checked against EarlierComments, and is then held to max_kept by a
 * std::length_error that guarded() turns into a refusal. EarlierComments keeps pointers to earlier
 * files' comments ordered by (time, text, sender), so each lookup is a binary search, and finish()
 * sorts the kept comments by time.
 */
#include "reading.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>
#include <tuple>

#include "text/hex.hpp"
#include "text/unicode_text.hpp"

namespace ribbonfall::import::detail {
namespace {

// C0 controls other than tab and line breaks, DEL, and the C1 controls
// U+0080..U+009F (encoded C2 80..C2 9F) other than the line break NEL (C2 85).
// text is valid UTF-8.
bool has_control_characters(std::string_view text) {
    // text is valid UTF-8, so a C2 byte here is always a lead byte and the pair C2 xx is one code
    // point: "\xC2\x85" (NEL) passes, "\xC2\x9B" does not.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') return true;
        if (byte == 0x7F) return true;
        if (byte == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F && next != 0x85) return true;
        }
    }
    return false;
}

}  // namespace

void Collector::skip(const std::string& reason) {
    ++result_.counts.read;
    ++result_.counts.skipped[reason];
}

bool Collector::offer(std::string_view text, double time, double size_ratio, std::string colour, Placement placement,
                      std::optional<std::uint32_t> weight, std::string sender) {
    // Counted before any check, so read covers skipped comments as well as kept ones.
    ++result_.counts.read;
    const char* reason = nullptr;
    // isfinite comes first because NaN fails every comparison and would otherwise pass the range
    // test.
    if (!std::isfinite(time) || time < 0 || time > max_comment_seconds) {
        reason = "bad time";
    } else if (!text::is_valid_utf8(text)) {
        reason = "invalid UTF-8";
    } else if (has_control_characters(text)) {
        reason = "control characters";
    } else if (text::count_noncharacters(text) > 0) {
        // U+FFFE, U+FFFF and the other noncharacters are not text: XML cannot
        // carry the first two, and no font draws any of them.
        reason = "noncharacters";
    } else {
        text = text::trim_unicode_whitespace(text);
        // Emptiness and length are judged on the trimmed text. Each code point takes at least one
        // byte, so text no longer in bytes than the cap cannot exceed it in code points, and only
        // longer text is counted.
        if (text.empty()) {
            reason = "empty text";
        } else if (text.size() > text::max_comment_characters &&
                   text::code_point_count(text) > text::max_comment_characters) {
            reason = "too long";
        }
    }
    if (reason) {
        ++result_.counts.skipped[reason];
        return false;
    }
    // The converted copy is built only when other line breaks are present, and the duplicate
    // lookup uses the same form that would be stored.
    const bool unix_breaks = !text::has_other_line_breaks(text);
    std::string converted = unix_breaks ? std::string() : text::with_line_feeds(text);
    // Placed before the cap check, so duplicates are neither kept nor able to trigger the refusal.
    if (intake_.earlier && intake_.earlier->contains(time, unix_breaks ? text : converted, sender)) {
        ++result_.counts.skipped["duplicate across files"];
        return false;
    }
    if (result_.counts.kept >= intake_.max_kept) {
        // Caught by guarded() at the reader's entry: the file is refused while
        // it is read, before its comments fill memory.
        throw std::length_error(intake_.together_cap > 0
                                    ? "more than " + std::to_string(intake_.together_cap) +
                                          " comments in this and the files before it; at most that many are read from "
                                          "the files together"
                                    : "more than " + std::to_string(intake_.max_kept) +
                                          " comments; at most that many are read from one file");
    }
    ImportedComment comment;
    // text views the caller's content and is copied here; the converted string is moved instead.
    comment.text = unix_breaks ? std::string(text) : std::move(converted);
    comment.time = time;
    comment.size_ratio = size_ratio;
    comment.colour = std::move(colour);
    comment.placement = placement;
    comment.weight = weight;
    comment.sender = std::move(sender);
    result_.comments.push_back(std::move(comment));
    ++result_.counts.kept;
    return true;
}

ImportResult Collector::finish() && {
    auto& comments = result_.comments;
    // Sorting moves elements within the vector and leaves its capacity alone. Capacity is then
    // shrunk only when the slack exceeds an eighth of the size: 1000 kept of 1200 reserved shrinks
    // (200 > 125), while 1000 of 1100 does not.
    sort_by_time(comments);
    // Reserved for every element; give back what skipped ones left unused.
    if (comments.capacity() - comments.size() > comments.size() / 8) comments.shrink_to_fit();
    return std::move(result_);
}

// Stability comes from the index tie-break in the key comparison, not from the sort algorithm.
void sort_by_time(std::vector<ImportedComment>& comments) {
    const auto earlier = [](const ImportedComment& a, const ImportedComment& b) { return a.time < b.time; };
    // Recordings are written in time order; only the others pay for sorting.
    if (std::is_sorted(comments.begin(), comments.end(), earlier)) return;
    // (time, place) keys sorted, then each comment moved along its cycle of
    // the permutation: 16 bytes a comment, where std::stable_sort would take
    // half the comments' own size for its buffer.
    struct Key {
        double time;
        std::size_t from;
    };
    std::vector<Key> keys(comments.size());
    for (std::size_t i = 0; i < comments.size(); ++i) keys[i] = {comments[i].time, i};
    std::sort(keys.begin(), keys.end(),
              [](const Key& a, const Key& b) { return a.time < b.time || (a.time == b.time && a.from < b.from); });
    // keys[i].from is the comment that belongs at i; a placed one points at itself.
    for (std::size_t start = 0; start < keys.size(); ++start) {
        if (keys[start].from == start) continue;
        // With froms [2, 0, 1]: held = c0, slot 0 takes c2, slot 2 takes c1, and the cycle closes
        // with held going to slot 1, giving [c2, c0, c1]. Each comment moves once, plus one hold
        // per cycle.
        ImportedComment held = std::move(comments[start]);
        std::size_t at = start;
        while (keys[at].from != start) {
            const std::size_t from = keys[at].from;
            comments[at] = std::move(comments[from]);
            keys[at].from = at;
            at = from;
        }
        comments[at] = std::move(held);
        keys[at].from = at;
    }
}

namespace {

using CommentKey = std::tuple<double, std::string_view, std::string_view>;

CommentKey key_of(const ImportedComment* c) { return {c->time, c->text, c->sender}; }

}  // namespace

// sorted_ is ordered by key_of, so partition_point is a lower bound. The tuple compares time, then
// text, then sender bytewise, and a match needs all three equal.
bool EarlierComments::contains(double time, std::string_view text, std::string_view sender) const {
    const CommentKey key(time, text, sender);
    const auto it =
        std::partition_point(sorted_.begin(), sorted_.end(), [&](const ImportedComment* c) { return key_of(c) < key; });
    return it != sorted_.end() && key_of(*it) == key;
}

void EarlierComments::add(const std::vector<ImportedComment>& comments) {
    const auto by_key = [](const ImportedComment* a, const ImportedComment* b) { return key_of(a) < key_of(b); };
    // The new pointers are sorted among themselves and then merged with the already sorted prefix.
    // They point into comments, so that vector must not grow or be destroyed while this object is
    // used.
    const auto middle = static_cast<std::ptrdiff_t>(sorted_.size());
    sorted_.reserve(sorted_.size() + comments.size());
    for (const ImportedComment& c : comments) sorted_.push_back(&c);
    std::sort(sorted_.begin() + middle, sorted_.end(), by_key);
    std::inplace_merge(sorted_.begin(), sorted_.begin() + middle, sorted_.end(), by_key);
}

std::string colour_hex(std::uint32_t rgb) {
    std::string out = "#000000";
    // Writes one nibble per step from the right: i = 0 fills out[6] with the lowest four bits.
    // Only six nibbles are read, so bits above the 24th are ignored.
    for (std::size_t i = 0; i < 6; ++i) out[6 - i] = text::hex_digits[(rgb >> (4 * i)) & 0xF];
    return out;
}

std::size_t line_at(std::string_view content, std::size_t offset) {
    offset = std::min(offset, content.size());
    return 1 + static_cast<std::size_t>(
                   std::count(content.begin(), content.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

std::string printable(std::string_view text) {
    constexpr std::size_t max_bytes = 40;
    // Four extra bytes let a code point crossing byte 40 be decoded whole rather than replaced.
    // The cut then steps back over continuation bytes, so it lands on a lead byte. Only
    // single-byte controls become "?".
    std::string cut = text::replace_invalid_utf8(text.substr(0, max_bytes + 4));
    bool shortened = text.size() > max_bytes + 4;
    if (cut.size() > max_bytes) {
        std::size_t end = max_bytes;
        while (end > 0 && (static_cast<unsigned char>(cut[end]) & 0xC0) == 0x80) --end;
        cut.resize(end);
        shortened = true;
    }
    for (char& c : cut) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return shortened ? cut + "…" : cut;
}

std::string quoted(std::string_view text) {
    std::string out(1, '"');
    out += printable(text);
    out += '"';
    return out;
}

namespace {

// NAME, where in it (a line or a byte), then the reason.
std::string placed(std::string_view name, std::string_view unit, std::uint64_t number, std::string_view reason) {
    std::string out(name);
    out += unit;
    out += std::to_string(number);
    out += ": ";
    out += reason;
    return out;
}

}  // namespace

Located::operator Error() const {
    // A Located built by located() sets only line, and one built by at_byte() sets only byte.
    Error error(text);
    error.in_file(file);
    if (line) error.at_line(*line);
    if (byte) error.at_byte(*byte);
    return error;
}

Located located(std::string_view name, std::size_t line, std::string_view reason) {
    return {placed(name, ":", line, reason), std::string(name), line, std::nullopt};
}

Located at_byte(std::string_view name, std::uint64_t offset, std::string_view reason) {
    return {placed(name, ": byte ", offset, reason), std::string(name), std::nullopt, offset};
}

std::optional<double> parse_decimal(std::string_view text) {
    // from_chars also takes "inf", "nan" and "infinity"; plain notation only.
    std::size_t i = text.starts_with('-') ? 1 : 0;
    if (i == text.size()) return std::nullopt;
    const char first = text[i];
    if (!(first >= '0' && first <= '9') && first != '.') return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
    // A leading "+" or "-" is refused. 18446744073709551616 overflows, so from_chars reports out
    // of range and the result is nullopt.
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string_view trim_ascii(std::string_view text) {
    // Only spaces and tabs are trimmed; "\r" and other whitespace remain.
    const auto is_blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    // Sizes are compared first, so std::equal never reads past b. Only A-Z are folded; other bytes
    // must match exactly.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

std::string_view without_bom(std::string_view content) {
    // Removes one mark only.
    if (content.starts_with("\xEF\xBB\xBF")) content.remove_prefix(3);
    return content;
}

}  // namespace ribbonfall::import::detail
