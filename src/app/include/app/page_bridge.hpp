#pragma once
// The object a page talks to over the web channel: `invoke` calls an entry of
// the shell's registry (a command or a shell operation) once its permission
// allows; answers come back as `reply`, the native events the page listens to
// as `event`.

#include <QObject>
#include <QPointer>
#include <QString>

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "app/dialog_places.hpp"
#include "commands/command_registry.hpp"

class QFileDialog;

namespace ribbonfall::app {

class Shell;
class AppPage;

class PageBridge : public QObject, public commands::PageSite {
    Q_OBJECT
public:
    PageBridge(Shell& shell, QString window_label, AppPage* page, QWidget* dialog_parent);

    Q_INVOKABLE void invoke(int id, const QString& command, const QString& args_json);
    // Emits `event` when the page listens to `name`.
    void send_event(const QString& name, const QString& payload_json);

    void save_dialog(const nlohmann::json& args, Answer answer) override;
    void open_dialog(const nlohmann::json& args, Answer answer) override;
    void open_written_folder(const nlohmann::json& args, Answer answer) override;
    std::optional<int> listen(const std::string& event) override;
    void unlisten(int id) override;
    // The signal below keeps the name the page knows; QObject's handler stays visible beside it.
    using QObject::event;

signals:
    // detail_json: the reply's detail (what a failure or a success says as data), "null" when none.
    void reply(int id, bool ok, const QString& result_json, const QString& detail_json);
    void event(const QString& name, const QString& payload_json);

private:
    void answer(int id, const commands::Reply& r);
    // Answers from the pool arrive on the UI thread, and only while the page lives.
    // `written`, when the answer is a success, is a path the command wrote.
    static void deliver(QPointer<PageBridge> self, int id, commands::Reply r, std::string written = {});
    // The answer to call `id`, delivered on the UI thread while the page lives.
    Answer answer_for(int id);
    // Shows the dialog; its chosen path (the list of them for a dialog of
    // existing files, or null when cancelled) is the answer, and its folder is
    // remembered under `folder_key` for the next dialog of the kind.
    void open_for_answer(QFileDialog* dialog, Answer answer, const QString& folder_key);

    Shell& shell_;
    QString label_;
    AppPage* page_;
    QWidget* dialog_parent_;
    int next_listener_ = 1;
    std::map<int, std::string> listening_;  // subscription id -> event name
    WrittenFolders written_;
};

}  // namespace ribbonfall::app
