/*
 * Maps a request on the page's own scheme to a built-in resource and its MIME type.
 * resolve_page_request refuses anything but a GET to the page's own host. It percent-decodes the
 * path once and checks each segment, then serves the channel script from Qt's resources or an
 * existing file under page_resource_root. Any other path, including one that fails the checks,
 * gets index.html.
 */
#include "app/page_paths.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace ribbonfall::app {

namespace {

// The answer for every name that is rejected or does not exist.
constexpr std::string_view index_name = "index.html";
// Qt's own copy of the channel script, built into the library.
constexpr std::string_view channel_script_name = "qwebchannel.js";
constexpr std::string_view channel_script_resource = ":/qtwebchannel/qwebchannel.js";

// -1 marks a non-hex character, which percent_decode treats as a broken escape.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One round of decoding, as the engine would read the address; nullopt for a broken escape.
std::optional<std::string> percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // A '%' with fewer than two characters after it, as in a trailing "%4", breaks the whole
        // path.
        if (text.size() - i < 3) return std::nullopt;
        const int high = hex_digit(text[i + 1]);
        const int low = hex_digit(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        // The two digits form one byte: "%2F" gives 2*16+15 = 47, a '/'.
        out += static_cast<char>(high * 16 + low);
        // The output is never rescanned, so "%252e" decodes to "%2e", not ".".
        i += 2;
    }
    return out;
}

// The page-relative name a path asks for, or nullopt when it is not a plain
// name under the page's root: decoding happens first, so "%2e%2e" and "%2f"
// are judged as the dots and slashes they stand for.
std::optional<std::string> page_file_name(std::string_view encoded_path) {
    const auto decoded = percent_decode(encoded_path);
    // The path needs a leading '/' and at least one character after it, so a bare "/" is rejected.
    if (!decoded || decoded->size() < 2 || decoded->front() != '/') return std::nullopt;
    const std::string_view name = std::string_view(*decoded).substr(1);
    std::size_t start = 0;
    for (;;) {
        // find returns npos on the last segment; min clamps it to the end of the name.
        const std::size_t end = std::min(name.find('/', start), name.size());
        const std::string_view segment = name.substr(start, end - start);
        // An empty segment catches "a//b" and a trailing slash. For "/a/%2e%2e/b", the decoded
        // ".." segment makes the whole name nullopt.
        if (segment.empty() || segment == "." || segment == ".." ||
            segment.find_first_of(std::string_view("\\\0", 2)) != std::string_view::npos) {
            return std::nullopt;
        }
        if (end == name.size()) break;
        start = end + 1;
    }
    return std::string(name);
}

}  // namespace

std::string mime_type_for(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> types = {{
        {"html", "text/html"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"css", "text/css"},
        {"png", "image/png"},
        {"svg", "image/svg+xml"},
        {"ico", "image/x-icon"},
        {"json", "application/json"},
        {"woff2", "font/woff2"},
        {"txt", "text/plain"},
        {"wasm", "application/wasm"},
    }};
    // Only the last segment counts, so "a.b/c" has no extension.
    const std::size_t slash = name.rfind('/');
    const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const std::size_t dot = base.rfind('.');
    if (dot == std::string_view::npos) return "application/octet-stream";
    std::string extension(base.substr(dot + 1));
    // Case is ignored: "LOGO.PNG" gives image/png.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& [known, type] : types) {
        if (known == extension) return std::string(type);
    }
    return "application/octet-stream";
}

std::optional<PageFile> resolve_page_request(const PageRequest& request, std::string_view own_host,
                                             const PageFileExists& exists) {
    // nullopt means refused; any other outcome always names some resource.
    if (request.method != "GET" || request.host != own_host) return std::nullopt;
    const auto name = page_file_name(request.encoded_path);
    // Checked before exists, because this script lives outside page_resource_root.
    if (name && *name == channel_script_name) {
        return PageFile{std::string(channel_script_resource), mime_type_for(channel_script_name)};
    }
    // exists is asked only about a name that passed the checks. "/missing.js" is served as
    // index.html with text/html.
    const std::string chosen = name && exists(*name) ? *name : std::string(index_name);
    return PageFile{std::string(page_resource_root) + chosen, mime_type_for(chosen)};
}

}  // namespace ribbonfall::app
