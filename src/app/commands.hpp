#pragma once
// The program's own commands that need no window.

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/command_registry.hpp"
#include "danmaku/random.hpp"

namespace ribbonfall {

inline constexpr const char* app_version = "0.1.0";

// `generate_danmaku` with argument `config`: the success text, or the
// argument error / generator error as the rejection.
Reply generate_danmaku(const nlohmann::json& args);
Reply generate_danmaku(const nlohmann::json& args, danmaku::Random& random);

// `get_app_version`: always "0.1.0".
Reply get_app_version(const nlohmann::json& args);

// `open_url` with argument `url`: answers null at once once the argument reads
// as a string, and hands the address to `open_later` (which opens it in the
// background and reports failures itself).
Reply open_url(const nlohmann::json& args, const std::function<void(std::string)>& open_later);

}  // namespace ribbonfall
