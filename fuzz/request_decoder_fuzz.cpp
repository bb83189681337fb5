// A request as the page or `--config` sends it: bytes parsed as JSON, decoded
// into a request, and checked. Whatever the bytes, nothing crashes, every
// failure comes back as a value, and every error text (shown to the user and
// sent to the page as JSON) is valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "danmaku/decode.hpp"
#include "danmaku/generator.hpp"
#include "text/json_text.hpp"
#include "text/unicode_text.hpp"

namespace {

void require_utf8(std::string_view error_text) {
    if (!ribbonfall::text::is_valid_utf8(error_text)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto parsed = ribbonfall::text::parse_json(bytes);
    if (!parsed) {
        require_utf8(parsed.error());
        return 0;
    }
    auto config = danmaku::decode_config(parsed.value());
    if (!config) {
        require_utf8(config.error());
        return 0;
    }
    // The checks before anything is written; generating itself would touch the disk.
    if (auto refused = danmaku::validate(config.value())) require_utf8(refused->display());
    return 0;
}
