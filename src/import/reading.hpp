#pragma once
// What the three readers share: the checks every comment passes, the counts,
// number parsing, and messages that quote outside text safely.

#include <algorithm>
#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "import/comments.hpp"

namespace ribbonfall::import::detail {

// The comments of files read before the one being read, by time, text and
// sender. It points into their comment vectors, which must stay as they are
// while it is used.
class EarlierComments {
public:
    bool contains(double time, std::string_view text, std::string_view sender) const;
    void add(const std::vector<ImportedComment>& comments);

private:
    std::vector<const ImportedComment*> sorted_;
};

// What one reader keeps beyond its own checks.
struct Intake {
    // At most this many kept comments, else the reading stops.
    std::uint64_t max_kept = max_comments_read;
    // For one of several files read together: the cap of them all (max_kept
    // is what the files before this one left of it), and their comments: one
    // equal to them is left out as "duplicate across files".
    std::uint64_t together_cap = 0;
    const EarlierComments* earlier = nullptr;
    // How many comments the file may give at most, if known: room for them
    // (up to max_kept) is reserved at once rather than grown to.
    std::uint64_t expected = 0;
};

// Gathers one reader's comments and counts.
class Collector {
public:
    explicit Collector(Format format, std::uint64_t max_kept = max_comments_read)
        : Collector(format, Intake{.max_kept = max_kept}) {}
    Collector(Format format, const Intake& intake) : intake_(intake) {
        result_.format = format;
        if (intake.expected > 0) reserve(static_cast<std::size_t>(std::min(intake.expected, intake.max_kept)));
    }

    void reserve(std::size_t comments) { result_.comments.reserve(comments); }

    // A comment left out for a reason found by the reader itself.
    void skip(const std::string& reason);

    // A comment that passes if its time and text do: times must be finite,
    // not negative and at most max_comment_seconds ("bad time"); text must be valid UTF-8 ("invalid
    // UTF-8"), free of control characters other than line breaks (NEL among
    // them) and tabs ("control characters"), not empty once trimmed ("empty
    // text") and not longer than text::max_comment_characters ("too long").
    // The text is trimmed and its line breaks become "\n"
    // (text::with_line_feeds). Then one equal to an earlier
    // file's is left out (see Intake). Throws std::length_error past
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
    Intake intake_;
    ImportResult result_;
};

// Sorts comments by time, equal times in the order they are in, with memory
// for a key per comment rather than for half of the comments.
void sort_by_time(std::vector<ImportedComment>& comments);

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
