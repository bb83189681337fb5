/*
 * Registers the page scheme with Qt WebEngine and answers its requests. requestStarted serves
 * paths under AnswerStore::prefix from the answer store. It sends every other path through
 * resolve_page_request and reads the chosen file from Qt's resources. Qt requires
 * register_page_scheme to run before the application object exists.
 */
#include "app/scheme_handler.hpp"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "app/app_config.hpp"
#include "app/page_paths.hpp"

namespace ribbonfall::app {

namespace {

QString from_view(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

std::string_view as_view(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// Used as the exists check: the name is looked up under page_resource_root among Qt's resources.
bool is_page_file(std::string_view name) { return QFileInfo(from_view(page_resource_root) + from_view(name)).isFile(); }

}  // namespace

void register_page_scheme() {
    QWebEngineUrlScheme scheme(QByteArray(page_scheme.data(), static_cast<qsizetype>(page_scheme.size())));
    // Host syntax gives each URL a host, which is compared with own_host_ on every request.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
                    QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

PageSchemeHandler::PageSchemeHandler(std::string own_host, AnswerStore& answers, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), own_host_(std::move(own_host)), answers_(answers) {}

void PageSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QByteArray method = job->requestMethod();
    const QByteArray host = job->requestUrl().host(QUrl::FullyEncoded).toUtf8();
    const QByteArray path = job->requestUrl().path(QUrl::FullyEncoded).toUtf8();
    // Answer paths are checked before page files, so they never fall back to index.html.
    if (as_view(path).starts_with(AnswerStore::prefix)) {
        // A non-GET request or a foreign host fails as UrlNotFound, the same as an unknown answer.
        const auto answer = method == "GET" && as_view(host) == own_host_ ? answers_.take(as_view(path)) : std::nullopt;
        if (!answer) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        // Read in place, not copied on the window's thread; the text lives as
        // long as the buffer that reads it.
        const std::shared_ptr<const std::string> text = *answer;
        // Parented to the job, so the buffer is deleted with it.
        auto* body = new QBuffer(job);
        body->setData(QByteArray::fromRawData(text->data(), static_cast<qsizetype>(text->size())));
        // The empty lambda exists only to hold a copy of text, and the connection goes when body
        // is destroyed.
        QObject::connect(body, &QObject::destroyed, [text] {});
        job->reply("application/json", body);
        return;
    }
    const auto file = resolve_page_request({as_view(method), as_view(host), as_view(path)}, own_host_, is_page_file);
    if (!file) {
        // A refused request gets RequestDenied; a chosen resource that cannot be opened gets
        // UrlNotFound.
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    QFile resource(QString::fromStdString(file->resource));
    if (!resource.open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto* body = new QBuffer(job);
    body->setData(resource.readAll());
    job->reply(QByteArray::fromStdString(file->mime_type), body);
}

}  // namespace ribbonfall::app
