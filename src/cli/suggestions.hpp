#pragma once
// The nearest of a few known names to a word typed wrong.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ribbonfall::cli {

// Edits (insert, delete, replace) that turn one word into the other.
std::size_t edit_distance(std::string_view a, std::string_view b);

// "; did you mean NAME?" for the name in `names` nearest to `typed`, when at
// most half of the typed letters (leading dashes aside) would change; else "".
std::string suggestion(std::string_view typed, const std::vector<std::string>& names);

}  // namespace ribbonfall::cli
