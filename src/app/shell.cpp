#include "app/shell.hpp"

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <algorithm>
#include <iostream>
#include <iterator>

#include "app/app_window.hpp"
#include "app/form_store.hpp"
#include "app/menu.hpp"
#include "app/opener.hpp"
#include "app/page_bridge.hpp"
#include "app/scheme_handler.hpp"
#include "commands/commands.hpp"
#include "commands/render.hpp"
#include "service/feedback.hpp"
#include "service/launch_report.hpp"
#include "service/page_http.hpp"
#include "service/update_check.hpp"
#include "text/json_text.hpp"

namespace ribbonfall::app {

namespace {

constexpr int pool_threads = 4;
// Network calls wait far more than they compute: a few threads of their own.
constexpr int network_pool_threads = 4;
// Page commands that talk to the vendor service.
constexpr std::string_view network_commands[] = {"check_update", "plugin:http|fetch", "send_feedback"};

commands::Reply window_command(Shell& shell, const WindowSpec& spec) {
    shell.show_window(spec);
    return commands::Reply::success(nullptr);
}

// {status, statusText, headers, body}, as the page's fetch answers.
nlohmann::json response_json(const service::PageHttpResponse& response) {
    nlohmann::json head = nlohmann::json::object();
    for (const auto& h : response.headers) head[h.name] = h.value;
    return {
        {"status", response.status}, {"statusText", response.status_text}, {"headers", head}, {"body", response.body}};
}

// `plugin:http|fetch` {url, method, headers, body}: a request to the vendor
// service, answered as {status, statusText, headers, body}.
commands::Reply page_fetch(const service::VendorSettings& vendor, const nlohmann::json& args) {
    service::HttpHeaders headers;
    if (args.contains("headers") && args["headers"].is_object()) {
        for (const auto& [name, value] : args["headers"].items()) {
            if (value.is_string()) headers.push_back({name, value.get<std::string>()});
        }
    }
    std::optional<std::string> body;
    if (args.contains("body") && args["body"].is_string()) body = args["body"].get<std::string>();
    std::string method = text::string_field(args, "method");
    if (method.empty()) method = "GET";
    auto response = service::http_fetch_for_page(vendor, method, text::string_field(args, "url"), headers, body);
    if (!response) return commands::Reply::refusal(response.error());
    return commands::Reply::success(response_json(response.value()));
}

// `send_feedback` {feedback}: the feedback window's form, sent with the
// product id; answered as the post's {status, statusText, headers, body}, with
// "productLookupError" when the id could not be looked up.
commands::Reply feedback_command(const service::VendorSettings& vendor, const nlohmann::json& args) {
    const nlohmann::json* feedback = nullptr;
    if (auto refused = commands::require_arg(args, "feedback", "send_feedback", feedback)) return *refused;
    auto sent = service::send_feedback(vendor, *feedback);
    if (!sent) return commands::Reply::refusal(sent.error());
    nlohmann::json answer = response_json(sent.value().response);
    if (sent.value().product_lookup_error) answer["productLookupError"] = *sent.value().product_lookup_error;
    return commands::Reply::success(std::move(answer));
}

QString qstring(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// `load_form`: the form kept by the last run, {form, unreadable}.
commands::Reply load_form_command(const nlohmann::json&) {
    QSettings settings;
    settings.beginGroup(qstring(kept_form_group));
    const QString key = qstring(kept_form_key);
    std::optional<std::string> kept;
    // A value that is no text reads as an empty one, which is unreadable.
    if (settings.contains(key)) kept = settings.value(key).toString().toStdString();
    QStringList others = settings.childKeys();
    others.removeAll(key);
    others.append(settings.childGroups());
    return commands::Reply::success(kept_form_answer(kept, !others.isEmpty()));
}

// `save_form` {form}: keeps the form for the next run; null forgets it.
commands::Reply save_form_command(const nlohmann::json& args) {
    auto kept = form_to_keep(args);
    if (!kept) return commands::Reply::refusal(kept.error());
    QSettings settings;
    // Forms of other versions go: this one takes their place.
    settings.remove(qstring(kept_form_group));
    if (kept.value()) {
        settings.setValue(qstring(kept_form_group) + '/' + qstring(kept_form_key),
                          QString::fromStdString(*kept.value()));
    }
    return commands::Reply::success(nullptr);
}

std::string page_host(const AppConfig& config) {
    return QUrl(QString::fromStdString(config.page_origin)).host().toStdString();
}

}  // namespace

Shell::Shell(AppConfig config) : config_(std::move(config)), pool_(new QThreadPool), network_pool_(new QThreadPool) {
    pool_->setMaxThreadCount(pool_threads);
    network_pool_->setMaxThreadCount(network_pool_threads);
    profile_ = QWebEngineProfile::defaultProfile();
    profile_->installUrlSchemeHandler(QByteArray(page_scheme.data(), static_cast<int>(page_scheme.size())),
                                      new PageSchemeHandler(page_host(config_), answers_, this));
    install_page_settings();
    register_commands();
}

Shell::~Shell() = default;

void Shell::install_page_settings() {
    // What the page needs to know from the build, before its own scripts run.
    const nlohmann::json settings = {
        {"version", config_.version}, {"vendorBaseUrl", config_.vendor_base_url}, {"siteUrl", config_.site_url}};
    QWebEngineScript script;
    script.setName("ribbonfall-settings");
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(
        QString::fromStdString("window.__RIBBONFALL__ = Object.freeze(" + text::dump_json(settings) + ");"));
    profile_->scripts()->insert(script);
}

void Shell::register_commands() {
    register_long_runs();
    register_engine_commands();
    register_window_commands();
    register_system_commands();
    register_shell_operations();
}

// Generating and rendering, which report progress and can be cancelled.
void Shell::register_long_runs() {
    using Kind = commands::CommandRegistry::Kind;
    // On the pool: a large request, or a FIFO that waits for its reader, must
    // not stop the window. Every page hears "generate-progress" while it runs
    // and, on success, "generate-summary" just before the answer.
    registry_.add("generate_danmaku", Kind::Async, [this](const nlohmann::json& args) {
        return long_runs_.run(progress_reporter(), [&](danmaku::RunControl& control) {
            commands::GenerateSettings settings;
            settings.control = &control;
            commands::GenerateReply outcome = commands::generate_timeline(args, settings);
            if (outcome.reply.ok) {
                post([this, counts = std::move(outcome.counts)] { emit_event("generate-summary", counts); });
            }
            return outcome.reply;
        });
    });
    // The overlay video: the same progress events and the same cancel.
    registry_.add("render_video", Kind::Async, [this](const nlohmann::json& args) {
        return long_runs_.run(progress_reporter(), [&](danmaku::RunControl& control) {
            commands::RenderSettings settings;
            settings.control = &control;
            return commands::render_video(args, settings);
        });
    });
    registry_.add("cancel_generation", Kind::Sync, [this](const nlohmann::json&) {
        long_runs_.cancel_all();
        return commands::Reply::success(nullptr);
    });
}

// The engine's answers to the page: previews, imports, versions, limits and fonts.
void Shell::register_engine_commands() {
    using Kind = commands::CommandRegistry::Kind;
    // A large scene is fetched by the page from the program's own scheme: {"href": path}.
    registry_.add("preview_danmaku", Kind::Async, [this](const nlohmann::json& args) {
        commands::Reply reply = commands::preview_danmaku(args);
        if (reply.ok && reply.json_text && reply.json_text->size() >= AnswerStore::large) {
            return commands::Reply::success({{"href", answers_.put(std::move(*reply.json_text))}});
        }
        return reply;
    });
    registry_.add("inspect_comments", Kind::Async, commands::inspect_comments);
    registry_.add("get_app_version", Kind::Sync, commands::get_app_version);
    registry_.add("request_limits", Kind::Sync, commands::request_limits);
    // Only names: what the font field offers; reading the font list changes nothing.
    registry_.add("list_font_families", Kind::Async, commands::list_font_families);
}

// The other windows, and the request the preview window draws.
void Shell::register_window_commands() {
    using Kind = commands::CommandRegistry::Kind;
    registry_.add("show_about_window", Kind::Sync,
                  [this](const nlohmann::json&) { return window_command(*this, about_window_spec()); });
    registry_.add("show_feedback_window", Kind::Sync,
                  [this](const nlohmann::json&) { return window_command(*this, feedback_window_spec()); });
    // The preview window draws the main page's request: the main page hands it
    // over on every change, and every page hears it as "preview-request".
    registry_.add("show_preview_window", Kind::Sync, [this](const nlohmann::json& args) {
        int width = 0, height = 0;
        if (const auto* frame = args.is_object() && args.contains("frame") ? &args["frame"] : nullptr;
            frame && frame->is_array() && frame->size() == 2 && (*frame)[0].is_number_integer() &&
            (*frame)[1].is_number_integer()) {
            width = (*frame)[0].get<int>();
            height = (*frame)[1].get<int>();
        }
        return window_command(*this, preview_window_spec(width, height));
    });
    registry_.add("set_preview_request", Kind::Sync, [this](const nlohmann::json& args) {
        const nlohmann::json* config = nullptr;
        if (auto refused = commands::require_arg(args, "config", "set_preview_request", config)) return *refused;
        preview_request_ = *config;
        emit_event("preview-request", {{"config", preview_request_}});
        return commands::Reply::success(nullptr);
    });
    registry_.add("get_preview_request", Kind::Sync,
                  [this](const nlohmann::json&) { return commands::Reply::success(preview_request_); });
    // The main page's form, kept in the window's settings between runs.
    registry_.add("load_form", Kind::Sync, load_form_command);
    registry_.add("save_form", Kind::Sync, save_form_command);
}

// What goes out of the program: addresses to the system's opener, the update check to the vendor.
void Shell::register_system_commands() {
    using Kind = commands::CommandRegistry::Kind;
    registry_.add("open_url", Kind::Async, [this](const nlohmann::json& args) {
        return commands::open_url(args, [this](std::string address) {
            spawn([address = std::move(address)] {
                if (const Status opened = open_address(address); !opened) {
                    // One write, so that lines from tasks running side by side never interleave.
                    std::cerr << ("Failed to open URL: " + opened.error().display() + "\n") << std::flush;
                }
            });
        });
    });
    registry_.add("check_update", Kind::Async, [vendor = config_.vendor_settings()](const nlohmann::json&) {
        auto outcome = service::check_update(vendor);
        return outcome ? commands::Reply::success(outcome.value()) : commands::Reply::refusal(outcome.error());
    });
}

// The operations of the shell, each only as the grant allows.
void Shell::register_shell_operations() {
    using Kind = commands::CommandRegistry::Kind;
    constexpr auto granted = commands::CommandRegistry::Access::Granted;
    registry_.add_page(
        "plugin:dialog|save",
        [](commands::PageSite& site, const nlohmann::json& args, commands::PageSite::Answer answer) {
            site.save_dialog(args, std::move(answer));
        },
        granted);
    registry_.add_page(
        "plugin:dialog|open",
        [](commands::PageSite& site, const nlohmann::json& args, commands::PageSite::Answer answer) {
            site.open_dialog(args, std::move(answer));
        },
        granted);
    registry_.add_page("open_written_folder",
                       [](commands::PageSite& site, const nlohmann::json& args, commands::PageSite::Answer answer) {
                           site.open_written_folder(args, std::move(answer));
                       });
    registry_.add_page(
        "plugin:event|listen",
        [](commands::PageSite& site, const nlohmann::json& args, commands::PageSite::Answer answer) {
            const auto id = site.listen(text::string_field(args, "event"));
            answer(id ? commands::Reply::success(*id)
                      : commands::Reply::failure("plugin:event|listen: too many subscriptions"));
        },
        granted);
    registry_.add_page(
        "plugin:event|unlisten",
        [](commands::PageSite& site, const nlohmann::json& args, commands::PageSite::Answer answer) {
            if (args.contains("id") && args["id"].is_number_integer()) site.unlisten(args["id"].get<int>());
            answer(commands::Reply::success(nullptr));
        },
        granted);
    registry_.add(
        "plugin:http|fetch", Kind::Async,
        [vendor = config_.vendor_settings()](const nlohmann::json& args) { return page_fetch(vendor, args); }, granted);
    registry_.add(
        "send_feedback", Kind::Async,
        [vendor = config_.vendor_settings()](const nlohmann::json& args) { return feedback_command(vendor, args); },
        granted);
    registry_.add(
        "plugin:opener|open_url", Kind::Async,
        [](const nlohmann::json& args) { return commands::Reply::of(open_address(text::string_field(args, "url"))); },
        granted);
}

std::function<void(double)> Shell::progress_reporter() {
    return [this](double fraction) {
        post([this, fraction] { emit_event("generate-progress", {{"fraction", fraction}}); });
    };
}

void Shell::start() {
    auto* main = new AppWindow(*this, config_.main_window);
    // The preview shows the main window's request and has nothing to show
    // without it: it goes with the main window.
    QObject::connect(main, &AppWindow::closed, qApp, [this] {
        if (AppWindow* preview = find_window(QStringLiteral("preview"))) preview->close();
    });
    main->show();

    // Start-up hook: the launch report goes off in the background; the menu
    // is part of every window.
    const std::string config_dir = (QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/" +
                                    QString::fromStdString(config_.identifier))
                                       .toStdString();
    spawn_network([config_dir, vendor = config_.vendor_settings()] {
        service::send_launch_tracker(std::cout, config_dir, vendor);
    });
}

AppWindow* Shell::find_window(const QString& label) const {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<AppWindow*>(widget);
        // A closed window lingers until deleted; it no longer counts.
        if (window && window->label() == label && window->isVisible()) return window;
    }
    return nullptr;
}

void Shell::show_window(const WindowSpec& spec) {
    if (AppWindow* open = find_window(QString::fromStdString(spec.label))) {
        open->showNormal();
        open->raise();
        open->activateWindow();
        return;
    }
    auto* window = new AppWindow(*this, spec);
    window->show();
    window->activateWindow();
}

void Shell::spawn(std::function<void()> task) { pool_->start(std::move(task)); }

void Shell::spawn_network(std::function<void()> task) { network_pool_->start(std::move(task)); }

void Shell::spawn_command(std::string_view name, std::function<void()> task) {
    const bool network =
        std::find(std::begin(network_commands), std::end(network_commands), name) != std::end(network_commands);
    (network ? network_pool_ : pool_)->start(std::move(task));
}

void Shell::post(std::function<void()> task) { QMetaObject::invokeMethod(qApp, std::move(task), Qt::QueuedConnection); }

void Shell::emit_event(const std::string& name, const nlohmann::json& payload) {
    const QString event_name = QString::fromStdString(name);
    const QString text = QString::fromStdString(text::dump_json(payload));
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<AppWindow*>(widget)) window->bridge()->send_event(event_name, text);
    }
}

void Shell::start_update_check_task() {
    spawn_network([this] {
        auto payload = service::update_result_payload(service::check_update(config_.vendor_settings()));
        if (!payload) return;
        post([this, text = *payload] {
            // Only while the main window is open; the other pages do not listen.
            if (find_window(QStringLiteral("main"))) emit_event("update-result", text);
        });
    });
}

void Shell::on_menu_event(const QString& id) {
    const auto action = menu_action(id.toStdString());
    if (!action) return;
    if (const auto* open = std::get_if<OpenWindow>(&*action)) {
        show_window(open->window);
    } else if (std::holds_alternative<CheckForUpdate>(*action)) {
        start_update_check_task();
    } else if (std::holds_alternative<QuitApplication>(*action)) {
        QApplication::exit(0);
    }
}

void Shell::close_all_windows() {
    // A window takes its own top-level children (menu pop-ups, dialogs) with
    // it, so the list of top-level widgets goes stale as soon as one is deleted.
    QList<QPointer<AppWindow>> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<AppWindow*>(widget)) windows.append(window);
    }
    for (const QPointer<AppWindow>& window : windows) delete window.data();
}

}  // namespace ribbonfall::app
