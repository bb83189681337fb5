/*
 * Shared pieces for the command handlers: the invalid-args and not-found texts, a JSON detail for
 * an Error, lookup of a required argument, and the registry mapping names to handlers. require_arg
 * either points `out` into args and returns nullopt, or returns a failure reply. CommandRegistry
 * keeps one entry per name, and call runs only an entry's plain handler.
 */
#include "commands/command_registry.hpp"

namespace ribbonfall::commands {

std::string invalid_args(std::string_view arg, std::string_view command, std::string_view message) {
    std::string text = "invalid args `";
    text += arg;
    text += "` for command `";
    text += command;
    text += "`: ";
    text += message;
    return text;
}

nlohmann::json error_detail(const Error& error) {
    nlohmann::json detail = {{"kind", Error::kind_name(error.kind())}};
    // field and fault are written only together, and only when the error names a field.
    if (!error.field().empty()) {
        detail["field"] = error.field();
        detail["fault"] = Error::fault_name(error.fault());
    }
    if (!error.value().empty()) detail["value"] = error.value();
    if (!error.file().empty()) detail["file"] = error.file();
    if (error.line()) detail["line"] = *error.line();
    if (error.byte()) detail["byte"] = *error.byte();
    if (!error.cause().empty()) detail["cause"] = error.cause();
    if (error.system_error() != 0) detail["os_error"] = error.system_error();
    return detail;
}

std::string command_not_found(std::string_view command) { return "command " + std::string(command) + " not found"; }

std::optional<Reply> require_arg(const nlohmann::json& args, std::string_view arg, std::string_view command,
                                 const nlohmann::json*& out) {
    if (args.is_object()) {
        auto at = args.find(arg);
        if (at != args.end()) {
            // `out` points into `args` and is valid only while the caller's JSON lives. A
            // non-object `args` always gives the failure.
            out = &*at;
            return std::nullopt;
        }
    }
    return Reply::failure(
        invalid_args(arg, command, "command " + std::string(command) + " missing required key " + std::string(arg)));
}

void CommandRegistry::add(std::string name, Kind kind, Handler handler, Access access) {
    // insert_or_assign means that adding a name again replaces its earlier entry and kind.
    commands_.insert_or_assign(std::move(name), Entry{kind, access, std::move(handler), {}});
}

void CommandRegistry::add_page(std::string name, PageHandler handler, Access access) {
    // A page entry has an empty plain handler, so call() answers "not found" for it; kind_of still
    // reports Page.
    commands_.insert_or_assign(std::move(name), Entry{Kind::Page, access, {}, std::move(handler)});
}

const CommandRegistry::Entry* CommandRegistry::find(std::string_view name) const {
    auto at = commands_.find(name);
    return at == commands_.end() ? nullptr : &at->second;
}

std::optional<CommandRegistry::Kind> CommandRegistry::kind_of(std::string_view name) const {
    const Entry* entry = find(name);
    if (!entry) return std::nullopt;
    return entry->kind;
}

Reply CommandRegistry::call(std::string_view name, const nlohmann::json& args) const {
    const Entry* entry = find(name);
    if (!entry || !entry->handler) return Reply::failure(command_not_found(name));
    return entry->handler(args);
}

}  // namespace ribbonfall::commands
