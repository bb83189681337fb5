#pragma once
// Which format a file is written in: the one named, or its name's extension.

#include <optional>
#include <string>
#include <string_view>

#include "ribbonfall/result.hpp"

namespace ribbonfall::cli {

// The output path that means standard output.
inline constexpr std::string_view standard_output = "-";

// The lower-case extension of the path's last name ("mov"); empty for none
// and for a name that ends in a slash.
std::string extension_of(const std::string& path);

// The timeline format for `path`: `to` when given (refused when the
// extension names another), else the extension's; "" leaves the request's
// own (a name without an extension, standard output, or an extension none of
// the formats has while the request names its format). Refused: an
// extension no format has, with nothing naming one.
Result<std::string> timeline_format_for(const std::string& path, const std::string& to, bool request_names_format);

// The video format for `path`: `given` when there is one (refused when the
// name says another), else the one its extension names.
Result<std::string> video_format_for(const std::string& path, const std::optional<std::string>& given);

}  // namespace ribbonfall::cli
