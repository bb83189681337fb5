#include <functional>
#include <string>
#include <utility>

#include <pugixml.hpp>

#include "import/comments.hpp"
#include "readers.hpp"
#include "reading.hpp"
#include "table.hpp"
#include "text/files.hpp"
#include "xml_formats.hpp"

namespace ribbonfall::import {
namespace {

using detail::located;

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Content from its first byte that is not white space, after a BOM.
std::string_view significant(std::string_view content) {
    content = detail::without_bom(content);
    while (!content.empty() && is_xml_space(content.front())) content.remove_prefix(1);
    return content;
}

// The name of the first element, past declarations, comments and a DOCTYPE;
// "" if there is none.
std::string_view first_element_name(std::string_view xml) {
    while (xml.starts_with('<')) {
        std::string_view close = ">";
        if (xml.starts_with("<?")) {
            close = "?>";
        } else if (xml.starts_with("<!--")) {
            close = "-->";
        } else if (xml.starts_with("<!")) {
            const std::size_t subset = xml.find('[');
            if (subset != std::string_view::npos && subset < xml.find('>')) close = "]>";
        } else {
            xml.remove_prefix(1);
            return xml.substr(0, std::min(xml.find_first_of(" \t\r\n/>"), xml.size()));
        }
        const std::size_t end = xml.find(close);
        if (end == std::string_view::npos) return {};
        xml = significant(xml.substr(end + close.size()));
    }
    return {};
}

std::string_view root_for(Format format) { return format == Format::NicoNico ? "packet" : "i"; }

// Reads XML a few thousand elements at a time where it can; otherwise in
// place: the buffer is then parsed destructively, so a parse error's line is
// counted in original(), which gives the bytes as they were.
Result<ImportResult> read_xml(std::string& buffer, std::string_view name, std::optional<Format> format,
                              const std::function<std::string()>& original) {
    const std::size_t bom = detail::without_bom(buffer).size() == buffer.size() ? 0 : 3;
    if (auto pieces = detail::read_xml_in_pieces(buffer, bom, name, format)) return std::move(*pieces);
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer_inplace(buffer.data() + bom, buffer.size() - bom,
                                                                       pugi::parse_default, pugi::encoding_utf8);
    if (parsed.status == pugi::status_no_document_element) {
        return Result<ImportResult>::failure(Error(std::string(name) + ": no XML element found").because("malformed"));
    }
    if (!parsed) {
        const std::size_t offset = bom + static_cast<std::size_t>(std::max<std::ptrdiff_t>(parsed.offset, 0));
        Error error =
            located(name, detail::line_at(original(), offset), std::string("malformed XML: ") + parsed.description());
        return Result<ImportResult>::failure(std::move(error.because("malformed")));
    }
    const pugi::xml_node root = document.document_element();
    Result<Format> found = detail::xml_format_of(root.name(), format, name);
    if (!found) return Result<ImportResult>::failure(found.error());
    detail::Collector out(found.value());
    // One comment per element at most: reserving spares the growth copies
    // while the document is still in memory.
    std::size_t elements = 0;
    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) ++elements;
    out.reserve(elements);
    if (found.value() == Format::Bilibili) {
        detail::read_bilibili(root, out);
    } else {
        detail::read_niconico(root, out);
    }
    // The document and the text it points into are done with; free them
    // before sorting needs its own memory.
    document.reset();
    std::string().swap(buffer);
    return Result<ImportResult>::success(std::move(out).finish());
}

// The format of content that is not XML; nullopt for XML, or for JSON whose
// comments are of no format known.
std::optional<Format> detect_not_xml(std::string_view content, bool& xml) {
    xml = false;
    if (detail::looks_like_protobuf(detail::without_bom(content))) return Format::BilibiliProtobuf;
    const std::string_view start = significant(content);
    if (start.starts_with('<')) {
        xml = true;
        return std::nullopt;
    }
    if (start.starts_with('{') && detail::looks_like_live_chat(start)) return Format::YouTube;
    if (start.starts_with('{') || start.starts_with('[')) return detail::detect_json(start);
    return Format::Table;
}

// The formats read from bytes in memory; format nullopt: JSON of no known kind.
Result<ImportResult> read_binary_or_json(std::string& content, std::string_view name, std::optional<Format> format) {
    detail::Collector out(format.value_or(Format::BilibiliJson));
    const std::string_view bytes = detail::without_bom(content);
    const Status read = format == Format::BilibiliProtobuf ? detail::read_bilibili_protobuf(content, name, out)
                        : format == Format::YouTube        ? detail::read_live_chat(bytes, name, out)
                                                           : detail::read_json(bytes, name, format, out);
    if (!read) return Result<ImportResult>::failure(read.error());
    std::string().swap(content);
    return Result<ImportResult>::success(std::move(out).finish());
}

Result<ImportResult> read_content(std::string& content, std::string_view name, std::optional<Format> format,
                                  const std::function<std::string()>& original) {
    if (content.starts_with("\xFF\xFE") || content.starts_with("\xFE\xFF")) {
        return Result<ImportResult>::failure(
            Error(std::string(name) + ": UTF-16 text; save the file as UTF-8").because("utf16"));
    }
    if (!format) {
        bool xml = false;
        format = detect_not_xml(content, xml);
        if (!xml && !format) return read_binary_or_json(content, name, std::nullopt);
    }
    if (format == Format::Table) {
        // A file of nothing but white space reads as a table without its header: say it is empty.
        const bool empty = significant(content).empty();
        Result<ImportResult> table = detail::read_table(content, name);
        if (!table && empty) table.error().because("empty_file");
        return table;
    }
    if (format && *format != Format::Bilibili && *format != Format::NicoNico) {
        return read_binary_or_json(content, name, format);
    }
    return read_xml(content, name, format, original);
}

}  // namespace

namespace detail {

Result<Format> xml_format_of(std::string_view root_name, std::optional<Format> format, std::string_view name) {
    std::optional<Format> found;
    if (root_name == root_for(Format::Bilibili)) found = Format::Bilibili;
    if (root_name == root_for(Format::NicoNico)) found = Format::NicoNico;
    if (format && format != found) {
        return Result<Format>::failure(Error(std::string(name) + ": not a " +
                                             (*format == Format::Bilibili ? "Bilibili" : "NicoNico") +
                                             " comment file (root <" + printable(root_name) + ">" + ", expected <" +
                                             std::string(root_for(*format)) + ">)")
                                           .because("wrong_format"));
    }
    if (!found) {
        return Result<Format>::failure(
            Error(std::string(name) + ": unknown XML comment format (root <" + printable(root_name) + ">)")
                .because("unknown_format"));
    }
    return Result<Format>::success(*found);
}

}  // namespace detail

Result<ImportResult> read_comments(const std::filesystem::path& file, std::optional<Format> format) {
    const std::string name = file.string();
    Result<ImportResult> read = detail::guarded<ImportResult>(name, [&] {
        // Protobuf segments are binary: only they may hold NUL bytes.
        const bool binary = format == Format::BilibiliProtobuf;
        const text::ReadLimits limits{
            .max_bytes = max_comment_file_bytes, .refuse_nul = !binary, .binary_start = detail::looks_like_protobuf};
        Result<std::string> content = text::read_file(file, limits);
        if (!content) return Result<ImportResult>::failure(content.error());
        // Only for a parse error's line: the file read again, as the XML
        // parser changes the buffer it reads.
        // A FIFO or a device cannot be read again: its line is then counted in
        // what the parser left of the text.
        std::error_code ignored;
        const bool rereadable = std::filesystem::is_regular_file(file, ignored);
        const auto original = [&file, &content, rereadable] {
            if (!rereadable) return content.value();
            Result<std::string> again = text::read_file(file, {.max_bytes = max_comment_file_bytes});
            return again ? std::move(again).value() : std::string();
        };
        return read_content(content.value(), name, format, original);
    });
    // Every failure here is about this file.
    if (!read && read.error().file().empty()) read.error().in_file(name);
    return read;
}

Result<ImportResult> parse_comments(std::string_view content, std::string_view name_for_errors,
                                    std::optional<Format> format) {
    return detail::guarded<ImportResult>(name_for_errors, [&] {
        std::string buffer(content);
        return read_content(buffer, name_for_errors, format, [content] { return std::string(content); });
    });
}

std::optional<Format> detect_format(std::string_view content) {
    bool xml = false;
    const std::optional<Format> other = detect_not_xml(content, xml);
    if (!xml) return other;
    const std::string_view start = significant(content);
    const std::string_view root = first_element_name(start);
    if (root == root_for(Format::Bilibili)) return Format::Bilibili;
    if (root == root_for(Format::NicoNico)) return Format::NicoNico;
    return std::nullopt;
}

std::string_view format_name(Format format) {
    switch (format) {
    case Format::Bilibili: return "bilibili";
    case Format::NicoNico: return "niconico";
    case Format::Table: return "table";
    case Format::BilibiliProtobuf: return "bilibili-protobuf";
    case Format::BilibiliJson: return "bilibili-json";
    case Format::NicoJson: return "nicojson";
    case Format::YouTube: return "youtube";
    case Format::Twitch: return "twitch";
    case Format::DanDanPlay: return "dandanplay";
    }
    return "table";
}

std::optional<Format> format_from_name(std::string_view name) {
    for (const Format f :
         {Format::Bilibili, Format::NicoNico, Format::Table, Format::BilibiliProtobuf, Format::BilibiliJson,
          Format::NicoJson, Format::YouTube, Format::Twitch, Format::DanDanPlay}) {
        if (detail::equals_ignoring_ascii_case(name, format_name(f))) return f;
    }
    if (detail::equals_ignoring_ascii_case(name, "csv") || detail::equals_ignoring_ascii_case(name, "tsv")) {
        return Format::Table;
    }
    return std::nullopt;
}

std::string_view reason_code(std::string_view reason) {
    // The readers' reasons (ImportCounts::skipped) and the filters' (filters.hpp).
    static constexpr std::pair<std::string_view, std::string_view> codes[] = {
        {"invalid UTF-8", "invalid_utf8"},
        {"control characters", "control_characters"},
        {"empty text", "empty_text"},
        {"too long", "too_long"},
        {"bad time", "bad_time"},
        {"scripted", "scripted"},
        {"gift or super chat", "gift_or_super_chat"},
        {"deleted", "deleted"},
        {"bad attributes", "bad_attributes"},
        {"not a chat message", "not_a_chat_message"},
        {"duplicate across files", "duplicate_across_files"},
        {"before 0 after offset", "before_0_after_offset"},
        {"outside range", "outside_range"},
        {"blocked", "blocked"},
        {"merged", "merged"},
        {"over max per second", "over_max_per_second"},
        {"below min weight", "below_min_weight"},
    };
    for (const auto& [text, code] : codes) {
        if (text == reason) return code;
    }
    return "other";
}

std::string_view placement_name(Placement placement) {
    switch (placement) {
    case Placement::Scroll: return "scroll";
    case Placement::Top: return "top";
    case Placement::Bottom: return "bottom";
    case Placement::Reverse: return "reverse";
    }
    return "scroll";
}

}  // namespace ribbonfall::import
