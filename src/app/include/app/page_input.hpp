#pragma once
// What the page sends over the bridge, read without trusting it: the
// arguments arrive as JSON text in any shape, and a refusal is an answer,
// never an exception out of the bridge.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ribbonfall/result.hpp"

namespace ribbonfall::app {

// The call's arguments; text that is not JSON (or holds a number out of
// range) is refused with the reason the page gets.
Result<nlohmann::json> decode_call_args(std::string_view command, std::string_view args_json);

struct SaveDialogFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot
};

struct SaveDialogOptions {
    std::vector<SaveDialogFilter> filters;
    std::string default_suffix;  // the first extension offered; added to a name typed without one
    std::string default_path;    // as the page gave it, possibly a bare name
    std::string title;           // empty: the timeline's "保存 OTIO 文件"
    bool directory = false;      // a folder is asked for (an image sequence), not a file
};

// `{options: {filters: [{name, extensions: [..]}], defaultPath, title, directory}}`; members of
// another shape, and filters without extensions, are left out, so any
// arguments give some options.
SaveDialogOptions decode_save_dialog_options(const nlohmann::json& args);

// The extensions the open dialog offers: comment files only.
inline constexpr const char* comment_file_extensions[] = {"xml", "csv", "tsv", "txt", "pb", "bin", "json", "jsonl"};

// The open dialog's filters: the page's filters cut down to comment-file
// extensions (ASCII case ignored); when nothing is left, one filter of all of them.
std::vector<SaveDialogFilter> decode_open_dialog_filters(const nlohmann::json& args);

}  // namespace ribbonfall::app
