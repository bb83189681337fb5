#pragma once
// What reading any bytes as a comment file must keep, whatever the format:
// nothing crashes, failures come back as values with UTF-8 text, and a read
// file keeps its promises: every comment read is kept or counted once, kept
// texts are trimmed valid UTF-8 without control characters, colours are
// #rrggbb in lower case, times are sorted, finite and not negative. The
// filters keep those promises too.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "import/comments.hpp"
#include "import/filters.hpp"
#include "text/unicode_text.hpp"

namespace ribbonfall::import::fuzzing {

inline void require(bool holds) {
    if (!holds) std::abort();
}

inline std::uint64_t total(const std::map<std::string, std::uint64_t>& counts) {
    std::uint64_t sum = 0;
    for (const auto& entry : counts) sum += entry.second;
    return sum;
}

inline void check(const ImportResult& result, Format format, bool filtered) {
    require(result.format == format);
    require(result.counts.kept == result.comments.size());
    require(result.counts.read == result.counts.kept + total(result.counts.skipped) + total(result.counts.filtered));
    double previous = 0;
    for (const ImportedComment& c : result.comments) {
        require(!c.text.empty() && ribbonfall::text::is_valid_utf8(c.text));
        if (!filtered) require(ribbonfall::text::trim_unicode_whitespace(c.text) == c.text);
        for (const char b : c.text)
            require((static_cast<unsigned char>(b) >= 0x20 && b != 0x7F) || b == '\n' || b == '\t');
        require(c.colour.size() == 7 && c.colour[0] == '#');
        for (std::size_t i = 1; i < 7; ++i) {
            require((c.colour[i] >= '0' && c.colour[i] <= '9') || (c.colour[i] >= 'a' && c.colour[i] <= 'f'));
        }
        require(std::isfinite(c.time) && c.time >= previous);
        require(std::isfinite(c.size_ratio) && c.size_ratio > 0);
        previous = c.time;
    }
}

// Reads the bytes in the given format and checks what holds whatever they are.
inline int fuzz_import(const std::uint8_t* data, std::size_t size, Format format) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto read = parse_comments(bytes, "fuzz", format);
    if (!read) {
        require(!read.error().display().empty() && ribbonfall::text::is_valid_utf8(read.error().display()));
        return 0;
    }
    check(read.value(), format, false);

    ImportFilters filters;
    filters.offset = -1.5;
    filters.range = {{0.25, 600}};
    filters.block = {"spam", "/^(ha)+$/i", "/[弹幕]{2}/"};
    filters.merge_seconds = 3;
    filters.merge_count_suffix = true;
    filters.max_per_second = 3;
    require(apply_filters(read.value(), filters).ok());
    check(read.value(), format, true);
    return 0;
}

}  // namespace ribbonfall::import::fuzzing
