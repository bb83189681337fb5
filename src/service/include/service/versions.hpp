#pragma once

#include <string_view>

namespace ribbonfall::service {

// Compares two dotted version texts: +1 when a is newer than b, 0 when equal,
// -1 when older. Pieces that are not unsigned 32-bit numbers ("v0", "0-beta",
// "") are dropped before comparing, and missing places count as 0.
int compare_versions(std::string_view a, std::string_view b);

}  // namespace ribbonfall::service
