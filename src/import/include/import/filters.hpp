#pragma once
// Filters between reading comments and laying them out, applied in this order:
//   0. min weight      comments with a weight below it are dropped ("below min
//                      weight"); comments without a weight are kept;
//   1. offset          every time moves by offset seconds; those landing before 0
//                      are dropped ("before 0 after offset");
//   2. range [in, out] comments outside it are dropped ("outside range"), the
//                      rest re-based so that `in` becomes 0;
//   3. block list      comments whose text contains a blocked word, or matches a
//                      blocked pattern, are dropped ("blocked");
//   4. merge           the same text again within merge_seconds of the first of
//                      its group is folded into that first one ("merged");
//   5. density cap     at most max_per_second comments start in each whole second
//                      [s, s + 1); the earliest are kept ("over max per second").
// Each dropped comment moves from counts.kept to counts.filtered[reason].

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "import/comments.hpp"
#include "ribbonfall/result.hpp"

namespace ribbonfall::import {

// Block entries:
//   word        blocks texts containing it; ASCII letters match either case.
//   /pattern/   blocks texts in which the regular expression finds a match;
//   /pattern/i  the same ignoring case.
// Patterns use RE2 syntax (Perl-like, without back-references or look-around)
// and match in time linear in the text, so no pattern can stall a run; they
// match code points, so [弹幕] means either character. A pattern is at most
// max_block_pattern_bytes long. Entries are trimmed; empty ones are ignored.
inline constexpr std::size_t max_block_pattern_bytes = 1000;

struct ImportFilters {
    double offset = 0;                               // seconds, may be negative
    std::optional<std::pair<double, double>> range;  // [in, out] in seconds after the offset
    std::vector<std::string> block;                  // see above
    double merge_seconds = 0;                        // 0: no merging
    bool merge_count_suffix = false;                 // "text×N" on a merged group of N > 1
    std::optional<std::uint64_t> max_per_second;     // at least 1
    std::optional<std::uint32_t> min_weight;         // 0 to 10
};

// Filters result in place. Bad filters (a range that ends before it starts, a
// pattern that does not compile, ...) are reported before anything changes;
// only running out of memory midway can leave the comments partly filtered.
Result<std::monostate> apply_filters(ImportResult& result, const ImportFilters& filters);

// Whether a block entry is usable; the error says what is wrong with it.
Result<std::monostate> check_block_entry(std::string_view entry);

// One block entry per line of a UTF-8 file; blank lines and lines starting
// with "#" are ignored. A bad pattern is reported as "FILE:LINE: reason".
Result<std::vector<std::string>> read_block_file(const std::filesystem::path& path);

}  // namespace ribbonfall::import
