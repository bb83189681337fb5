#include "app/menu.hpp"

namespace ribbonfall {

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

}  // namespace ribbonfall
