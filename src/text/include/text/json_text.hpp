#pragma once
// Turning outside text into JSON and back without ever throwing: the one place
// where the JSON library's exceptions are caught.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ribbonfall/result.hpp"

namespace ribbonfall::text {

// Parses text; any failure of the library (syntax, a number out of range, ...)
// comes back as its message without the library's "[json.exception...] " tag.
Result<nlohmann::json> parse_json(std::string_view text);

// The library's message without its "[json.exception.kind.N] " tag.
std::string json_error_reason(const nlohmann::json::exception& error);

// Compact JSON text; bytes that are not UTF-8 inside strings become U+FFFD
// instead of making the dump throw.
std::string dump_json(const nlohmann::json& value);

// The member `key` of an object when it is a string, else nullptr.
const nlohmann::json* string_member(const nlohmann::json& object, std::string_view key);

// The member `key` of an object when it is a string, else "".
std::string string_field(const nlohmann::json& object, std::string_view key);

}  // namespace ribbonfall::text
