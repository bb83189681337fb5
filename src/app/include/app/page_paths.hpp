#pragma once
// Which embedded file answers a request under the program's own scheme.
// Plain C++ so that every hostile path can be tried without a web engine.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ribbonfall::app {

struct PageFile {
    std::string resource;  // Qt resource path, e.g. ":/web/assets/index.js"
    std::string mime_type;
};

// Where the page's build lives among the program's resources.
inline constexpr std::string_view page_resource_root = ":/web/";

// Whether the page's build holds this file (not a folder); `name` is relative
// to the page's root ("assets/index.js") and never has "." or ".." segments.
using PageFileExists = std::function<bool(std::string_view name)>;

struct PageRequest {
    std::string_view method;
    std::string_view host;
    std::string_view encoded_path;  // the address's path as sent, percent-encoding included
};

// The file for a request, or nullopt when it is refused: only GET, and only
// for the page's own host (another host would be another origin running the
// page). A path that names no file of the page, or that tries to step outside
// it, gets index.html: the page picks its view from the address.
std::optional<PageFile> resolve_page_request(const PageRequest& request, std::string_view own_host,
                                             const PageFileExists& exists);

// By the name's extension, case-insensitive; application/octet-stream when unknown.
std::string mime_type_for(std::string_view name);

}  // namespace ribbonfall::app
