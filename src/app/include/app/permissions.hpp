#pragma once
// The check every granted page call passes before it runs.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/app_config.hpp"

namespace ribbonfall::app {

// Shell operations are named "plugin:<group>|<operation>"; the program's own
// commands have plain names. Registry entries of either kind marked Granted
// (every shell operation, and send_feedback) pass the check below; a shell
// operation the registry lacks is refused by it.
bool is_shell_operation(std::string_view command);

// Refused with the not-allowed error for the page.
Status check_shell_operation(const AppConfig& config, std::string_view window_label, std::string_view operation,
                             const nlohmann::json& args);

}  // namespace ribbonfall::app
