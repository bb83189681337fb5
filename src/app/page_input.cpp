/*
 * Turns a command's argument text into JSON and reads the options of the save and open dialogs
 * from it. decode_save_dialog_options is lenient: a missing or mistyped part leaves that setting
 * at its default and does not fail. decode_open_dialog_filters reuses it, then narrows each filter
 * to the known comment file extensions.
 */
#include "app/page_input.hpp"

#include <cctype>
#include <iterator>
#include <optional>

#include "text/json_text.hpp"

namespace ribbonfall::app {

// A parse failure names the command, so the error tells which call sent bad text.
Result<nlohmann::json> decode_call_args(std::string_view command, std::string_view args_json) {
    auto args = text::parse_json(args_json);
    if (!args) {
        return Result<nlohmann::json>::failure("invalid args for command `" + std::string(command) +
                                               "`: not JSON: " + args.error().display());
    }
    return args;
}

SaveDialogOptions decode_save_dialog_options(const nlohmann::json& args) {
    SaveDialogOptions decoded;
    // Non-object args, or a missing or non-object "options", give all defaults.
    if (!args.is_object()) return decoded;
    const auto options = args.find("options");
    if (options == args.end() || !options->is_object()) return decoded;
    decoded.default_path = text::string_field(*options, "defaultPath");
    decoded.title = text::string_field(*options, "title");
    if (const auto directory = options->find("directory"); directory != options->end() && directory->is_boolean()) {
        decoded.directory = directory->get<bool>();
    }
    const auto filters = options->find("filters");
    if (filters == options->end() || !filters->is_array()) return decoded;
    for (const auto& filter : *filters) {
        if (!filter.is_object()) continue;
        SaveDialogFilter entry{text::string_field(filter, "name"), {}};
        const auto extensions = filter.find("extensions");
        if (extensions != filter.end() && extensions->is_array()) {
            for (const auto& extension : *extensions) {
                // Empty and non-string extensions are dropped one by one; the rest of the filter
                // stays.
                if (extension.is_string() && !extension.get_ref<const std::string&>().empty()) {
                    entry.extensions.push_back(extension.get<std::string>());
                }
            }
        }
        if (entry.extensions.empty()) continue;  // it would match nothing
        // The suffix comes from the first filter that kept any extension. For filters [{"A", []},
        // {"B", ["xml", "json"]}], A is dropped and the suffix is "xml".
        if (decoded.default_suffix.empty()) decoded.default_suffix = entry.extensions.front();
        decoded.filters.push_back(std::move(entry));
    }
    return decoded;
}

std::vector<SaveDialogFilter> decode_open_dialog_filters(const nlohmann::json& args) {
    auto allowed = [](std::string extension) -> std::optional<std::string> {
        // Lowercased before comparing, so "XML" matches a lowercase entry, and the kept value is
        // the lowercase form.
        for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (const char* known : comment_file_extensions) {
            if (extension == known) return extension;
        }
        return std::nullopt;
    };
    std::vector<SaveDialogFilter> filters;
    for (const SaveDialogFilter& filter : decode_save_dialog_options(args).filters) {
        SaveDialogFilter kept{filter.name, {}};
        for (const std::string& extension : filter.extensions) {
            if (auto ok = allowed(extension)) kept.extensions.push_back(*ok);
        }
        if (!kept.extensions.empty()) filters.push_back(std::move(kept));
    }
    // Reached when nothing survives, including args without options: one filter then offers every
    // known extension.
    if (filters.empty()) {
        filters.push_back({"弹幕文件", {std::begin(comment_file_extensions), std::end(comment_file_extensions)}});
    }
    return filters;
}

}  // namespace ribbonfall::app
