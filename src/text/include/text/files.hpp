#pragma once
// Reading whole files, with the error text the user sees.

#include <filesystem>
#include <string>

#include "ribbonfall/result.hpp"

namespace ribbonfall::text {

// The file's bytes, or "cannot read PATH: REASON" (a directory is refused with
// "Is a directory" rather than read as empty).
Result<std::string> read_file(const std::filesystem::path& path);

}  // namespace ribbonfall::text
