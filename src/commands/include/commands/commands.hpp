#pragma once
// The program's own commands that need no window.

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/command_registry.hpp"
#include "danmaku/random.hpp"
#include "ribbonfall/version.hpp"

namespace ribbonfall {

// `generate_danmaku` with argument `config`: the success text, or the
// argument error / generator error as the rejection.
Reply generate_danmaku(const nlohmann::json& args);
Reply generate_danmaku(const nlohmann::json& args, danmaku::Random& random);
// The same writing the timeline to an open descriptor (the command line's
// standard output) instead of the request's output_path.
Reply generate_danmaku(const nlohmann::json& args, danmaku::Random& random, int output_fd);

// `get_app_version`: the program's version.
Reply get_app_version(const nlohmann::json& args);

// `open_url` with argument `url`: answers null at once once the argument reads
// as a string, and hands the address to `open_later` (which opens it in the
// background and reports failures itself).
Reply open_url(const nlohmann::json& args, const std::function<void(std::string)>& open_later);

}  // namespace ribbonfall
