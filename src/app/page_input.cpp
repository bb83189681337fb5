#include "app/page_input.hpp"

#include "text/json_text.hpp"

namespace ribbonfall {

Result<nlohmann::json> decode_call_args(std::string_view command, std::string_view args_json) {
    auto args = text::parse_json(args_json);
    if (!args) {
        return Result<nlohmann::json>::failure("invalid args for command `" + std::string(command) +
                                               "`: not JSON: " + args.error());
    }
    return args;
}

SaveDialogOptions decode_save_dialog_options(const nlohmann::json& args) {
    SaveDialogOptions decoded;
    if (!args.is_object()) return decoded;
    const auto options = args.find("options");
    if (options == args.end() || !options->is_object()) return decoded;
    decoded.default_path = text::string_field(*options, "defaultPath");
    const auto filters = options->find("filters");
    if (filters == options->end() || !filters->is_array()) return decoded;
    for (const auto& filter : *filters) {
        if (!filter.is_object()) continue;
        SaveDialogFilter entry{text::string_field(filter, "name"), {}};
        const auto extensions = filter.find("extensions");
        if (extensions != filter.end() && extensions->is_array()) {
            for (const auto& extension : *extensions) {
                if (extension.is_string() && !extension.get_ref<const std::string&>().empty()) {
                    entry.extensions.push_back(extension.get<std::string>());
                }
            }
        }
        if (entry.extensions.empty()) continue;  // it would match nothing
        if (decoded.default_suffix.empty()) decoded.default_suffix = entry.extensions.front();
        decoded.filters.push_back(std::move(entry));
    }
    return decoded;
}

}  // namespace ribbonfall
