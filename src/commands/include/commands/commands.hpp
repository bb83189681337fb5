#pragma once
// The program's own commands that need no window.

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/command_registry.hpp"
#include "danmaku/random.hpp"
#include "ribbonfall/version.hpp"

namespace ribbonfall {

// How a generate request runs.
struct GenerateSettings {
    danmaku::Random* random = nullptr;  // null: entropy from the system
    std::optional<int> output_fd;       // set: the timeline goes there (left open), not to output_path
    // Hears remarks on the way, such as a font that is not installed.
    std::function<void(const std::string&)> notice;
};

struct GenerateReply {
    Reply reply;
    // "placed N, dropped N, delayed N; T tracks", for the lanes layout or packed
    // tracks; for an import led by what was read, kept and left out, and why.
    std::optional<std::string> summary;
};

// `generate_danmaku` with argument `config` (which may hold a "layout" and an
// "import" object): the success text, or the argument error / generator error
// as the rejection.
GenerateReply generate_timeline(const nlohmann::json& args, const GenerateSettings& settings);
Reply generate_danmaku(const nlohmann::json& args);

// `get_app_version`: the program's version.
Reply get_app_version(const nlohmann::json& args);

// `open_url` with argument `url`: answers null at once once the argument reads
// as a string, and hands the address to `open_later` (which opens it in the
// background and reports failures itself).
Reply open_url(const nlohmann::json& args, const std::function<void(std::string)>& open_later);

}  // namespace ribbonfall
