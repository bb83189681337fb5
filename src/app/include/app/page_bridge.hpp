#pragma once
// The object a page talks to over the web channel: `invoke` calls a command
// or a shell operation; answers come back as `reply`, native events as `event`.

#include <QObject>
#include <QPointer>
#include <QString>

#include <nlohmann/json.hpp>

#include "app/dialog_places.hpp"
#include "commands/command_registry.hpp"

class QFileDialog;

namespace ribbonfall {

class Shell;
class AppPage;

class PageBridge : public QObject {
    Q_OBJECT
public:
    PageBridge(Shell& shell, QString window_label, AppPage* page, QWidget* dialog_parent);

    Q_INVOKABLE void invoke(int id, const QString& command, const QString& args_json);
    // The signal below keeps the name the page knows; QObject's handler stays visible beside it.
    using QObject::event;

signals:
    void reply(int id, bool ok, const QString& result_json);
    void event(const QString& name, const QString& payload_json);

private:
    void answer(int id, const Reply& r);
    // Answers from the pool arrive on the UI thread, and only while the page lives.
    // `written`, when the answer is a success, is a path the command wrote.
    static void deliver(QPointer<PageBridge> self, int id, Reply r, std::string written = {});
    void run_shell_operation(int id, const std::string& operation, const nlohmann::json& args);
    void open_save_dialog(int id, const nlohmann::json& args);
    void open_comment_file_dialog(int id, const nlohmann::json& args);
    // Shows the dialog; its chosen path (the list of them for a dialog of
    // existing files, or null when cancelled) answers call `id`, and its
    // folder is remembered under `folder_key` for the next dialog of the kind.
    void open_for_answer(QFileDialog* dialog, int id, const QString& folder_key);
    // `open_written_folder` {path}: the folder of a file this page has just
    // had written, in the system's file manager.
    void open_written_folder(int id, const nlohmann::json& args);

    Shell& shell_;
    QString label_;
    AppPage* page_;
    QWidget* dialog_parent_;
    int next_listener_ = 1;
    WrittenFolders written_;
};

}  // namespace ribbonfall
