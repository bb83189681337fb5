#pragma once
// Serves the embedded page files under the program's own scheme.

#include <QWebEngineUrlSchemeHandler>

namespace ribbonfall {

class PageSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override;
};

// Must run before the QApplication exists.
void register_page_scheme();

}  // namespace ribbonfall
