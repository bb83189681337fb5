#pragma once
// The table of everything the page may call by name: the program's commands
// and the shell's operations (dialogs, the opener, the HTTP facility, event
// subscriptions), each with the permission it needs. Plain C++: arguments
// arrive as one JSON object keyed by argument name, answers leave as JSON.
// Which thread runs a command is the shell's business; the registry only
// records whether it is synchronous (UI thread), asynchronous (pool), or
// carried out by the calling page's window and answered when done.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ribbonfall/result.hpp"

namespace ribbonfall::commands {

// An error as data, for those who word it themselves: {"kind", "field",
// "fault", "value", "file", "line", "byte", "cause", "os_error"}, each key
// only where it applies (see ribbonfall::Error).
nlohmann::json error_detail(const Error& error);

// A command's answer: the value the page's call resolves with, or (ok false)
// the reason it is rejected with, usually a JSON string.
struct Reply {
    bool ok = true;
    nlohmann::json value;
    // Set: the value already written as JSON text (value is then null). A
    // large answer is written where the command runs, not on the UI thread.
    std::optional<std::string> json_text;
    // Beside the value: what it says as data (a failure's error_detail, a
    // success's counts); null when there is nothing more.
    nlohmann::json detail = nullptr;

    static Reply success(nlohmann::json v) { return {true, std::move(v), {}, nullptr}; }
    static Reply failure(std::string text) { return {false, std::move(text), {}, nullptr}; }
    // The error's display text, with its detail beside it.
    static Reply refusal(const Error& error) { return {false, error.display(), {}, error_detail(error)}; }
    static Reply success_text(std::string json) { return {true, nullptr, std::move(json), nullptr}; }
    // null on success, else the error's text and detail.
    static Reply of(const Status& status) { return status ? success(nullptr) : refusal(status.error()); }
};

// "invalid args `config` for command `generate_danmaku`: <message>"
std::string invalid_args(std::string_view arg, std::string_view command, std::string_view message);
// The shell's rejection of a name that no command has.
std::string command_not_found(std::string_view command);

// Looks up a named argument; the reply carries the shell's argument error when it is absent.
std::optional<Reply> require_arg(const nlohmann::json& args, std::string_view arg, std::string_view command,
                                 const nlohmann::json*& out);

// What a call carried out by the calling page's own window may use.
class PageSite {
public:
    using Answer = std::function<void(Reply)>;
    virtual ~PageSite() = default;
    // The save and open-file dialogs: the chosen path, or null when cancelled.
    virtual void save_dialog(const nlohmann::json& args, Answer answer) = 0;
    virtual void open_dialog(const nlohmann::json& args, Answer answer) = 0;
    // {path}: the folder of a file this page has just had written, in the file manager.
    virtual void open_written_folder(const nlohmann::json& args, Answer answer) = 0;
    // Events reach the page only while it listens to them; a subscription's
    // id, none when the page holds too many already.
    virtual std::optional<int> listen(const std::string& event) = 0;
    virtual void unlisten(int id) = 0;
};

class CommandRegistry {
public:
    enum class Kind { Sync, Async, Page };
    // Open: any page of the program; Granted: only as the shell's grant allows
    // (the window, the operation, the addresses it reaches).
    enum class Access { Open, Granted };
    using Handler = std::function<Reply(const nlohmann::json& args)>;
    using PageHandler = std::function<void(PageSite& site, const nlohmann::json& args, PageSite::Answer answer)>;

    struct Entry {
        Kind kind;
        Access access;
        Handler handler;           // Sync and Async
        PageHandler page_handler;  // Page
    };

    void add(std::string name, Kind kind, Handler handler, Access access = Access::Open);
    void add_page(std::string name, PageHandler handler, Access access = Access::Open);

    // Exact, case-sensitive match; nullptr (nullopt) for unknown names.
    const Entry* find(std::string_view name) const;
    std::optional<Kind> kind_of(std::string_view name) const;

    // Runs a Sync or Async command on the calling thread. Unknown names are rejected.
    Reply call(std::string_view name, const nlohmann::json& args) const;

private:
    std::map<std::string, Entry, std::less<>> commands_;
};

}  // namespace ribbonfall::commands
