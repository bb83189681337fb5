// The update check's reading of a product-list answer. Whatever the service
// sends, the outcome is a value (no exception, no crash), its text is valid
// UTF-8, a success is one of the two known forms, and the event payload for
// the page dumps as strict JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ribbonfall/version.hpp"
#include "service/update_check.hpp"
#include "text/unicode_text.hpp"

using namespace ribbonfall;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const auto outcome = service::interpret_products_answer(body, app_version);
    const std::string& outcome_text = outcome ? outcome.value() : outcome.error().display();
    if (!text::is_valid_utf8(outcome_text)) std::abort();
    if (outcome) {
        const bool known = outcome_text == service::up_to_date ||
                           outcome_text.starts_with(std::string(service::update_available) + "|");
        if (!known) std::abort();
    }

    const auto payload = service::update_result_payload(outcome);
    if (!payload || !text::is_valid_utf8(*payload)) std::abort();
    try {
        (void)nlohmann::json(*payload).dump();  // strict: throws on bytes that are not UTF-8
    } catch (...) {
        std::abort();
    }
    return 0;
}
