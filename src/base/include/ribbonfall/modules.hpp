#pragma once
// Parts of the program that bring heavy libraries (the window's Qt, the
// fonts' HarfBuzz and fontconfig) live in modules loaded only when a request
// needs them, so the command line starts light. A module sits beside the
// executable in a build tree, or in the prefix's library folder once installed.

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "ribbonfall/result.hpp"

#ifndef RIBBONFALL_MODULE_DIR
#define RIBBONFALL_MODULE_DIR "../lib/ribbonfall"
#endif

namespace ribbonfall {

// Beside the running executable, or in the library folder of its prefix.
// Only these places are looked at: no search path from outside decides what
// code the program loads.
inline Result<std::filesystem::path> find_module(const std::string& file_name) {
    std::error_code error;
    std::vector<std::filesystem::path> places;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return Result<std::filesystem::path>::failure("cannot locate the program itself: " + error.message());
    places.push_back(exe.parent_path());
    places.push_back(exe.parent_path() / RIBBONFALL_MODULE_DIR);
    for (const auto& dir : places) {
        const std::filesystem::path candidate = (dir / file_name).lexically_normal();
        if (std::filesystem::exists(candidate, error)) return Result<std::filesystem::path>::success(candidate);
    }
    return Result<std::filesystem::path>::failure("the module " + file_name + " is missing beside " + exe.string());
}

// Loads a module and looks up one entry point of the given type; modules stay
// loaded until the process ends.
template <class Entry>
Result<Entry> load_module_entry(const std::string& file_name, const char* entry_name) {
    auto path = find_module(file_name);
    if (!path) return Result<Entry>::failure(path.error());
    void* module = dlopen(path.value().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) return Result<Entry>::failure(std::string("cannot load ") + file_name + ": " + dlerror());
    void* entry = dlsym(module, entry_name);
    if (!entry) return Result<Entry>::failure(file_name + " has no entry point " + entry_name);
    return Result<Entry>::success(reinterpret_cast<Entry>(entry));
}

}  // namespace ribbonfall
