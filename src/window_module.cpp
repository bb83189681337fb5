/*
 * Checks for a display, then loads the window module and passes the process to its entry point,
 * ending with that entry's return value. Any failure prints one line to stderr and ends with
 * status 101. Every exit uses std::_Exit, so no destructors or atexit handlers run.
 */
#include "window_module.hpp"

#include "ribbonfall/modules.hpp"

#include <cstdlib>
#include <iostream>
#include <string>

namespace ribbonfall {

namespace {

constexpr int fatal_status = 101;
constexpr const char* module_name = "ribbonfall-window.so";
constexpr const char* entry_name = "ribbonfall_window_main";

[[noreturn]] void fatal(const std::string& message) {
    std::cerr << "Ribbonfall: " << message << std::endl;
    // std::endl flushes the message, since _Exit runs no exit handlers.
    std::_Exit(fatal_status);
}

bool has_display() {
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    // A platform other than X11 or Wayland (offscreen, vnc, ...) needs neither variable.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // A QT_QPA_PLATFORM that is set, not "xcb" and not starting with "wayland" (such as
    // "offscreen") counts as a display on its own.
    if (platform && *platform && std::string(platform) != "xcb" && std::string(platform).rfind("wayland", 0) != 0) {
        return true;
    }
    // Otherwise DISPLAY or WAYLAND_DISPLAY must be set and non-empty; an empty value counts as
    // unset.
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

}  // namespace

void open_window(int argc, char** argv) {
    if (!has_display()) {
        fatal(
            "no display found (DISPLAY / WAYLAND_DISPLAY unset): use `ribbonfall generate` to write a "
            "timeline without the window (ribbonfall --help)");
    }
    using Entry = int (*)(int, char**);
    auto entry = load_module_entry<Entry>(module_name, entry_name);
    if (!entry) fatal(entry.error().display() + " (the command line still works: ribbonfall generate --help)");
    // The program ends with the window's return value, and nothing of its own runs afterwards.
    std::_Exit(entry.value()(argc, argv));
}

}  // namespace ribbonfall
