#pragma once
// Serves the embedded page files under the program's own scheme.

#include <QWebEngineUrlSchemeHandler>

#include <string>

namespace ribbonfall {

class PageSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    // Only requests for `own_host` are answered.
    PageSchemeHandler(std::string own_host, QObject* parent);
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    std::string own_host_;
};

// Must run before the QApplication exists.
void register_page_scheme();

}  // namespace ribbonfall
