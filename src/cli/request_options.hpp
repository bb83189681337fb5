#pragma once
// The options that describe a request, shared by generate and render, and
// the combinations parsing alone cannot refuse.

#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "request_flags.hpp"

namespace ribbonfall::cli {

// The options that describe a request, shared by generate and render, by name.
struct RequestOptions {
    CLI::Option* config = nullptr;
    // The page's form.
    CLI::Option* level1 = nullptr;
    CLI::Option* level2 = nullptr;
    CLI::Option* level3 = nullptr;
    CLI::Option* count = nullptr;
    CLI::Option* duration = nullptr;
    CLI::Option* fps = nullptr;
    CLI::Option* colorful = nullptr;
    CLI::Option* no_stroke = nullptr;
    CLI::Option* output = nullptr;
    // A comment file instead of the level files.
    CLI::Option* import = nullptr;
    CLI::Option* import_format = nullptr;
    CLI::Option* import_format_alias = nullptr;  // generate's earlier name for it, --format
    CLI::Option* offset = nullptr;
    CLI::Option* range = nullptr;
    CLI::Option* block = nullptr;
    CLI::Option* block_file = nullptr;
    CLI::Option* merge = nullptr;
    CLI::Option* merge_count = nullptr;
    CLI::Option* max_per_second = nullptr;
    CLI::Option* min_weight = nullptr;

    std::vector<CLI::Option*> form() const {
        return {level1, level2, level3, count, duration, fps, colorful, no_stroke, output};
    }
    // What only an import reads.
    std::vector<CLI::Option*> import_flags() const {
        std::vector<CLI::Option*> flags{import_format, offset,      range,          block,     block_file,
                                        merge,         merge_count, max_per_second, min_weight};
        if (import_format_alias) flags.push_back(import_format_alias);
        return flags;
    }
};

// A whole number as the option's type holds it, refused when parsing rather
// than wrapped ("-5") or saturated by the conversion.
CLI::Validator whole_number();

// Every option of a request on `command`, writing into `flags`; `output_help`
// describes -o for this command.
RequestOptions add_request_options(CLI::App* command, Options& flags, const std::string& output_help);

// A request from flags needs somewhere to go and comments to place: the exit
// status (2, the error printed) when it lacks either.
std::optional<int> missing_part(const RequestOptions& set);

// Combinations that parsing cannot refuse on its own; the exit status when
// refused (the error printed). Notes in `flags` whether --duration was given.
std::optional<int> refused_combination(const RequestOptions& set, Options& flags);

}  // namespace ribbonfall::cli
