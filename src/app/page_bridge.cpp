#include "app/page_bridge.hpp"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

#include "app/app_window.hpp"
#include "app/opener.hpp"
#include "app/page_input.hpp"
#include "app/permissions.hpp"
#include "app/shell.hpp"
#include "commands/command_registry.hpp"
#include "service/page_http.hpp"
#include "text/json_text.hpp"

namespace ribbonfall {

namespace {

QString to_qstring(const nlohmann::json& value) { return QString::fromStdString(text::dump_json(value)); }

// "NAME (*.a *.b)" for each filter, as QFileDialog takes them.
QStringList name_filters(const std::vector<SaveDialogFilter>& filters) {
    QStringList names;
    for (const auto& filter : filters) {
        QStringList patterns;
        for (const auto& extension : filter.extensions) patterns << "*." + QString::fromStdString(extension);
        names << QString::fromStdString(filter.name) + " (" + patterns.join(' ') + ")";
    }
    return names;
}

// The user's documents folder (home when there is none).
QString documents_folder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    return folder;
}

// The folder last used for a kind of file, from the window's settings (kept across runs).
QString remembered_folder(const QString& key) { return QSettings().value(key).toString(); }

// Commands that write the request's "output_path"; a success lets the page open its folder.
bool writes_output(const std::string& command) { return command == "generate_danmaku" || command == "render_video"; }

std::string output_path_of(const nlohmann::json& args) {
    if (!args.is_object() || !args.contains("config")) return {};
    return text::string_field(args["config"], "output_path");
}

}  // namespace

PageBridge::PageBridge(Shell& shell, QString window_label, AppPage* page, QWidget* dialog_parent)
    : QObject(page), shell_(shell), label_(std::move(window_label)), page_(page), dialog_parent_(dialog_parent) {}

void PageBridge::answer(int id, const Reply& r) {
    emit reply(id, r.ok, r.json_text ? QString::fromStdString(*r.json_text) : to_qstring(r.value));
}

void PageBridge::deliver(QPointer<PageBridge> self, int id, Reply r, std::string written) {
    Shell::post([self, id, r = std::move(r), written = std::move(written)] {
        if (!self) return;
        if (r.ok && !written.empty()) self->written_.remember(written);
        self->answer(id, r);
    });
}

void PageBridge::invoke(int id, const QString& command, const QString& args_json) {
    // Only the program's own page may reach native code; anything else gets
    // no answer at all, not even a refusal that would confirm the bridge.
    if (!page_->shows_own_origin()) return;
    const std::string name = command.toStdString();
    auto decoded = decode_call_args(name, args_json.toStdString());
    if (!decoded) {
        answer(id, Reply::failure(decoded.error()));
        return;
    }
    nlohmann::json args = std::move(decoded).value();

    if (is_shell_operation(name)) {
        if (auto refused = check_shell_operation(shell_.config(), label_.toStdString(), name, args)) {
            answer(id, Reply::failure(*refused));
            return;
        }
        run_shell_operation(id, name, args);
        return;
    }

    if (name == "open_written_folder") {
        open_written_folder(id, args);
        return;
    }

    const auto kind = shell_.registry().kind_of(name);
    if (!kind) {
        answer(id, Reply::failure(command_not_found(name)));
    } else if (*kind == CommandRegistry::Kind::Sync) {
        answer(id, shell_.registry().call(name, args));
    } else {
        QPointer<PageBridge> self(this);
        const CommandRegistry* registry = &shell_.registry();
        std::string written = writes_output(name) ? output_path_of(args) : std::string();
        shell_.spawn_command(name, [self, id, name, args = std::move(args), registry, written = std::move(written)] {
            deliver(self, id, registry->call(name, args), written);
        });
    }
}

void PageBridge::run_shell_operation(int id, const std::string& operation, const nlohmann::json& args) {
    if (operation == "plugin:event|listen") {
        answer(id, Reply::success(next_listener_++));
    } else if (operation == "plugin:event|unlisten") {
        answer(id, Reply::success(nullptr));
    } else if (operation == "plugin:dialog|save") {
        open_save_dialog(id, args);
    } else if (operation == "plugin:dialog|open") {
        open_comment_file_dialog(id, args);
    } else if (operation == "plugin:http|fetch") {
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
        const std::string url = text::string_field(args, "url");
        QPointer<PageBridge> self(this);
        shell_.spawn_network([self, id, method, url, headers, body, vendor = shell_.config().vendor_settings()] {
            auto response = service::http_fetch_for_page(vendor, method, url, headers, body);
            if (!response) {
                deliver(self, id, Reply::failure(response.error()));
                return;
            }
            nlohmann::json head = nlohmann::json::object();
            for (const auto& h : response.value().headers) head[h.name] = h.value;
            deliver(self, id,
                    Reply::success({{"status", response.value().status},
                                    {"statusText", response.value().status_text},
                                    {"headers", head},
                                    {"body", response.value().body}}));
        });
    } else if (operation == "plugin:opener|open_url") {
        const std::string url = text::string_field(args, "url");
        QPointer<PageBridge> self(this);
        shell_.spawn([self, id, url] {
            auto failure = open_with_system(url, {"http", "https", "mailto", "tel"});
            deliver(self, id, failure ? Reply::failure(*failure) : Reply::success(nullptr));
        });
    } else {
        answer(id, Reply::failure(operation + " not allowed"));
    }
}

void PageBridge::open_written_folder(int id, const nlohmann::json& args) {
    const std::string path = text::string_field(args, "path");
    const std::string folder = written_.folder_of(path);
    if (folder.empty()) {
        answer(id, Reply::failure("open_written_folder: only the folder of a file just written may be opened"));
        return;
    }
    const std::string url = QUrl::fromLocalFile(QString::fromStdString(folder)).toString().toStdString();
    QPointer<PageBridge> self(this);
    shell_.spawn([self, id, url] {
        auto failure = open_with_system(url, {"file"});
        deliver(self, id, failure ? Reply::failure(*failure) : Reply::success(nullptr));
    });
}

void PageBridge::open_for_answer(QFileDialog* dialog, int id, const QString& folder_key) {
    QPointer<PageBridge> self(this);
    connect(dialog, &QFileDialog::finished, this, [self, dialog, id, folder_key](int result) {
        if (!self) return;
        const QStringList chosen = dialog->selectedFiles();
        if (result == QDialog::Accepted && !chosen.isEmpty()) {
            QSettings().setValue(folder_key, QFileInfo(chosen.first()).absolutePath());
            if (dialog->fileMode() == QFileDialog::ExistingFiles) {
                nlohmann::json paths = nlohmann::json::array();
                for (const QString& path : chosen) paths.push_back(path.toStdString());
                self->answer(id, Reply::success(std::move(paths)));
            } else {
                self->answer(id, Reply::success(chosen.first().toStdString()));
            }
        } else {
            self->answer(id, Reply::success(nullptr));
        }
    });
    dialog->open();
}

void PageBridge::open_comment_file_dialog(int id, const nlohmann::json& args) {
    const QStringList filters = name_filters(decode_open_dialog_filters(args));
    auto* dialog = new QFileDialog(dialog_parent_, QStringLiteral("导入弹幕文件"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilters(filters);
    const QString key = QString::fromUtf8(comment_files_folder_key);
    const QString folder = remembered_folder(key);
    dialog->setDirectory(!folder.isEmpty() && QDir(folder).exists() ? folder : documents_folder());
    open_for_answer(dialog, id, key);
}

void PageBridge::open_save_dialog(int id, const nlohmann::json& args) {
    const SaveDialogOptions options = decode_save_dialog_options(args);
    const QStringList filters = name_filters(options.filters);
    const QString suffix = QString::fromStdString(options.default_suffix);
    auto* dialog = new QFileDialog(dialog_parent_, options.title.empty() ? QStringLiteral("保存 OTIO 文件")
                                                                         : QString::fromStdString(options.title));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!filters.isEmpty()) dialog->setNameFilters(filters);
    if (!suffix.isEmpty()) dialog->setDefaultSuffix(suffix);
    const QString key = QString::fromStdString(dialog_folder_key(options));
    const QString start = QString::fromStdString(dialog_start_path(
        options.default_path, remembered_folder(key).toStdString(), documents_folder().toStdString()));
    if (options.default_path.empty()) {
        dialog->setDirectory(start);
    } else {
        dialog->setDirectory(QFileInfo(start).absolutePath());
        dialog->selectFile(QFileInfo(start).fileName());
    }
    open_for_answer(dialog, id, key);
}

}  // namespace ribbonfall
