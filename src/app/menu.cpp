/*
 * The menu's entries are one static list, and menu_action maps each item id to its action;
 * separators carry an empty id, which menu_action answers with nullopt.
 */
#include "app/menu.hpp"

namespace ribbonfall::app {

const std::vector<MenuEntry>& app_menu_entries() {
    static const std::vector<MenuEntry> entries = {
        {"about", "关于 Ribbonfall"},
        {"", ""},
        {"check_update", "检查更新..."},
        {"", ""},
        {"feedback", "反馈意见"},
        {"", ""},
        {"quit", "退出"},
    };
    return entries;
}

std::optional<MenuAction> menu_action(std::string_view id) {
    if (id == "about") return OpenWindow{about_window_spec()};
    if (id == "check_update") return CheckForUpdate{};
    if (id == "feedback") return OpenWindow{feedback_window_spec()};
    if (id == "quit") return QuitApplication{};
    return std::nullopt;
}

}  // namespace ribbonfall::app
