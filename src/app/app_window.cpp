#include "app/app_window.hpp"

#include <QAction>
#include <QGuiApplication>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>
#include <QWebChannel>
#include <QWebEngineView>

#include "app/menu.hpp"
#include "app/page_bridge.hpp"
#include "app/shell.hpp"

namespace ribbonfall {

AppPage::AppPage(QWebEngineProfile* profile, QString origin, QObject* parent)
    : QWebEnginePage(profile, parent), origin_(std::move(origin)) {}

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

AppWindow::AppWindow(Shell& shell, const WindowSpec& spec) : label_(QString::fromStdString(spec.label)) {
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

    const QString origin = QString::fromStdString(shell.config().effective_origin());
    view_ = new QWebEngineView(this);
    page_ = new AppPage(shell.profile(), origin, view_);
    view_->setPage(page_);
    channel_ = new QWebChannel(page_);
    bridge_ = new PageBridge(shell, label_, page_, this);
    channel_->registerObject(QStringLiteral("bridge"), bridge_);
    page_->setWebChannel(channel_);

    // The page gets exactly the inner size; the menu bar comes on top of it.
    view_->setFixedSize(spec.width, spec.height);
    setCentralWidget(view_);
    if (!spec.resizable) layout()->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();
    center_on_screen();

    page_->load(QUrl(origin + QString::fromStdString(spec.path)));
}

void AppWindow::center_on_screen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
}

}  // namespace ribbonfall
