#pragma once
// The check every page call to a shell operation passes before it runs.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/app_config.hpp"

namespace ribbonfall {

// Shell operations are named "plugin:<group>|<operation>"; the program's own
// commands have plain names and are not covered by the grant.
bool is_shell_operation(std::string_view command);

// nullopt when allowed; otherwise the not-allowed error for the page.
std::optional<std::string> check_shell_operation(const AppConfig& config, std::string_view window_label,
                                                 std::string_view operation, const nlohmann::json& args);

}  // namespace ribbonfall
