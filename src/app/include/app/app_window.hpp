#pragma once
// A program window: the page in a web view under the application menu.

#include <QMainWindow>
#include <QWebEnginePage>

#include "app/app_config.hpp"

class QWebEngineView;
class QWebChannel;

namespace ribbonfall {

class Shell;
class PageBridge;

// Keeps the page on the program's own origin: any navigation elsewhere is refused.
class AppPage : public QWebEnginePage {
    Q_OBJECT
public:
    AppPage(QWebEngineProfile* profile, QString origin, QObject* parent);
    bool is_own_origin(const QUrl& url) const;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    QString origin_;
};

class AppWindow : public QMainWindow {
    Q_OBJECT
public:
    AppWindow(Shell& shell, const WindowSpec& spec);

    const QString& label() const { return label_; }
    AppPage* page() const { return page_; }
    PageBridge* bridge() const { return bridge_; }

private:
    void center_on_screen();

    QString label_;
    QWebEngineView* view_;
    AppPage* page_;
    PageBridge* bridge_;
    QWebChannel* channel_;
};

}  // namespace ribbonfall
