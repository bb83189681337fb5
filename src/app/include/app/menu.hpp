#pragma once
// The application menu: one submenu, four items, three separators.

#include <string>
#include <vector>

namespace ribbonfall {

struct MenuEntry {
    std::string id;  // empty for a separator
    std::string text;
};

inline constexpr const char* app_menu_title = "Ribbonfall";

// In order: about, separator, check_update, separator, feedback, separator, quit.
const std::vector<MenuEntry>& app_menu_entries();

}  // namespace ribbonfall
