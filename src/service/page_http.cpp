/*
 * Lets a page make HTTP requests only to the vendor service. http_fetch_for_page refuses any
 * address outside settings.base_url and sends without automatic redirects. It follows each 301,
 * 302, 303, 307 or 308 itself, after checking the new address against the same scope. Addresses
 * are parsed with libcurl's URL API, so the host and port compared are the ones libcurl connects
 * to. The result carries the status, reason phrase, headers and body, or a one-line error.
 */
#include "service/page_http.hpp"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <utility>

namespace ribbonfall::service {
namespace {

// The pieces of a parsed address that is_vendor_address compares; has_user is set when the address
// carries a user name or a password.
struct UrlParts {
    std::string scheme, host, port;
    bool has_user = false;
};

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// The part as a std::string, or nothing when libcurl reports no such part; the text libcurl
// allocates is freed here.
std::optional<std::string> url_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK) return std::nullopt;
    std::string out(text);
    curl_free(text);
    return out;
}

// Parsed as libcurl will parse it when sending, so the check and the request agree.
std::optional<UrlParts> parse_url(std::string_view text) {
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    UrlParts parts;
    auto scheme = url_part(url.get(), CURLUPART_SCHEME);
    auto host = url_part(url.get(), CURLUPART_HOST);
    auto port = url_part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port) return std::nullopt;
    parts.scheme = std::move(*scheme);
    parts.host = std::move(*host);
    parts.port = std::move(*port);
    parts.has_user =
        url_part(url.get(), CURLUPART_USER).has_value() || url_part(url.get(), CURLUPART_PASSWORD).has_value();
    return parts;
}

constexpr int max_redirects = 10;

// Only these statuses are followed; any other, 300 or 304 among them, goes back to the page as it
// is.
bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The absolute address a Location header names, relative to the request's address.
std::optional<std::string> resolve_reference(const std::string& base, const std::string& reference) {
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_URL, reference.c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    return url_part(url.get(), CURLUPART_URL);
}

}  // namespace

bool is_vendor_address(std::string_view url, std::string_view base_url) {
    while (base_url.ends_with('/')) base_url.remove_suffix(1);
    if (base_url.empty() || url.size() <= base_url.size() || !url.starts_with(base_url) ||
        url[base_url.size()] != '/') {
        return false;
    }
    // The text match alone is not enough: the address must also land on the same
    // https host and port once parsed.
    const auto target = parse_url(url);
    const auto base = parse_url(base_url);
    // Both addresses must parse. The base must be https, neither may carry credentials, and
    // scheme, host and port must all match.
    return target && base && base->scheme == "https" && !base->has_user && !target->has_user &&
           target->scheme == base->scheme && target->host == base->host && target->port == base->port;
}

Result<PageHttpResponse> http_fetch_for_page(const VendorSettings& settings, std::string_view method,
                                             std::string_view url, const HttpHeaders& headers,
                                             std::optional<std::string> body) {
    using R = Result<PageHttpResponse>;
    if (!is_vendor_address(url, settings.base_url)) {
        return R::failure("url not allowed on the configured scope: " + std::string(url));
    }
    HttpRequest request;
    request.method = std::string(method);
    request.url = std::string(url);
    request.headers = headers;
    request.body = std::move(body);
    // Redirects are followed here, one by one, so that none leaves the vendor service.
    request.follow_redirects = false;

    // The whole chain of redirects keeps to one exchange's time.
    const auto deadline = std::chrono::steady_clock::now() + request.timeout;
    const HttpClient client(settings.ca_file);
    auto sent = client.send(request);
    // hop counts the redirects followed so far. The loop ends on a failed send, on a status that
    // is not a redirect, or on a redirect without Location, which is returned as it is.
    for (int hop = 0; sent && is_redirect(sent.value().status); ++hop) {
        auto location = find_header(sent.value().headers, "Location");
        if (!location) break;
        auto next = resolve_reference(request.url, *location);
        if (!next || !is_vendor_address(*next, settings.base_url)) {
            return R::failure("redirect not allowed on the configured scope: " + next.value_or(*location));
        }
        // This runs after the scope check, so an eleventh redirect to a foreign host still reports
        // as out of scope.
        if (hop == max_redirects)
            return R::failure("error following redirect for url (" + *next + "): too many redirects");
        const long status = sent.value().status;
        // A 303 always, and a 301 or 302 after a POST, turns the next request into a GET without a
        // body; 307 and 308 keep the method and the body.
        if (status == 303 || ((status == 301 || status == 302) && request.method == "POST")) {
            request.method = "GET";
            request.body.reset();
        }
        request.url = std::move(*next);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Each hop gets only the time left before the shared deadline; when none is left, the
        // chain ends as a timeout.
        if (left.count() <= 0) return R::failure("error sending request for url (" + request.url + "): timed out");
        request.timeout = left;
        sent = client.send(request);
    }
    if (!sent) return R::failure(sent.error());
    HttpResponse& response = sent.value();
    // A body that failed to arrive makes the whole call a failure, even though a status came back.
    if (response.body_error) return R::failure(*response.body_error);
    return R::success(PageHttpResponse{response.status, std::string(reason_phrase(response.status)),
                                       std::move(response.headers), std::move(response.body)});
}

}  // namespace ribbonfall::service
