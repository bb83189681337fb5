#pragma once
// Serves the embedded page files under the program's own scheme.

#include <QWebEngineUrlSchemeHandler>

#include <string>

#include "app/answer_store.hpp"

namespace ribbonfall::app {

class PageSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    // Only requests for `own_host` are answered; GET requests for paths under
    // AnswerStore::prefix get the stored answer once.
    PageSchemeHandler(std::string own_host, AnswerStore& answers, QObject* parent);
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    std::string own_host_;
    AnswerStore& answers_;
};

// Must run before the QApplication exists.
void register_page_scheme();

}  // namespace ribbonfall::app
