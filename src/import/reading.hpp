#pragma once
// What the three readers share: the checks every comment passes, the counts,
// number parsing, and messages that quote outside text safely.

#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "import/comments.hpp"

namespace ribbonfall::import::detail {

// Gathers one reader's comments and counts.
class Collector {
public:
    explicit Collector(Format format, std::uint64_t max_kept = max_comments_read) : max_kept_(max_kept) {
        result_.format = format;
    }

    void reserve(std::size_t comments) { result_.comments.reserve(comments); }

    // A comment left out for a reason found by the reader itself.
    void skip(const std::string& reason);

    // A comment that passes if its time and text do: times must be finite,
    // not negative and at most max_comment_seconds ("bad time"); text must be valid UTF-8 ("invalid
    // UTF-8"), free of control characters other than line breaks and tabs
    // ("control characters"), not empty once trimmed ("empty text") and not
    // longer than text::max_comment_characters ("too long"). Line breaks
    // become "\n" and the text is trimmed. Throws std::length_error past
    // max_kept kept comments (see guarded()). Whether it was kept.
    bool offer(std::string_view text, double time, double size_ratio, std::string colour, Placement placement,
               std::optional<std::uint32_t> weight = std::nullopt, std::string sender = {});

    // Counts the last kept comment under a kind (see ImportCounts::kept_kinds).
    void note_kind(const std::string& kind) { ++result_.counts.kept_kinds[kind]; }

    // Comments read so far, kept or not.
    std::uint64_t read() const { return result_.counts.read; }

    // For readers that learn the format while reading.
    void set_format(Format format) { result_.format = format; }

    // The comments sorted by time (stable) and the counts.
    ImportResult finish() &&;

private:
    std::uint64_t max_kept_;
    ImportResult result_;
};

// "#rrggbb" for an RGB value below 2^24.
std::string colour_hex(std::uint32_t rgb);

// The 1-based line of a byte offset.
std::size_t line_at(std::string_view content, std::size_t offset);

// Outside text fit for a message: ill-formed UTF-8 replaced, control
// characters shown as "?", cut to a few dozen bytes ("…" marks the cut).
std::string printable(std::string_view text);

// printable(text) in double quotes.
std::string quoted(std::string_view text);

// A fault at a place in a named file: its text, and the file and line (or
// byte) as data. Taken as the text or as an Error that carries both.
struct Located {
    std::string text;
    std::string file;
    std::optional<std::uint64_t> line;
    std::optional<std::uint64_t> byte;

    operator std::string() const& { return text; }
    operator std::string() && { return std::move(text); }
    operator Error() const;
};

// "NAME:LINE: reason".
Located located(std::string_view name, std::size_t line, std::string_view reason);
// "NAME: byte N: reason", for binary files.
Located at_byte(std::string_view name, std::uint64_t offset, std::string_view reason);

// A whole string as a number in the C locale's plain notation: optional "-",
// digits, optional fraction, optional exponent. No "inf", "nan", hex or "+".
std::optional<double> parse_decimal(std::string_view text);

// A whole string of decimal digits as an unsigned value; nullopt on overflow.
std::optional<std::uint64_t> parse_unsigned(std::string_view text);

// Without leading and trailing ASCII spaces and tabs.
std::string_view trim_ascii(std::string_view text);

char ascii_lower(char c);
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// Content without a leading UTF-8 byte order mark.
std::string_view without_bom(std::string_view content);

// body() with whatever it throws (running out of memory, mostly) turned into
// "WHAT: reason", so nothing is thrown out of the library.
template <class T, class Body>
Result<T> guarded(std::string_view what, Body&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return Result<T>::failure(Error(std::string(what) + ": not enough memory").because("no_memory"));
    } catch (const std::length_error& e) {
        // Collector::offer's refusal of a file that gives too many comments.
        return Result<T>::failure(Error(std::string(what) + ": " + e.what()).because("too_many_comments"));
    } catch (const std::exception& e) {
        return Result<T>::failure(std::string(what) + ": " + e.what());
    }
}

}  // namespace ribbonfall::import::detail
