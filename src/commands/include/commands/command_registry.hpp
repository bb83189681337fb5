#pragma once
// The table of native commands that the page may call by name. Plain C++:
// arguments arrive as one JSON object keyed by argument name, answers leave
// as JSON. Which thread runs a command is the shell's business; the registry
// only records whether it is synchronous (UI thread) or asynchronous (pool).

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ribbonfall {

// A command's answer: the value the page's call resolves with, or (ok false)
// the reason it is rejected with, usually a JSON string.
struct Reply {
    bool ok = true;
    nlohmann::json value;
    // Set: the value already written as JSON text (value is then null). A
    // large answer is written where the command runs, not on the UI thread.
    std::optional<std::string> json_text;

    static Reply success(nlohmann::json v) { return {true, std::move(v), {}}; }
    static Reply failure(std::string text) { return {false, std::move(text), {}}; }
    static Reply success_text(std::string json) { return {true, nullptr, std::move(json)}; }
};

// "invalid args `config` for command `generate_danmaku`: <message>"
std::string invalid_args(std::string_view arg, std::string_view command, std::string_view message);
// The shell's rejection of a name that no command has.
std::string command_not_found(std::string_view command);

// Looks up a named argument; the reply carries the shell's argument error when it is absent.
std::optional<Reply> require_arg(const nlohmann::json& args, std::string_view arg, std::string_view command,
                                 const nlohmann::json*& out);

class CommandRegistry {
public:
    enum class Kind { Sync, Async };
    using Handler = std::function<Reply(const nlohmann::json& args)>;

    void add(std::string name, Kind kind, Handler handler);

    // Exact, case-sensitive match; nullopt for unknown names.
    std::optional<Kind> kind_of(std::string_view name) const;

    // Runs the command on the calling thread. Unknown names are rejected.
    Reply call(std::string_view name, const nlohmann::json& args) const;

private:
    struct Entry {
        Kind kind;
        Handler handler;
    };
    std::map<std::string, Entry, std::less<>> commands_;
};

}  // namespace ribbonfall
