#pragma once
// The application menu: one submenu, four items, three separators, and what
// choosing each item does.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/app_config.hpp"

namespace ribbonfall::app {

struct MenuEntry {
    std::string id;  // empty for a separator
    std::string text;
};

inline constexpr const char* app_menu_title = "Ribbonfall";

// In order: about, separator, check_update, separator, feedback, separator, quit.
const std::vector<MenuEntry>& app_menu_entries();

struct OpenWindow {
    WindowSpec window;  // shown and focused, or created when it is not open
};
struct CheckForUpdate {};
struct QuitApplication {};
using MenuAction = std::variant<OpenWindow, CheckForUpdate, QuitApplication>;

// What the entry with this id does; nullopt for an id no entry has.
std::optional<MenuAction> menu_action(std::string_view id);

}  // namespace ribbonfall::app
