#include "window_module.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#ifndef RIBBONFALL_WINDOW_MODULE_DIR
#define RIBBONFALL_WINDOW_MODULE_DIR "../lib/ribbonfall"
#endif

namespace ribbonfall {

namespace {

constexpr int fatal_status = 101;
constexpr const char* module_name = "ribbonfall-window.so";
constexpr const char* entry_name = "ribbonfall_window_main";

[[noreturn]] void fatal(const std::string& message) {
    std::cerr << "Ribbonfall: " << message << std::endl;
    std::_Exit(fatal_status);
}

bool has_display() {
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    // A platform other than X11 or Wayland (offscreen, vnc, ...) needs neither variable.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform && std::string(platform) != "xcb" && std::string(platform).rfind("wayland", 0) != 0) {
        return true;
    }
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

// Beside the executable in a build tree; under the prefix's library folder once installed.
std::filesystem::path find_module() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) fatal("cannot locate the program itself: " + error.message());
    const std::filesystem::path dir = exe.parent_path();
    for (const auto& candidate : {dir / module_name, dir / RIBBONFALL_WINDOW_MODULE_DIR / module_name}) {
        if (std::filesystem::exists(candidate, error)) return candidate.lexically_normal();
    }
    fatal(std::string("the window module ") + module_name + " is missing beside " + exe.string() +
          " (the command line still works: ribbonfall generate --help)");
}

}  // namespace

void open_window(int argc, char** argv) {
    if (!has_display()) {
        fatal(
            "no display found (DISPLAY / WAYLAND_DISPLAY unset): use `ribbonfall generate` to write a "
            "timeline without the window (ribbonfall --help)");
    }
    const std::filesystem::path path = find_module();
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) fatal(std::string("cannot load the window module: ") + dlerror());
    using Entry = int (*)(int, char**);
    auto entry = reinterpret_cast<Entry>(dlsym(module, entry_name));
    if (!entry) fatal(std::string("the window module has no entry point: ") + dlerror());
    std::_Exit(entry(argc, argv));
}

}  // namespace ribbonfall
