#pragma once
// The readers of the binary and JSON formats. Each reads content already in
// memory into out, or is refused ("NAME: byte N: reason" for protobuf,
// "NAME:LINE: reason" for JSON).

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input.hpp"
#include "reading.hpp"

namespace ribbonfall::import::detail {

// read_comments() with what the reader keeps beyond its own checks.
Result<ImportResult> read_comments_with(const std::filesystem::path& file, std::optional<Format> format,
                                        const Intake& intake);

// read_comment_files() with a cap of max_kept comments for the files together.
Result<ImportResult> read_comment_files(const std::vector<std::filesystem::path>& files, std::optional<Format> format,
                                        std::uint64_t max_kept);

// One or more DmSegMobileReply segments, read a comment at a time: a comment
// (field 1) of more than max_protobuf_comment_bytes is refused, as no comment
// comes near it; other fields are skipped without being held.
Status read_bilibili_protobuf(Input& input, std::string_view name, Collector& out);
inline constexpr std::size_t max_protobuf_comment_bytes = std::size_t{1} << 20;

// The comments (field 1) of the segments in input, up to a fault if any.
std::uint64_t count_protobuf_comments(Input& input);

// JSON: Bilibili segment dumps, NicoNico threads or flat lists, Twitch chat,
// DanDanPlay. Without format, the first comment decides; with no comment, the
// top object's keys, and a file of none of them is refused. With give_back,
// content is the caller's to discard after: its memory behind the reader is
// given back to the system as it reads (it reads as zeros there after).
Status read_json(std::string_view content, std::string_view name, std::optional<Format> format, Collector& out,
                 bool give_back = false);

// The JSON format of content, told by the keys of its first comment (or, with
// none, by the keys of its top object); nullopt if it is none of them.
std::optional<Format> detect_json(std::string_view content);

// YouTube live_chat.json, one JSON object per line.
Status read_live_chat(std::string_view content, std::string_view name, Collector& out);

// A JSON parser's message without its prefix and position, fit for a message.
std::string json_reason(std::string_view what);

// Whether content looks like protobuf: it starts with field 1 as a length
// (0x0A) and has bytes no text has within its first 256.
bool looks_like_protobuf(std::string_view content);

// Whether the first line of content is a live chat action.
bool looks_like_live_chat(std::string_view content);

}  // namespace ribbonfall::import::detail
