// A request as the page or `--config` sends it: bytes parsed as JSON and
// decoded whole (the nine fields, "layout", "seed", "output_format" and
// "import"). Whatever the bytes, nothing crashes, every failure comes back as
// a value, and every error text (shown to the user and sent to the page as
// JSON) is valid UTF-8. What decodes is a valid request: it passes every
// request rule again, and the fields alone decode the same.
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

void require(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto parsed = ribbonfall::text::parse_json(bytes);
    if (!parsed) {
        require_utf8(parsed.error().display());
        return 0;
    }
    const auto fields = ribbonfall::danmaku::decode_config(parsed.value());
    if (!fields) require_utf8(fields.error().display());
    auto request = ribbonfall::danmaku::decode_request(parsed.value());
    if (!request) {
        require_utf8(request.error().message());
        require_utf8(request.error().field());
        // The fields are read first: a request refused for them is refused with the same words.
        if (request.error().kind() == ribbonfall::Error::Kind::Json) {
            require(!fields && fields.error().message() == request.error().message());
        }
        return 0;
    }
    const ribbonfall::danmaku::DanmakuConfig& config = request.value();
    require(fields && fields.value().output_path == config.output_path);
    require(ribbonfall::danmaku::check_request(config).ok());
    // The output path's rules are the writer's: checked, never thrown.
    if (const ribbonfall::Status valid = ribbonfall::danmaku::validate(config); !valid) {
        require_utf8(valid.error().display());
    }
    return 0;
}
