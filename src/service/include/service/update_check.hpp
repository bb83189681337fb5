#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ribbonfall/result.hpp"
#include "service/settings.hpp"

namespace ribbonfall::service {

using ribbonfall::Result;

inline constexpr std::string_view product_title = "Ribbonfall";
inline constexpr std::string_view version_info_unavailable = "无法获取版本信息";
inline constexpr std::string_view up_to_date = "UP_TO_DATE";
inline constexpr std::string_view update_available = "UPDATE_AVAILABLE";

// Asks the vendor service for its product list and compares this product's
// published version with app_version. Success: "UP_TO_DATE" or
// "UPDATE_AVAILABLE|<version>|<download address>"; failure: the message alone.
// Blocks until the exchange ends; meant for a background thread.
Result<std::string> check_update();
Result<std::string> check_update(const VendorSettings& settings);

// The `update-result` event payload for an outcome of check_update:
// "ERROR|<message>" for a failure, the text itself for "UP_TO_DATE" or an
// "UPDATE_AVAILABLE..." text, nothing for any other success text.
std::optional<std::string> update_result_payload(const Result<std::string>& outcome);

}  // namespace ribbonfall::service
