#pragma once
// The font families installed on the machine, as fontconfig sees them.

#include <cstddef>
#include <string>
#include <vector>

namespace ribbonfall::fonts {

// A machine with more families than this gets the first ones by name; longer names are left out.
inline constexpr std::size_t max_listed_families = 4000;
inline constexpr std::size_t max_family_name_bytes = 200;

// Sorted, each once; empty when fontconfig finds no fonts.
std::vector<std::string> installed_families();

}  // namespace ribbonfall::fonts
