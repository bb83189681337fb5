#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ribbonfall/result.hpp"
#include "service/settings.hpp"

namespace ribbonfall::service {

inline constexpr std::string_view product_title = "Ribbonfall";
inline constexpr std::string_view version_info_unavailable = "无法获取版本信息";
inline constexpr std::string_view up_to_date = "UP_TO_DATE";
inline constexpr std::string_view update_available = "UPDATE_AVAILABLE";

// The vendor's product list, read for the update check and for feedback
// alike: the first entry titled "Ribbonfall" (null when there is none), or an
// error when the body is not a JSON array.
Result<nlohmann::json> listed_product(std::string_view body);

// What a product-list answer body means for a program at running_version:
// "UP_TO_DATE" or "UPDATE_AVAILABLE|<version>|<download address>" when the
// first product titled "Ribbonfall" names its version, else a failure message.
// Never throws; every text it returns is valid UTF-8, whatever the body holds.
Result<std::string> interpret_products_answer(std::string_view body, std::string_view running_version);

// Asks the vendor service for its product list and interprets the answer for
// this build's app_version (the status is not looked at). Failures are the
// exchange's error messages, valid UTF-8. Blocks until the exchange ends;
// meant for a background thread.
Result<std::string> check_update(const VendorSettings& settings);

// The `update-result` event payload for an outcome of check_update:
// "ERROR|<message>" for a failure, the text itself for "UP_TO_DATE" or an
// "UPDATE_AVAILABLE..." text, nothing for any other success text. Always valid
// UTF-8: bytes that are not become U+FFFD.
std::optional<std::string> update_result_payload(const Result<std::string>& outcome);

}  // namespace ribbonfall::service
