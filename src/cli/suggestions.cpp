/*
 * Finds the known name closest to a mistyped word by edit distance and words it as a hint.
 * suggestion skips very long input, picks the nearest name with nearest_name, and offers it only
 * when the distance is at most half the typed letters not counting leading dashes.
 */
#include "suggestions.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace ribbonfall::cli {

// Keeps one row of the distance table. `diagonal` holds the previous row's value at j-1 before it
// is overwritten; for example, "kitten" and "sitting" come to 3.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

namespace {

// The name nearest to `typed` and how many edits away it is.
std::pair<std::string, std::size_t> nearest_name(std::string_view typed, const std::vector<std::string>& names) {
    std::string nearest;
    std::size_t best = std::numeric_limits<std::size_t>::max();
    for (const std::string& name : names) {
        const std::size_t distance = edit_distance(typed, name);
        // Strict less-than keeps the earliest name when several are equally near. With no names,
        // `nearest` stays empty.
        if (distance < best) {
            best = distance;
            nearest = name;
        }
    }
    return {nearest, best};
}

}  // namespace

std::string suggestion(std::string_view typed, const std::vector<std::string>& names) {
    // Names are at most a few dozen letters: a longer word is shown, not compared.
    if (typed.size() > 64) return {};
    const auto [nearest, distance] = nearest_name(typed, names);
    const std::size_t start = typed.find_first_not_of('-');
    const std::size_t letters = start == std::string_view::npos ? 0 : typed.size() - start;
    // For example, "--sed" has 3 letters and is 1 edit from "--seed"; since 2 ≤ 3 it is suggested.
    // An empty `nearest` means there were no names to suggest.
    if (nearest.empty() || distance * 2 > letters) return {};
    return "; did you mean " + nearest + "?";
}

}  // namespace ribbonfall::cli
