#include "app/run.hpp"

#include <pthread.h>
#include <unistd.h>

#include <QApplication>
#include <QPalette>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>

#include "app/app_config.hpp"
#include "app/scheme_handler.hpp"
#include "app/shell.hpp"
#include "app/translations.hpp"
#include "service/http_client.hpp"

static void init_page_resources() { Q_INIT_RESOURCE(web); }

namespace ribbonfall::app {

namespace {

constexpr int fatal_status = 101;
constexpr std::size_t config_thread_stack = 8 * 1024 * 1024;

QtMessageHandler default_message_handler = nullptr;

[[noreturn]] void fatal(std::string message) {
    for (char& c : message) {
        if (c == '\n' || c == '\r') c = ' ';  // one line, whatever the cause
    }
    std::cerr << "Ribbonfall: " << message << std::endl;
    std::_Exit(fatal_status);
}

// The shell's own fatal errors (no display, no platform plugin, ...) end with status 101.
void message_handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) fatal(message.toStdString());
    if (default_message_handler) default_message_handler(type, context, message);
}

struct ConfigJob {
    Result<AppConfig> config = Result<AppConfig>::failure("the thread gave no answer");
};

void* build_config(void* arg) {
    auto* job = static_cast<ConfigJob*>(arg);
    try {
        job->config = build_app_config();
    } catch (const std::bad_alloc&) {
        job->config = Result<AppConfig>::failure("not enough memory");
    }
    return nullptr;
}

AppConfig build_config_on_own_thread() {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, config_thread_stack);
    ConfigJob job;
    pthread_t thread;
    int error = pthread_create(&thread, &attr, build_config, &job);
    pthread_attr_destroy(&attr);
    if (error != 0) fatal("cannot start the configuration thread");
    pthread_join(thread, nullptr);
    if (!job.config) fatal("the application configuration could not be created: " + job.config.error().display());
    return std::move(job.config).value();
}

// Chromium inside Qt 6.4 does not follow the desktop's colour scheme by itself:
// read it from the platform palette and pass it on, unless the caller already chose.
void follow_desktop_colour_scheme() {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.contains("preferredColorScheme") || flags.contains("force-dark-mode")) return;
    const bool dark = QApplication::palette().color(QPalette::Window).lightness() < 128;
    if (!dark) return;
    flags += " --blink-settings=preferredColorScheme=0";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
}

}  // namespace

}  // namespace ribbonfall::app

extern "C" int ribbonfall_window_main(int argc, char** argv) {
    using namespace ribbonfall::app;
    default_message_handler = qInstallMessageHandler(message_handler);
    if (!ribbonfall::service::http_global_init()) fatal("the HTTP client could not be initialised");

    AppConfig config = build_config_on_own_thread();

    register_page_scheme();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromStdString(config.product_name));
    QApplication::setApplicationVersion(QString::fromStdString(config.version));
    QApplication::setOrganizationDomain("lumenwick.com");
    // The desktop entry's name, so that a Wayland panel shows the window with its icon.
    QGuiApplication::setDesktopFileName(QString::fromStdString(config.identifier));
    install_qt_translations(app);
    init_page_resources();
    follow_desktop_colour_scheme();

    int status;
    {
        Shell shell(std::move(config));
        shell.start();
        status = QApplication::exec();
        shell.close_all_windows();
    }
    // Background tasks (a launch report, an update check) are never waited for.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    ::_exit(status);
}
