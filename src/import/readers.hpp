#pragma once
// The readers of the binary and JSON formats. Each reads content already in
// memory into out, or is refused ("NAME: byte N: reason" for protobuf,
// "NAME:LINE: reason" for JSON).

#include <optional>
#include <string>
#include <string_view>

#include "reading.hpp"

namespace ribbonfall::import::detail {

// One or more DmSegMobileReply segments.
Status read_bilibili_protobuf(std::string_view content, std::string_view name, Collector& out);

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
