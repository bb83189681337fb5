#include "app/app_window.hpp"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineHistory>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include "app/menu.hpp"
#include "app/page_bridge.hpp"
#include "app/shell.hpp"

namespace ribbonfall::app {

namespace {

// What a window manager typically draws around a window, until the real frame is known.
constexpr FrameMargins assumed_frame{8, 40, 8, 8};
constexpr int frame_check_ms = 400;
// The least a fixed window's page is shrunk to on a tiny screen.
const QSize smallest_page(320, 240);

// A new window has to be refused before the engine makes one. When
// createWindow answers nullptr the window exists already: the script gets a
// Window back, and under a DevTools client that holds new windows for its
// debugger (puppeteer does) the dropped one is never let go, freezing the
// renderer it shares with the page. The engine itself refuses windows opened
// by scripts without a user gesture (JavascriptCanOpenWindows off); this
// refuses the rest, answering null as a blocked window.open does.
constexpr const char* refuse_new_windows_script = R"((() => {
    Object.defineProperty(window, "open", {value: function open() { return null; }, writable: false, configurable: false});
})();)";

// The engine counts the page as local content, and the scheme must allow
// local access for the page to load its own files; that would also let it
// read any file:// address, which it never needs.
class LocalFileBlocker : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        if (info.requestUrl().isLocalFile()) info.block(true);
    }
};

}  // namespace

AppPage::AppPage(QWebEngineProfile* profile, QString origin, QObject* parent)
    : QWebEnginePage(profile, parent), origin_(std::move(origin)) {
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    setUrlRequestInterceptor(new LocalFileBlocker(this));
    QWebEngineScript refuse_new_windows;
    refuse_new_windows.setName(QStringLiteral("ribbonfall-no-new-windows"));
    refuse_new_windows.setInjectionPoint(QWebEngineScript::DocumentCreation);
    refuse_new_windows.setWorldId(QWebEngineScript::MainWorld);
    refuse_new_windows.setRunsOnSubFrames(true);
    refuse_new_windows.setSourceCode(QString::fromUtf8(refuse_new_windows_script));
    scripts().insert(refuse_new_windows);
}

bool AppPage::is_own_origin(const QUrl& url) const {
    const QUrl own(origin_);
    return url.scheme() == own.scheme() && url.host() == own.host() && url.port() == own.port();
}

bool AppPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool is_main_frame) {
    // The bridge is offered to whatever the main frame shows, so it never shows anything else.
    return !is_main_frame || is_own_origin(url);
}

QWebEnginePage* AppPage::createWindow(WebWindowType) {
    return nullptr;  // links to new windows go to the system browser from the page
}

bool AppPage::shows_own_origin() const { return is_own_origin(history()->currentItem().url()); }

void AppWindow::return_home_from(const QUrl& url) {
    if (url.isEmpty() || page_->is_own_origin(url) || url.scheme() == QLatin1String("chrome-error")) return;
    // Only what slips past acceptNavigationRequest gets here (about:blank does).
    // The bridge already ignores that document; the window goes back to its page.
    page_->load(home_);
}

AppWindow::AppWindow(Shell& shell, const WindowSpec& spec) : label_(QString::fromStdString(spec.label)), spec_(spec) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromStdString(spec.title));

    auto* bar = new QMenuBar(this);
    QMenu* menu = bar->addMenu(QString::fromUtf8(app_menu_title));
    for (const auto& entry : app_menu_entries()) {
        if (entry.id.empty()) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromStdString(entry.text));
        action->setObjectName(QString::fromStdString(entry.id));
        action->setMenuRole(QAction::NoRole);  // no platform About/Quit substitution
        const QString id = action->objectName();
        connect(action, &QAction::triggered, &shell, [&shell, id] { shell.on_menu_event(id); });
    }
    setMenuBar(bar);
    if (spec.escape_closes) {
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        escape->setContext(Qt::WindowShortcut);
        connect(escape, &QShortcut::activated, this, &QWidget::close);
    }

    const QString origin = QString::fromStdString(shell.config().effective_origin());
    home_ = QUrl(origin + QString::fromStdString(spec.path));
    view_ = new QWebEngineView(this);
    page_ = new AppPage(shell.profile(), origin, view_);
    view_->setPage(page_);
    channel_ = new QWebChannel(page_);
    bridge_ = new PageBridge(shell, label_, page_, this);
    channel_->registerObject(QStringLiteral("bridge"), bridge_);
    page_->setWebChannel(channel_);
    connect(page_, &QWebEnginePage::urlChanged, this, &AppWindow::return_home_from);

    setCentralWidget(view_);
    place_on_screen(assumed_frame);
    // The window manager's frame is known only once the window is up: a
    // window that turns out to poke out of the screen is placed again.
    QTimer::singleShot(frame_check_ms, this, [this] {
        const QRect frame = frameGeometry();
        const QRect inner = geometry();
        QScreen* screen = this->screen();
        if (!screen || screen->availableGeometry().contains(frame)) return;
        place_on_screen({inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                         frame.bottom() - inner.bottom()});
    });

    page_->load(home_);
}

void AppWindow::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) emit closed();
}

void AppWindow::place_on_screen(const FrameMargins& frame) {
    QScreen* screen = QGuiApplication::primaryScreen();
    const int menu_height = menuBar()->sizeHint().height();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, spec_.width, spec_.height + menu_height);
    const bool resizable = spec_.resizable;
    const int min_width = resizable && spec_.min_width > 0 ? spec_.min_width : smallest_page.width();
    const int min_height = resizable && spec_.min_height > 0 ? spec_.min_height : smallest_page.height();
    const WindowPlacement placed = place_window({area.x(), area.y(), area.width(), area.height()}, spec_.width,
                                                spec_.height, menu_height, frame, min_width, min_height);
    if (resizable) {
        view_->setMinimumSize(min_width, min_height);
        resize(placed.page_width, placed.page_height + menu_height);
    } else {
        // Fixed: the page gets exactly the inner size (the whole screen's worth
        // when the asked-for size does not fit); the menu bar comes on top of it.
        view_->setFixedSize(placed.page_width, placed.page_height);
        layout()->setSizeConstraint(QLayout::SetFixedSize);
        adjustSize();
    }
    // The window's own geometry, without the frame: the frame goes around it.
    setGeometry(placed.x, placed.y, width(), height());
}

}  // namespace ribbonfall::app
