#pragma once
// A program window: the page in a web view under the application menu.

#include <QMainWindow>
#include <QUrl>
#include <QWebEnginePage>

#include "app/app_config.hpp"
#include "app/window_fit.hpp"

class QWebEngineView;
class QWebChannel;

namespace ribbonfall::app {

class Shell;
class PageBridge;

// Keeps the page on the program's own origin: any navigation elsewhere is
// refused, and scripted new windows are refused before the engine makes one.
class AppPage : public QWebEnginePage {
    Q_OBJECT
public:
    AppPage(QWebEngineProfile* profile, QString origin, QObject* parent);
    bool is_own_origin(const QUrl& url) const;
    // Whether the document the main frame shows now comes from the own origin.
    // url() will not do: it turns to the address of a navigation the program
    // starts before the old document is gone.
    bool shows_own_origin() const;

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

signals:
    // The window has accepted a close and is going away.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Sized and placed to fit the screen's available area with this frame around it.
    void place_on_screen(const FrameMargins& frame);
    void return_home_from(const QUrl& url);

    QString label_;
    WindowSpec spec_;
    QUrl home_;
    QWebEngineView* view_;
    AppPage* page_;
    PageBridge* bridge_;
    QWebChannel* channel_;
};

}  // namespace ribbonfall::app
