#include "app/scheme_handler.hpp"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "app/app_config.hpp"

namespace ribbonfall {

namespace {

QByteArray mime_type_of(const QString& path) {
    static const QHash<QString, QByteArray> types = {
        {"html", "text/html"},   {"js", "text/javascript"}, {"mjs", "text/javascript"}, {"css", "text/css"},
        {"png", "image/png"},    {"svg", "image/svg+xml"},  {"ico", "image/x-icon"},    {"json", "application/json"},
        {"woff2", "font/woff2"}, {"txt", "text/plain"},
    };
    return types.value(path.section('.', -1).toLower(), "application/octet-stream");
}

}  // namespace

void register_page_scheme() {
    QWebEngineUrlScheme scheme(QByteArray(page_scheme.data(), static_cast<int>(page_scheme.size())));
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
                    QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void PageSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    if (job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const QString path = job->requestUrl().path();
    QString resource;
    if (path == "/qwebchannel.js") {
        resource = ":/qtwebchannel/qwebchannel.js";  // Qt's own copy, built into the library
    } else if (path != "/" && !path.contains("..") && QFile::exists(":/web" + path)) {
        resource = ":/web" + path;
    } else {
        resource = ":/web/index.html";  // the page picks its view from the path
    }
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto* body = new QBuffer(job);
    body->setData(file.readAll());
    job->reply(mime_type_of(resource), body);
}

}  // namespace ribbonfall
