// The launch record built from a product id file's raw bytes: it dumps as
// valid JSON that is valid UTF-8 and reads back to the same record, and the
// id is there, trimmed, exactly when the file was not empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "service/launch_report.hpp"
#include "text/json_text.hpp"
#include "text/unicode_text.hpp"

using namespace ribbonfall;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    const nlohmann::json record = service::build_launch_record(raw);

    const std::string dumped = text::dump_json(record);
    if (!text::is_valid_utf8(dumped)) std::abort();
    auto parsed = text::parse_json(dumped);
    if (!parsed || parsed.value() != record) std::abort();
    if (text::string_field(record, "key") != "launch") std::abort();

    const auto* id = text::string_member(record, "productId");
    if (raw.empty() != (id == nullptr)) std::abort();
    if (id) {
        const auto& id_text = id->get_ref<const std::string&>();
        if (!text::is_valid_utf8(id_text) || text::trim_unicode_whitespace(id_text) != id_text) std::abort();
    }
    return 0;
}
