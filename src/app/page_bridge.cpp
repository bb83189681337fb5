/*
 * Carries page calls from the web channel to the shell's registry and answers them on the reply
 * signal. invoke ignores calls from a foreign origin, decodes the arguments, runs the permission
 * check for Granted entries and shell operations, then dispatches by kind: Sync handlers answer at
 * once, Page handlers get this bridge and an Answer, the rest run on a shell pool. Later answers
 * travel through deliver, which posts to the UI thread and drops them once the bridge is gone.
 * Successful writes feed WrittenFolders for open_written_folder, and dialog choices feed the
 * remembered folders later dialogs start in.
 */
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
#include "text/json_text.hpp"

namespace ribbonfall::app {

namespace {

QString to_qstring(const nlohmann::json& value) { return QString::fromStdString(text::dump_json(value)); }

// "NAME (*.a *.b)" for each filter, as QFileDialog takes them.
QStringList name_filters(const std::vector<SaveDialogFilter>& filters) {
    QStringList names;
    for (const auto& filter : filters) {
        QStringList patterns;
        for (const auto& extension : filter.extensions) patterns << "*." + QString::fromStdString(extension);
        // A filter named "Comments" with extensions xml and csv gives "Comments (*.xml *.csv)".
        names << QString::fromStdString(filter.name) + " (" + patterns.join(' ') + ")";
    }
    return names;
}

// The user's documents folder (home when there is none).
QString documents_folder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Home is used both when Qt reports no documents location and when the reported folder is not
    // on disk.
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    return folder;
}

// The folder last used for a kind of file, from the window's settings (kept across runs).
QString remembered_folder(const QString& key) { return QSettings().value(key).toString(); }

// Commands that write the request's "output_path"; a success lets the page open its folder.
bool writes_output(const std::string& command) { return command == "generate_danmaku" || command == "render_video"; }

std::string output_path_of(const nlohmann::json& args) {
    // Arguments that are not an object, or that lack config, give an empty path, and nothing is
    // remembered for the call.
    if (!args.is_object() || !args.contains("config")) return {};
    return text::string_field(args["config"], "output_path");
}

}  // namespace

PageBridge::PageBridge(Shell& shell, QString window_label, AppPage* page, QWidget* dialog_parent)
    : QObject(page), shell_(shell), label_(std::move(window_label)), page_(page), dialog_parent_(dialog_parent) {}

void PageBridge::answer(int id, const commands::Reply& r) {
    // A reply carrying ready-made json_text is sent as that text; otherwise its value is
    // serialised.
    emit reply(id, r.ok, r.json_text ? QString::fromStdString(*r.json_text) : to_qstring(r.value),
               to_qstring(r.detail));
}

void PageBridge::deliver(QPointer<PageBridge> self, int id, commands::Reply r, std::string written) {
    Shell::post([self, id, r = std::move(r), written = std::move(written)] {
        if (!self) return;
        // The folder is remembered before the answer goes out and only on success, so a page
        // reacting to the answer can already open that folder.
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
    // Arguments that do not decode are refused before the registry is consulted, so no handler
    // sees them.
    if (!decoded) {
        answer(id, commands::Reply::refusal(decoded.error()));
        return;
    }
    nlohmann::json args = std::move(decoded).value();

    const commands::CommandRegistry::Entry* entry = shell_.registry().find(name);
    // A shell operation the registry lacks is refused as one outside the grant.
    const bool granted_only =
        entry ? entry->access == commands::CommandRegistry::Access::Granted : is_shell_operation(name);
    if (granted_only) {
        if (Status allowed = check_shell_operation(shell_.config(), label_.toStdString(), name, args); !allowed) {
            answer(id, commands::Reply::of(allowed));
            return;
        }
    }
    // An unknown plain name gets command_not_found; an unknown shell operation that passed the
    // check still fails as not allowed.
    if (!entry) {
        answer(id, commands::Reply::failure(is_shell_operation(name) ? name + " not allowed"
                                                                     : commands::command_not_found(name)));
    } else if (entry->kind == commands::CommandRegistry::Kind::Sync) {
        answer(id, entry->handler(args));
    } else if (entry->kind == commands::CommandRegistry::Kind::Page) {
        // Page handlers run here on the UI thread with this bridge as their site and answer later
        // through answer_for.
        entry->page_handler(*this, args, answer_for(id));
    } else {
        QPointer<PageBridge> self(this);
        // The output path is read now, before args moves into the task, so a successful answer can
        // remember its folder.
        std::string written = writes_output(name) ? output_path_of(args) : std::string();
        // The task holds the bridge only through a QPointer, so a task that outlives its page
        // answers nobody.
        shell_.spawn_command(name, [self, id, handler = entry->handler, args = std::move(args),
                                    written = std::move(written)] { deliver(self, id, handler(args), written); });
    }
}

commands::PageSite::Answer PageBridge::answer_for(int id) {
    // These answers carry no written path, so a page handler never adds to WrittenFolders.
    return [self = QPointer<PageBridge>(this), id](commands::Reply r) { deliver(self, id, std::move(r)); };
}

void PageBridge::send_event(const QString& name, const QString& payload_json) {
    const std::string event_name = name.toStdString();
    // Emits once even when several subscriptions name the event, and not at all when none does.
    for (const auto& [subscription, listened] : listening_) {
        if (listened == event_name) {
            emit event(name, payload_json);
            return;
        }
    }
}

std::optional<int> PageBridge::listen(const std::string& event_name) {
    // A page subscribes once per event it shows; far more is a fault.
    constexpr std::size_t most_subscriptions = 256;
    // At 256 subscriptions further listens get nullopt until some are removed; ids only count up.
    if (listening_.size() >= most_subscriptions) return std::nullopt;
    listening_[next_listener_] = event_name;
    return next_listener_++;
}

void PageBridge::unlisten(int id) { listening_.erase(id); }

void PageBridge::open_written_folder(const nlohmann::json& args, Answer answer) {
    const std::string path = text::string_field(args, "path");
    // Only a path recorded by remember after a successful write maps to a folder; any other path
    // is refused with cause not_written.
    const std::string folder = written_.folder_of(path);
    if (folder.empty()) {
        Error refused("open_written_folder: only the folder of a file just written may be opened");
        refused.because("not_written");
        answer(commands::Reply::refusal(refused));
        return;
    }
    // As a file: URL the folder passes open_with_system's check with only file allowed; the opener
    // runs on the pool because it waits for the child process.
    const std::string url = QUrl::fromLocalFile(QString::fromStdString(folder)).toString().toStdString();
    shell_.spawn([url, answer = std::move(answer)] { answer(commands::Reply::of(open_with_system(url, {"file"}))); });
}

void PageBridge::open_for_answer(QFileDialog* dialog, Answer answer, const QString& folder_key) {
    connect(dialog, &QFileDialog::finished, this, [dialog, answer = std::move(answer), folder_key](int result) {
        const QStringList chosen = dialog->selectedFiles();
        // Cancelling, or accepting with nothing selected, answers success with null rather than
        // failing; only an accepted choice updates the folder setting, to the folder of the first
        // path.
        if (result == QDialog::Accepted && !chosen.isEmpty()) {
            QSettings().setValue(folder_key, QFileInfo(chosen.first()).absolutePath());
            // A dialog of existing files answers an array of paths; save and folder dialogs answer
            // the first path as a string.
            if (dialog->fileMode() == QFileDialog::ExistingFiles) {
                nlohmann::json paths = nlohmann::json::array();
                for (const QString& path : chosen) paths.push_back(path.toStdString());
                answer(commands::Reply::success(std::move(paths)));
            } else {
                answer(commands::Reply::success(chosen.first().toStdString()));
            }
        } else {
            answer(commands::Reply::success(nullptr));
        }
    });
    // open() shows the dialog window-modally and returns at once; the answer comes later from the
    // finished handler.
    dialog->open();
}

void PageBridge::open_dialog(const nlohmann::json& args, Answer answer) {
    const QStringList filters = name_filters(decode_open_dialog_filters(args));
    auto* dialog = new QFileDialog(dialog_parent_, QStringLiteral("导入弹幕文件"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilters(filters);
    const QString key = QString::fromUtf8(comment_files_folder_key);
    const QString folder = remembered_folder(key);
    // A remembered folder that no longer exists falls back to the documents folder.
    dialog->setDirectory(!folder.isEmpty() && QDir(folder).exists() ? folder : documents_folder());
    open_for_answer(dialog, std::move(answer), key);
}

void PageBridge::save_dialog(const nlohmann::json& args, Answer answer) {
    const SaveDialogOptions options = decode_save_dialog_options(args);
    const QStringList filters = name_filters(options.filters);
    const QString suffix = QString::fromStdString(options.default_suffix);
    auto* dialog = new QFileDialog(dialog_parent_, options.title.empty() ? QStringLiteral("保存 OTIO 文件")
                                                                         : QString::fromStdString(options.title));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const QString key = QString::fromUtf8(output_folder_key);
    QString remembered = remembered_folder(key);
    // With no shared output folder kept yet, the per-kind key of earlier versions is tried.
    if (remembered.isEmpty()) remembered = remembered_folder(QString::fromStdString(earlier_folder_key(options)));
    const QString start = QString::fromStdString(
        dialog_start_path(options.default_path, remembered.toStdString(), documents_folder().toStdString()));
    if (options.directory) {
        // An image sequence is a folder of its own: chosen (or made) as one.
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        dialog->setLabelText(QFileDialog::Accept, QStringLiteral("选择此文件夹"));
        // The folder dialog starts in the folder holding the start path: "/home/u/Videos/frames"
        // opens "/home/u/Videos".
        dialog->setDirectory(QFileInfo(start).absolutePath());
        open_for_answer(dialog, std::move(answer), key);
        return;
    }
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!filters.isEmpty()) dialog->setNameFilters(filters);
    if (!suffix.isEmpty()) dialog->setDefaultSuffix(suffix);
    // With no default path the start is used as the dialog's folder; otherwise it is split, so
    // "/home/u/Videos/out.otio" opens "/home/u/Videos" with "out.otio" preselected.
    if (options.default_path.empty()) {
        dialog->setDirectory(start);
    } else {
        dialog->setDirectory(QFileInfo(start).absolutePath());
        dialog->selectFile(QFileInfo(start).fileName());
    }
    open_for_answer(dialog, std::move(answer), key);
}

}  // namespace ribbonfall::app
