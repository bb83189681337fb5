#pragma once
// Reading the real comments of a video: Bilibili XML (also as written by
// live-stream recorders), Bilibili protobuf segments and their JSON dumps,
// NicoNico XML and JSON, YouTube live chat replays, Twitch chat, DanDanPlay
// JSON, and hand-written CSV/TSV tables.
//
// Every comment read is either kept or counted under exactly one reason, so
// the user can see why a file gave fewer titles than it has lines. Nothing
// here throws: failures come back as "FILE:LINE: reason" or
// "cannot read FILE: reason".

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ribbonfall/result.hpp"

namespace ribbonfall::import {

enum class Placement : std::uint8_t {
    Scroll,   // right to left
    Top,      // fixed at the top
    Bottom,   // fixed at the bottom
    Reverse,  // scrolls left to right
};

struct ImportedComment {
    std::string text;  // valid UTF-8, no surrounding white space; inner line breaks kept as "\n"
    double time = 0;   // seconds into the video, at most max_comment_seconds
    // Relative to the format's standard size: Bilibili size / 25; NicoNico
    // small 0.64, medium 1.0, big 1.44; tables the same (a number is / 25).
    double size_ratio = 1.0;
    std::string colour = "#ffffff";  // "#rrggbb", lower case
    Placement placement = Placement::Scroll;
    std::optional<std::uint32_t> weight;  // Bilibili's 1-10 block level; unset where the format has none
    std::string sender;                   // the sender's id or name where the format has one
};

enum class Format : std::uint8_t {
    Bilibili,
    NicoNico,
    Table,
    BilibiliProtobuf,  // DmSegMobileReply segments, one or more concatenated
    BilibiliJson,      // the same segments dumped to JSON
    NicoJson,          // nvComment threads, or a flat list of their comments
    YouTube,           // live_chat.json: one JSON object per line
    Twitch,            // chat downloader JSON
    DanDanPlay,        // {"comments":[{"p":"time,mode,colour,uid","m":"text"}]}
};

struct ImportCounts {
    // read == kept + sum(skipped) + sum(filtered) at all times.
    std::uint64_t read = 0;
    std::uint64_t kept = 0;
    // Left out by a reader, by reason: "invalid UTF-8", "control characters",
    // "empty text", "too long" (above text::max_comment_characters), "bad
    // time", "scripted", "gift or super chat", "deleted", "bad attributes".
    std::map<std::string, std::uint64_t> skipped;
    // Left out by apply_filters, by reason (see filters.hpp).
    std::map<std::string, std::uint64_t> filtered;
    // Of the kept comments, those that are not plain messages, by kind: "paid
    // message", "paid sticker". Not part of the sum above.
    std::map<std::string, std::uint64_t> kept_kinds;
};

// The counts of one file of several read together.
struct FileCounts {
    std::string name;
    Format format = Format::Bilibili;
    ImportCounts counts;
};

struct ImportResult {
    Format format = Format::Bilibili;
    std::vector<ImportedComment> comments;  // sorted by time; equal times keep file order
    ImportCounts counts;
    // Several files read together: each file's own counts, in the order given.
    std::vector<FileCounts> files;
};

// The latest time a comment may have, in seconds (about 116 days): later ones
// count as "bad time", as no timeline reaches them.
inline constexpr double max_comment_seconds = 1e7;

// The most comments a file may give (kept by the reader, before filters): a
// file with more is refused as soon as the reader reaches it.
inline constexpr std::uint64_t max_comments_read = 10'000'000;
// The largest comment file read, checked before reading.
inline constexpr std::uint64_t max_comment_file_bytes = std::uint64_t{2} << 30;

// Reads a comment file (a regular file, a device or a FIFO alike: at most
// max_comment_file_bytes, and a NUL byte ends it as not text). Without a format, the content decides: after an
// optional UTF-8 byte order mark and white space, "<" means XML (root <i> is
// Bilibili, root <packet> NicoNico), "{" or "[" JSON (the kind told by the
// keys of its first comment), anything else a table. Before that, a file that
// starts with byte 0x0A and has control bytes in its first 256 is a protobuf
// segment.
Result<ImportResult> read_comments(const std::filesystem::path& file, std::optional<Format> format = std::nullopt);

// The same for content already in memory; name_for_errors stands for the file
// in messages.
Result<ImportResult> parse_comments(std::string_view content, std::string_view name_for_errors,
                                    std::optional<Format> format = std::nullopt);

// The format found in content by the rule above, or nullopt for XML whose root
// is neither <i> nor <packet> (or XML that does not parse).
std::optional<Format> detect_format(std::string_view content);

// Several files read one by one (each detected unless format is given) and
// merged by time; a comment whose time, text and sender match one of an
// earlier file is dropped and counted as "duplicate across files".
Result<ImportResult> read_comment_files(const std::vector<std::filesystem::path>& files,
                                        std::optional<Format> format = std::nullopt);

// Merges results read from files named by names (same length), as above.
ImportResult merge_results(std::vector<ImportResult> results, const std::vector<std::string>& names);

// One comment file format, as everything that names one takes it: the name
// the request's "format" and --import-format take, what its files are and how
// one is told from the others by its content (the help's words), their usual
// extensions and the page's label.
struct CommentFormat {
    Format format;
    std::string_view name;
    std::string_view kind;        // "Bilibili XML (root <i>), also as saved by live recorders"
    std::string_view extensions;  // "xml", "pb bin": space-separated, without dots
    std::string_view label;       // the page's menu
};

// Every format, in the order menus and messages list them.
std::span<const CommentFormat> comment_formats();

// "bilibili", "niconico", "table", "bilibili-protobuf", "bilibili-json",
// "nicojson", "youtube", "twitch", "dandanplay".
std::string_view format_name(Format format);
// The inverse of format_name, also taking "csv" and "tsv" for tables; ASCII
// case is ignored.
std::optional<Format> format_from_name(std::string_view name);

// A stable code for a reason a comment was left out ("bad time" is
// "bad_time", "over max per second" "over_max_per_second"), for those who word
// the reasons themselves; "other" for a reason without one.
std::string_view reason_code(std::string_view reason);

// "scroll", "top", "bottom", "reverse".
std::string_view placement_name(Placement placement);

}  // namespace ribbonfall::import
