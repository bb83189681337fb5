#pragma once
// The request the command line's flags describe: the flags' values, which
// request key each sets, and the request built from them (or read from
// --config).

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "danmaku/defaults.hpp"
#include "ribbonfall/error.hpp"

namespace ribbonfall::cli {

struct Options {
    std::string config_file;
    std::string level_files[3];
    std::uint64_t count = danmaku::request_defaults.total_danmaku;
    double duration = danmaku::request_defaults.duration_seconds;
    double fps = danmaku::request_defaults.frame_rate;
    double colorful = danmaku::request_defaults.colorful_ratio;
    bool no_stroke = false;
    std::string output;
    std::optional<std::uint64_t> seed;
    nlohmann::json layout = nlohmann::json::object();  // the layout flags given
    std::vector<std::string> import_files;             // --import, in order
    std::vector<std::string> block;                    // --block entries, in order
    nlohmann::json import = nlohmann::json::object();  // the import flags given but the file
    bool duration_given = false;
    // The request keys the flags given set (the field table's options), with the option that set each.
    std::map<std::string, const CLI::Option*, std::less<>> keys_from_flags;
    std::string to;  // generate's --to: the file format
};

// The refusal in the words of the flag the user typed, when a flag set the
// field at fault: "--duration must be greater than 0, got -5",
// "--area: top must be below bottom, got 0.6:0.4". Nothing for a field that
// came from --config: its message names the JSON key.
std::optional<std::string> flag_refusal(const Options& flags, const Error& error);

// "1920x1080", or a preset: 1080p, 4k, vertical; throws CLI::ValidationError.
nlohmann::json frame_size(const std::string& text);

// "A:B" as two numbers; throws CLI::ValidationError naming `option`.
nlohmann::json number_pair(const std::string& option, const std::string& text);

// --sizes MIN:MAX as two whole numbers of points; throws CLI::ValidationError.
nlohmann::json font_sizes(const std::string& text);

// The request the options describe; nullopt (the error printed) when a file cannot be read.
std::optional<nlohmann::json> request_config(const Options& flags);

}  // namespace ribbonfall::cli
