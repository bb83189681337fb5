#pragma once
// The running application: windows by label, the page bridge's back end, the
// menu handler and the background task pool. One instance, on the UI thread.

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/answer_store.hpp"
#include "app/app_config.hpp"
#include "app/long_runs.hpp"
#include "commands/command_registry.hpp"

class QThreadPool;
class QWebEngineProfile;

namespace ribbonfall::app {

class AppWindow;

class Shell : public QObject {
    Q_OBJECT
public:
    explicit Shell(AppConfig config);
    ~Shell() override;

    const AppConfig& config() const { return config_; }
    const commands::CommandRegistry& registry() const { return registry_; }
    QWebEngineProfile* profile() const { return profile_; }

    // Creates the main window and runs the start-up hook.
    void start();

    AppWindow* find_window(const QString& label) const;
    // Shows and focuses the open window with this label, or creates it.
    void show_window(const WindowSpec& spec);

    // Runs on the background pool; nothing waits for it.
    void spawn(std::function<void()> task);
    // Talks to the network: runs on a pool of its own, so that long runs and
    // previews never wait behind a service that stalls.
    void spawn_network(std::function<void()> task);
    // A page's asynchronous command, on the pool its kind of work belongs to.
    void spawn_command(std::string_view name, std::function<void()> task);
    // Runs on the UI thread, soon.
    static void post(std::function<void()> task);

    // Delivers an event to every page of the application that listens to it.
    void emit_event(const std::string& name, const nlohmann::json& payload);

    void on_menu_event(const QString& id);
    void close_all_windows();

private:
    void register_commands();
    void register_long_runs();
    void register_engine_commands();
    void register_window_commands();
    void register_system_commands();
    void register_shell_operations();
    void install_page_settings();
    void start_update_check_task();
    // Hands a long run's progress to every page as "generate-progress" {fraction}.
    std::function<void(double)> progress_reporter();

    AppConfig config_;
    commands::CommandRegistry registry_;
    // Never deleted: quitting must not wait for their tasks.
    QThreadPool* pool_;
    QThreadPool* network_pool_;
    QWebEngineProfile* profile_ = nullptr;
    LongRuns long_runs_;
    AnswerStore answers_;
    nlohmann::json preview_request_;  // the main page's latest request, null before any
};

}  // namespace ribbonfall::app
