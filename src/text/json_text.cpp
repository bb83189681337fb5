/*
 * Turns nlohmann::json errors into short reasons that are safe to quote, and reads objects
 * compactly: parsing returns a Result instead of throwing, and string members are looked up
 * without throwing on missing or wrong-typed keys.
 */
#include "text/json_text.hpp"

#include "text/unicode_text.hpp"

namespace ribbonfall::text {

// A message of the form "[tag] rest" comes back as "rest"; a message with no "] " after its
// opening bracket is kept whole.
std::string json_error_reason(const nlohmann::json::exception& error) {
    std::string_view text = error.what();
    if (text.starts_with('[')) {
        const auto end = text.find("] ");
        if (end != std::string_view::npos) text.remove_prefix(end + 2);
    }
    // The message quotes the text it stopped at, which may not be UTF-8.
    return replace_invalid_utf8(text);
}

Result<nlohmann::json> parse_json(std::string_view text) {
    try {
        return Result<nlohmann::json>::success(nlohmann::json::parse(text));
    } catch (const nlohmann::json::exception& e) {
        return Result<nlohmann::json>::failure(json_error_reason(e));
    }
}

std::string dump_json(const nlohmann::json& value) {
    // Compact output (indent -1); invalid UTF-8 inside a string becomes U+FFFD instead of
    // throwing.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Null for a non-object, an absent key or a non-string value; the pointer stays valid only while
// object is alive and unchanged.
const nlohmann::json* string_member(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? &*it : nullptr;
}

std::string string_field(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* member = string_member(object, key);
    // An absent or non-string member and an empty string both give "".
    return member ? member->get<std::string>() : std::string();
}

}  // namespace ribbonfall::text
