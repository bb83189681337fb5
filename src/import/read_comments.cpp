/*
 * Reads one comment file into an ImportResult. The file is opened, a head of its bytes is read to
 * tell the format, and then it takes one of two paths. A table or protobuf file is streamed
 * through an Input record by record. XML and JSON are taken whole and passed to read_content, and
 * XML is parsed in pieces where possible, otherwise in place with pugixml. Every failure becomes
 * an Error that carries the file name, a reason code and, for a parse error, a line. The format
 * table at the end backs name lookup, and detection is also offered on bytes held in memory.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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
    // The BOM is stripped before the white space, so a BOM followed by blank lines still reaches
    // the first real byte.
    content = detail::without_bom(content);
    while (!content.empty() && is_xml_space(content.front())) content.remove_prefix(1);
    return content;
}

// The name of the first element, past declarations, comments and a DOCTYPE;
// "" if there is none.
std::string_view first_element_name(std::string_view xml) {
    // Each prolog construct is skipped up to its own closing text. For example, "<?xml ...?> <!--
    // c --> <i>" skips "?>" and then "-->", and yields "i".
    while (xml.starts_with('<')) {
        std::string_view close = ">";
        if (xml.starts_with("<?")) {
            close = "?>";
        } else if (xml.starts_with("<!--")) {
            close = "-->";
        } else if (xml.starts_with("<!")) {
            const std::size_t subset = xml.find('[');
            // A DOCTYPE with an internal subset ("[" before its first ">") ends at "]>", because
            // the subset itself holds ">" characters.
            if (subset != std::string_view::npos && subset < xml.find('>')) close = "]>";
        } else {
            xml.remove_prefix(1);
            // The name ends at white space, "/" or ">": "<packet/>" gives "packet".
            return xml.substr(0, std::min(xml.find_first_of(" \t\r\n/>"), xml.size()));
        }
        const std::size_t end = xml.find(close);
        // An unterminated declaration or comment gives "", the same as no element.
        if (end == std::string_view::npos) return {};
        xml = significant(xml.substr(end + close.size()));
    }
    return {};
}

// NicoNico maps to "packet"; any other format maps to "i".
std::string_view root_for(Format format) { return format == Format::NicoNico ? "packet" : "i"; }

// Reads XML a few thousand elements at a time where it can; otherwise in
// place: the buffer is then parsed destructively, so a parse error's line is
// counted in original(), which gives the bytes as they were.
Result<ImportResult> read_xml(std::string& buffer, std::string_view name, std::optional<Format> format,
                              const std::function<std::string()>& original, const detail::Intake& intake) {
    // Set to 3 (the UTF-8 BOM's length) when without_bom removed something, so both parsers start
    // past the BOM.
    const std::size_t bom = detail::without_bom(buffer).size() == buffer.size() ? 0 : 3;
    // An empty result from the piecewise reader means it could not handle this input, and the
    // whole buffer is parsed instead.
    if (auto pieces = detail::read_xml_in_pieces(buffer, bom, name, format, 4096, intake)) return std::move(*pieces);
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer_inplace(buffer.data() + bom, buffer.size() - bom,
                                                                       pugi::parse_default, pugi::encoding_utf8);
    if (parsed.status == pugi::status_no_document_element) {
        return Result<ImportResult>::failure(Error(std::string(name) + ": no XML element found").because("malformed"));
    }
    if (!parsed) {
        // The parser's offset counts from past the BOM, so the BOM is added back to get an offset
        // in the original bytes; a negative offset is clamped to 0.
        const std::size_t offset = bom + static_cast<std::size_t>(std::max<std::ptrdiff_t>(parsed.offset, 0));
        // The line is counted in original() because the in-place parse has already overwritten the
        // buffer.
        Error error =
            located(name, detail::line_at(original(), offset), std::string("malformed XML: ") + parsed.description());
        return Result<ImportResult>::failure(std::move(error.because("malformed")));
    }
    const pugi::xml_node root = document.document_element();
    // The root element's name decides the format, and a requested format that the root does not
    // match is refused.
    Result<Format> found = detail::xml_format_of(root.name(), format, name);
    if (!found) return Result<ImportResult>::failure(found.error());
    detail::Collector out(found.value(), intake);
    // One comment per element at most: reserving spares the growth copies
    // while the document is still in memory.
    std::size_t elements = 0;
    // All children are counted, including text and comment nodes, so the reserve is an upper
    // bound.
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
    // Swapping with an empty string releases the capacity as well, which clear() would keep.
    std::string().swap(buffer);
    return Result<ImportResult>::success(std::move(out).finish());
}

// The format of content that is not XML; nullopt for XML, or for JSON whose
// comments are of no format known.
std::optional<Format> detect_not_xml(std::string_view content, bool& xml) {
    // Cleared first, so every return path leaves it defined.
    xml = false;
    // Protobuf is tested on the raw bytes before any white space is skipped, as its bytes are not
    // text.
    if (detail::looks_like_protobuf(detail::without_bom(content))) return Format::BilibiliProtobuf;
    const std::string_view start = significant(content);
    if (start.starts_with('<')) {
        xml = true;
        return std::nullopt;
    }
    // JSON lines also open with "{", so the live-chat check comes before general JSON detection.
    if (start.starts_with('{') && detail::looks_like_live_chat(start)) return Format::YouTube;
    // detect_json may return nullopt; the caller then reads the JSON with no format.
    if (start.starts_with('{') || start.starts_with('[')) return detail::detect_json(start);
    // Anything that starts with neither "<", "{" nor "[" is read as a table.
    return Format::Table;
}

// The formats read from bytes in memory; format nullopt: JSON of no known kind.
Result<ImportResult> read_binary_or_json(std::string& content, std::string_view name, std::optional<Format> format,
                                         const detail::Intake& intake) {
    // JSON of no known kind is labelled BilibiliJson in the Collector, while read_json is still
    // given the nullopt format.
    detail::Collector out(format.value_or(Format::BilibiliJson), intake);
    const std::string_view bytes = detail::without_bom(content);
    // The protobuf reader gets the whole content, BOM included; the JSON readers get the bytes
    // past the BOM.
    detail::Input input(content);
    const Status read = format == Format::BilibiliProtobuf ? detail::read_bilibili_protobuf(input, name, out)
                        : format == Format::YouTube        ? detail::read_live_chat(bytes, name, out)
                                                           : detail::read_json(bytes, name, format, out, true);
    if (!read) return Result<ImportResult>::failure(read.error());
    // The content is freed once it has been read, before the Collector sorts its comments.
    std::string().swap(content);
    return Result<ImportResult>::success(std::move(out).finish());
}

// A UTF-16 BOM in either byte order.
bool is_utf16(std::string_view content) { return content.starts_with("\xFF\xFE") || content.starts_with("\xFE\xFF"); }

Result<ImportResult> utf16_refused(std::string_view name) {
    return Result<ImportResult>::failure(
        Error(std::string(name) + ": UTF-16 text; save the file as UTF-8").because("utf16"));
}

Result<ImportResult> empty_refused(std::string_view name) {
    return Result<ImportResult>::failure(Error(std::string(name) + ": empty file").because("empty_file"));
}

// The order matters: UTF-16 is refused before the emptiness test, whose white-space scan only
// understands single-byte text. Detection runs only when no format was requested.
Result<ImportResult> read_content(std::string& content, std::string_view name, std::optional<Format> format,
                                  const std::function<std::string()>& original, const detail::Intake& intake) {
    if (is_utf16(content)) return utf16_refused(name);
    if (significant(content).empty()) return empty_refused(name);
    if (!format) {
        bool xml = false;
        format = detect_not_xml(content, xml);
        // JSON of no known kind goes to read_json with no format.
        if (!xml && !format) return read_binary_or_json(content, name, std::nullopt, intake);
    }
    if (format == Format::Table) {
        detail::Input input(content);
        return detail::read_table(input, name, intake);
    }
    // Every remaining non-XML format is read from memory; requested Bilibili and NicoNico, and
    // detected XML, go on to read_xml.
    if (format && *format != Format::Bilibili && *format != Format::NicoNico) {
        return read_binary_or_json(content, name, format, intake);
    }
    return read_xml(content, name, format, original, intake);
}

// The message carries strerror's text, and the error keeps the errno value.
Result<ImportResult> cannot_read(std::string_view name, int error) {
    return Result<ImportResult>::failure(
        Error("cannot read " + std::string(name) + ": " + std::strerror(error)).with_system_error(error));
}

// A file's first bytes: enough to tell its format (256 bytes, and past a BOM
// and white space a byte that is not), or all of it; `ended` if all.
std::string read_head(int fd, const std::string& name, bool& ended) {
    // The head is read until it holds at least 256 bytes and a byte past the BOM and leading white
    // space, or until the file ends. A file that opens with 1000 spaces is read on until its first
    // other byte.
    constexpr std::size_t enough = 256;
    std::string head;
    std::size_t blank_up_to = 0;
    char chunk[65536];
    for (;;) {
        if (head.size() >= enough) {
            // blank_up_to skips the part already found blank, so a long blank run is not scanned
            // again on each pass.
            const std::size_t from = std::max(blank_up_to, head.size() - significant(head).size());
            const std::size_t first = head.find_first_not_of(" \t\r\n", from);
            if (first != std::string::npos) return head;
            blank_up_to = head.size();
        }
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        // A read interrupted by a signal is retried.
        if (got < 0 && errno == EINTR) continue;
        // Thrown rather than returned: read_comments_with catches InputError and turns it into a
        // failure.
        if (got < 0) throw detail::InputError("cannot read " + name + ": " + std::strerror(errno));
        if (got == 0) {
            ended = true;
            return head;
        }
        // The size cap also holds here, for FIFOs and devices whose size fstat cannot give.
        if (head.size() + static_cast<std::size_t>(got) > max_comment_file_bytes) {
            throw detail::InputError("cannot read " + name + ": larger than " +
                                     text::byte_size_text(max_comment_file_bytes));
        }
        head.append(chunk, static_cast<std::size_t>(got));
    }
}

// Closes the descriptor when it leaves scope, also when an exception is thrown; a failed open (-1)
// is not closed.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// At most how many comments a regular file read a record at a time gives:
// its protobuf comments, or its lines. Counted in a pass of its own that holds
// a piece at a time, so the comments are reserved once rather than grown (a
// vector's growth holds the old and the new array at once). 0 if unknown.
std::uint64_t count_comments(const std::filesystem::path& file, Format format) {
    // A second descriptor, so its offset leaves the one being read untouched.
    const Descriptor again{::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    // When the file cannot be opened again, 0 means no count.
    if (again.fd < 0) return 0;
    try {
        // The last argument is false here; for text, the main reader passes true so that a NUL
        // byte ends the input.
        detail::Input input(again.fd, {}, file.string(), max_comment_file_bytes, false);
        if (format == Format::BilibiliProtobuf) return detail::count_protobuf_comments(input);
        // The count starts at 1, so a last line without a newline still counts: "a\nb" gives 2.
        std::uint64_t lines = 1;
        while (input.more()) {
            const std::string_view window = input.window();
            lines += static_cast<std::uint64_t>(std::count(window.begin(), window.end(), '\n'));
            // Each window is released after counting, so only one piece is held at a time.
            input.release(window.size());
        }
        return lines;
    } catch (const detail::InputError&) {
        return 0;
    }
}

Result<ImportResult> read_open_file(const std::filesystem::path& file, int fd, std::optional<Format> format,
                                    const detail::Intake& intake) {
    const std::string name = file.string();
    struct stat info {};
    // Any fstat failure is reported with its errno.
    if (::fstat(fd, &info) != 0) return cannot_read(name, errno);
    if (S_ISDIR(info.st_mode)) return cannot_read(name, EISDIR);
    const bool regular = S_ISREG(info.st_mode);
    // A regular file over the cap is refused before any byte is read.
    if (regular && static_cast<std::uint64_t>(info.st_size) > max_comment_file_bytes) {
        return Result<ImportResult>::failure("cannot read " + name + ": larger than " +
                                             text::byte_size_text(max_comment_file_bytes));
    }
    const auto not_regular = [&] {
        return Result<ImportResult>::failure(name +
                                             ": not a regular file; Bilibili protobuf segments are read from files");
    };
    // Binary, with no end of its own: a device or a FIFO is refused unread.
    if (format == Format::BilibiliProtobuf && !regular) return not_regular();

    bool ended = false;
    std::string head = read_head(fd, name, ended);
    if (is_utf16(head)) return utf16_refused(name);
    if (ended && significant(head).empty()) return empty_refused(name);
    // Binary input is read with NUL bytes allowed.
    const bool binary = format == Format::BilibiliProtobuf || detail::looks_like_protobuf(head);
    std::optional<Format> read_as = format;
    // Detection from the head runs only when no format was requested.
    if (!read_as && detail::looks_like_protobuf(detail::without_bom(head))) read_as = Format::BilibiliProtobuf;
    // As in detect_not_xml, a head opening with none of "<", "{" or "[" is a table.
    if (!read_as && !significant(head).starts_with('<') && !significant(head).starts_with('{') &&
        !significant(head).starts_with('[')) {
        read_as = Format::Table;
    }
    // Checked again now that the head may have shown protobuf, which the earlier check could not
    // know.
    if (read_as == Format::BilibiliProtobuf && !regular) return not_regular();

    detail::Intake counted = intake;
    // Only regular files are counted in advance, since their bytes can be read a second time, and
    // only for the formats streamed record by record.
    if (regular && (read_as == Format::Table || read_as == Format::BilibiliProtobuf)) {
        counted.expected = count_comments(file, *read_as);
    }
    // Text files hold no NUL byte: one ends the input.
    detail::Input input(fd, std::move(head), name, max_comment_file_bytes, !binary);
    if (read_as == Format::Table) return detail::read_table(input, name, counted);
    if (read_as == Format::BilibiliProtobuf) {
        detail::Collector out(Format::BilibiliProtobuf, counted);
        const Status read = detail::read_bilibili_protobuf(input, name, out);
        if (!read) return Result<ImportResult>::failure(read.error());
        return Result<ImportResult>::success(std::move(out).finish());
    }
    // The other formats are read whole.
    std::string content = input.take_all();
    // Input stopped at a NUL, so the end of what was read is where the NUL was, and the error
    // names that line.
    if (input.nul_at()) {
        Error error = located(name, text::line_of_offset(content, content.size()), "a NUL byte, not text");
        return Result<ImportResult>::failure(std::move(error.because("not_text")));
    }
    // Only for a parse error's line: the file read again, as the XML parser
    // changes the buffer it reads. A FIFO or a device cannot be read again:
    // its line is then counted in what the parser left of the text.
    const auto original = [&file, &content, regular] {
        // This is a copy of content taken when the lambda is called, after the parser has changed
        // it.
        if (!regular) return content;
        Result<std::string> again = text::read_file(file, {.max_bytes = max_comment_file_bytes});
        // If the second read fails, the line is counted in an empty string.
        return again ? std::move(again).value() : std::string();
    };
    // The requested format is passed on, not read_as, so read_content detects the format again on
    // the whole content; intake is passed without the count.
    return read_content(content, name, format, original, intake);
}

}  // namespace

namespace detail {

Result<Format> xml_format_of(std::string_view root_name, std::optional<Format> format, std::string_view name) {
    std::optional<Format> found;
    if (root_name == root_for(Format::Bilibili)) found = Format::Bilibili;
    if (root_name == root_for(Format::NicoNico)) found = Format::NicoNico;
    // A requested format that differs from the root's is refused; the message names Bilibili when
    // Bilibili was requested, and NicoNico otherwise.
    if (format && format != found) {
        return Result<Format>::failure(Error(std::string(name) + ": not a " +
                                             (*format == Format::Bilibili ? "Bilibili" : "NicoNico") +
                                             " comment file (root <" + printable(root_name) + ">" + ", expected <" +
                                             std::string(root_for(*format)) + ">)")
                                           .because("wrong_format"));
    }
    // Reached only with no format requested and a root that neither format uses.
    if (!found) {
        return Result<Format>::failure(
            Error(std::string(name) + ": unknown XML comment format (root <" + printable(root_name) + ">)")
                .because("unknown_format"));
    }
    return Result<Format>::success(*found);
}

}  // namespace detail

namespace detail {

Result<ImportResult> read_comments_with(const std::filesystem::path& file, std::optional<Format> format,
                                        const Intake& intake) {
    const std::string name = file.string();
    Result<ImportResult> read = guarded<ImportResult>(name, [&] {
        try {
            // Not blocking for a FIFO without a writer: protobuf is not read
            // from one (see read_open_file), so it is refused at once.
            const int flags = O_RDONLY | O_CLOEXEC | (format == Format::BilibiliProtobuf ? O_NONBLOCK : 0);
            const Descriptor opened{::open(file.c_str(), flags)};
            if (opened.fd < 0) return cannot_read(name, errno);
            return read_open_file(file, opened.fd, format, intake);
        } catch (const InputError& e) {
            return Result<ImportResult>::failure(e.what());
        }
    });
    // Every failure here is about this file.
    if (!read && read.error().file().empty()) read.error().in_file(name);
    return read;
}

}  // namespace detail

// An empty Intake applies no cap and knows of no earlier comments.
Result<ImportResult> read_comments(const std::filesystem::path& file, std::optional<Format> format) {
    return detail::read_comments_with(file, format, {});
}

Result<ImportResult> parse_comments(std::string_view content, std::string_view name_for_errors,
                                    std::optional<Format> format) {
    return detail::guarded<ImportResult>(name_for_errors, [&] {
        // A copy, because XML may be parsed in place; original() rebuilds the untouched text for
        // error lines.
        std::string buffer(content);
        return read_content(buffer, name_for_errors, format, [content] { return std::string(content); }, {});
    });
}

// Non-XML content is decided by detect_not_xml alone; XML is decided by its first element's name,
// and an unknown root gives nullopt.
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

namespace {

constexpr CommentFormat formats[] = {
    {Format::Bilibili, "bilibili", "Bilibili XML (root <i>), also as saved by live recorders", "xml", "哔哩哔哩 XML"},
    {Format::NicoNico, "niconico", "NicoNico XML (root <packet>)", "xml", "niconico XML"},
    {Format::Table, "table", "CSV/TSV, any other text: time, text [, mode, colour, size]", "csv tsv txt",
     "表格 (CSV/TSV)"},
    {Format::BilibiliProtobuf, "bilibili-protobuf", "the .pb/.bin segments of Bilibili's API", "pb bin",
     "哔哩哔哩 protobuf"},
    {Format::BilibiliJson, "bilibili-json", "those segments dumped to JSON", "json", "哔哩哔哩 JSON"},
    {Format::NicoJson, "nicojson", "NicoNico's comment API answer, or yt-dlp's list of it", "json", "niconico JSON"},
    {Format::YouTube, "youtube", "yt-dlp's live_chat.json (JSON lines)", "json jsonl", "YouTube 直播聊天"},
    {Format::Twitch, "twitch", "a Twitch chat downloader's JSON", "json", "Twitch 聊天"},
    {Format::DanDanPlay, "dandanplay", "DanDanPlay's JSON", "json", "弹弹play JSON"},
};

}  // namespace

std::span<const CommentFormat> comment_formats() { return formats; }

std::string_view format_name(Format format) {
    // A format not in the table gives "table".
    for (const CommentFormat& row : formats) {
        if (row.format == format) return row.name;
    }
    return "table";
}

std::optional<Format> format_from_name(std::string_view name) {
    for (const CommentFormat& row : formats) {
        // Names are matched ignoring ASCII case, so "NicoNico" finds niconico; "csv" and "tsv" are
        // extra names for Table.
        if (detail::equals_ignoring_ascii_case(name, row.name)) return row.format;
    }
    if (detail::equals_ignoring_ascii_case(name, "csv") || detail::equals_ignoring_ascii_case(name, "tsv")) {
        return Format::Table;
    }
    return std::nullopt;
}

// Maps a skip or filter reason text to its code; a reason not in the list gives "other".
std::string_view reason_code(std::string_view reason) {
    // The readers' reasons (ImportCounts::skipped) and the filters' (filters.hpp).
    static constexpr std::pair<std::string_view, std::string_view> codes[] = {
        {"invalid UTF-8", "invalid_utf8"},
        {"control characters", "control_characters"},
        {"noncharacters", "noncharacters"},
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
    // Reached only for a value outside the four named placements.
    return "scroll";
}

}  // namespace ribbonfall::import
