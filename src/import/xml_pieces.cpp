// Large XML comment files read a few thousand elements at a time, so memory
// holds the file and the comments but never the tree of the whole document.
// The scan below accepts only plain documents (elements, text, comments,
// CDATA; a prolog of declarations, comments and a DOCTYPE without an internal
// subset); anything else is left to the whole-document parse, which also
// gives every error its message and line.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "xml_formats.hpp"

namespace ribbonfall::import::detail {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool starts_name(char c) {
    return c == '_' || c == ':' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Where a tag that opens at `at` ends (one past its '>'), quoted '>' skipped; npos if it does not.
std::size_t tag_end(std::string_view xml, std::size_t at) {
    char quote = 0;
    for (std::size_t i = at + 1; i < xml.size(); ++i) {
        const char c = xml[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        } else if (c == '<') {
            return std::string_view::npos;
        }
    }
    return std::string_view::npos;
}

// One past the end of `close` found from `at`, or npos.
std::size_t past(std::string_view xml, std::size_t at, std::string_view close) {
    const std::size_t found = xml.find(close, at);
    return found == std::string_view::npos ? found : found + close.size();
}

// Where the root element's content starts (one past its start tag), or npos.
std::size_t content_start(std::string_view xml) {
    std::size_t at = 0;
    while (at < xml.size()) {
        if (is_space(xml[at])) {
            ++at;
        } else if (xml.substr(at).starts_with("<?")) {
            at = past(xml, at, "?>");
        } else if (xml.substr(at).starts_with("<!--")) {
            at = past(xml, at + 4, "-->");
        } else if (xml.substr(at).starts_with("<!DOCTYPE")) {
            const std::size_t end = tag_end(xml, at);
            if (end == std::string_view::npos || xml.substr(at, end - at).find('[') != std::string_view::npos) {
                return std::string_view::npos;
            }
            at = end;
        } else if (xml[at] == '<' && at + 1 < xml.size() && starts_name(xml[at + 1])) {
            const std::size_t end = tag_end(xml, at);
            // A root without content has nothing to read in pieces.
            return end == std::string_view::npos || xml[end - 2] == '/' ? std::string_view::npos : end;
        } else {
            return std::string_view::npos;
        }
        if (at == std::string_view::npos) return at;
    }
    return std::string_view::npos;
}

// The root's content cut before every `per_piece`-th child element: the
// pieces' bounds, the number of child elements, and where the root's end
// tag starts. False for what the scan does not accept.
bool cut_content(std::string_view xml, std::size_t start, std::size_t per_piece, std::vector<std::size_t>& cuts,
                 std::size_t& elements, std::size_t& end) {
    std::size_t depth = 0;
    std::size_t at = start;
    cuts = {start};
    elements = 0;
    while (true) {
        at = xml.find('<', at);
        if (at == std::string_view::npos) return false;
        const std::string_view rest = xml.substr(at);
        if (rest.starts_with("<!--")) {
            at = past(xml, at + 4, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            at = past(xml, at + 9, "]]>");
        } else if (rest.starts_with("</")) {
            if (depth == 0) {
                end = at;
                cuts.push_back(at);
                return true;
            }
            --depth;
            at = tag_end(xml, at);
        } else if (rest.size() > 1 && starts_name(rest[1])) {
            if (depth == 0) {
                if (elements > 0 && elements % per_piece == 0) cuts.push_back(at);
                ++elements;
            }
            const std::size_t tag = tag_end(xml, at);
            if (tag != std::string_view::npos && xml[tag - 2] != '/') ++depth;
            at = tag;
        } else {
            return false;  // a processing instruction, a declaration, or a stray '<'
        }
        if (at == std::string_view::npos) return false;
    }
}

}  // namespace

std::optional<Result<ImportResult>> read_xml_in_pieces(std::string& buffer, std::size_t skip, std::string_view name,
                                                       std::optional<Format> format, std::size_t per_piece,
                                                       const Intake& intake) {
    const std::string_view xml = std::string_view(buffer).substr(std::min(skip, buffer.size()));
    const std::size_t start = content_start(xml);
    if (start == std::string_view::npos) return std::nullopt;
    std::vector<std::size_t> cuts;
    std::size_t elements = 0;
    std::size_t end = 0;
    if (!cut_content(xml, start, per_piece, cuts, elements, end)) return std::nullopt;

    // The document without the root's content: its prolog, root and epilogue checked as the whole parse would.
    const std::string shell = std::string(xml.substr(0, start)) + std::string(xml.substr(end));
    pugi::xml_document document;
    if (!document.load_buffer(shell.data(), shell.size(), pugi::parse_default, pugi::encoding_utf8)) {
        return std::nullopt;
    }
    // A root of another format: the whole parse tells that apart from a malformed file.
    Result<Format> found = xml_format_of(document.document_element().name(), format, name);
    if (!found) return std::nullopt;

    Collector out(found.value(), intake);
    out.reserve(elements);
    try {
        for (std::size_t piece = 0; piece + 1 < cuts.size(); ++piece) {
            pugi::xml_document part;
            if (!part.load_buffer(xml.data() + cuts[piece], cuts[piece + 1] - cuts[piece],
                                  pugi::parse_default | pugi::parse_fragment, pugi::encoding_utf8)) {
                return std::nullopt;
            }
            if (found.value() == Format::Bilibili) {
                read_bilibili(part, out);
            } else {
                read_niconico(part, out);
            }
        }
    } catch (const std::length_error&) {
        // Too many comments: the whole parse says so, unless the file is malformed further on.
        return std::nullopt;
    }
    // The file is done with: free it before sorting needs its own memory.
    std::string().swap(buffer);
    return Result<ImportResult>::success(std::move(out).finish());
}

}  // namespace ribbonfall::import::detail
