// The two forms of a request: an object with the nine fields and the array of
// the same nine values in declared order must decode to the same request and
// get the same answer from every check (the output path's NUL rule included),
// whatever the values.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "danmaku/decode.hpp"
#include "danmaku/generator.hpp"
#include "text/json_text.hpp"

namespace {

constexpr std::array<const char*, 9> field_names = {
    "output_path", "total_danmaku", "colorful_ratio", "outside_stroke_enabled", "duration_seconds",
    "frame_rate",  "level1_texts",  "level2_texts",   "level3_texts",
};

// The check's answer as text, "" when it passes.
std::string answer(const ribbonfall::Result<ribbonfall::danmaku::DanmakuConfig>& decoded) {
    if (!decoded) return "decode: " + decoded.error().message();
    const ribbonfall::Status valid = ribbonfall::danmaku::validate(decoded.value());
    return valid ? std::string() : valid.error().display();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto parsed = ribbonfall::text::parse_json(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!parsed || !parsed.value().is_array() || parsed.value().size() != field_names.size()) return 0;
    const nlohmann::json& array = parsed.value();
    nlohmann::json object = nlohmann::json::object();
    for (std::size_t i = 0; i < field_names.size(); ++i) object[field_names[i]] = array[i];
    const auto from_array = ribbonfall::danmaku::decode_request(array);
    const auto from_object = ribbonfall::danmaku::decode_request(object);
    if (answer(from_array) != answer(from_object)) std::abort();
    if (from_array && from_array.value().output_path != from_object.value().output_path) std::abort();
    return 0;
}
