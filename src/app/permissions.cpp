/*
 * Decides whether a window may run a "plugin:" operation, using the config's grant. Both the
 * window label and the operation must be listed in it. Two operations also check their "url"
 * argument.
 */
#include "app/permissions.hpp"

#include <algorithm>

#include "service/page_http.hpp"
#include "text/json_text.hpp"

namespace ribbonfall::app {

bool is_shell_operation(std::string_view command) { return command.starts_with("plugin:"); }

Status check_shell_operation(const AppConfig& config, std::string_view window_label, std::string_view operation,
                             const nlohmann::json& args) {
    const auto& grant = config.grant;
    const std::string op(operation);
    // The window is checked first, so a window without the grant hears that, whatever the
    // operation.
    if (std::find(grant.windows.begin(), grant.windows.end(), window_label) == grant.windows.end()) {
        return Error(op + " not allowed on window `" + std::string(window_label) + "`");
    }
    if (std::find(grant.operations.begin(), grant.operations.end(), operation) == grant.operations.end()) {
        return Error(op + " not allowed");
    }
    if (operation == "plugin:http|fetch") {
        const std::string url = text::string_field(args, "url");
        // Fetch may only reach addresses that service::is_vendor_address accepts for the
        // configured vendor base.
        if (!service::is_vendor_address(url, config.vendor_base_url)) {
            return Error("url not allowed on the configured scope: " + url);
        }
    }
    if (operation == "plugin:opener|open_url") {
        const std::string url = text::string_field(args, "url");
        // The url must match at least one opener_scope pattern; an empty scope refuses every url.
        bool in_scope = std::any_of(grant.opener_scope.begin(), grant.opener_scope.end(),
                                    [&](const std::string& pattern) { return matches_pattern(pattern, url); });
        if (!in_scope) return Error("url not allowed on the configured scope: " + url);
    }
    return Status::success();
}

}  // namespace ribbonfall::app
