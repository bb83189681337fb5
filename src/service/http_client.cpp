/*
 * Runs one HTTP exchange with libcurl and turns the result into an HttpResponse or an error text.
 * send checks the method and headers, builds a fresh easy handle and header list, and sets time
 * limits, https-only protocols, redirects and the method before curl_easy_perform. The callbacks
 * on_header and on_body share one Exchange. on_header keeps only the head of the last response,
 * resetting at each status line. on_body stops the transfer when the body is unwanted or would
 * pass the limit. Afterwards, the Exchange flags and the libcurl code choose between a failure, a
 * response with body_error, and a plain response.
 */
#include "service/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "text/json_text.hpp"

namespace ribbonfall::service {
namespace {

// One registry entry; reason_phrase scans these in order, so a code missing from the table gets an
// empty phrase.
struct StatusPhrase {
    long status;
    std::string_view phrase;
};

// IANA HTTP Status Code Registry.
constexpr StatusPhrase status_phrases[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Content Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Content"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};

// ASCII case-insensitive comparison; differing lengths are unequal. The cast to unsigned char
// keeps tolower's argument in range for bytes above 127.
bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// An HTTP token: letters, digits and the symbols in extra. An empty text is not a token, so
// check_form refuses an empty method or header name.
bool is_token(std::string_view text) {
    static constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || extra.find(c) != std::string_view::npos;
    });
}

bool is_header_value(std::string_view text) {
    // The explicit length 3 puts NUL in the set; a plain literal would end at the NUL. Refusing CR
    // and LF keeps a value from ending its line and starting another header.
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Strips blanks at both ends; an all-blank line gives an empty view, so " a b \r\n" becomes "a b".
std::string_view trim_blanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// What libcurl hands back while one exchange runs.
struct Exchange {
    // Copied from the request by send before the transfer starts.
    bool read_body = true;
    std::size_t body_limit = max_body_bytes;
    bool body_too_large = false;
    long status = 0;
    // Set when the current head names a Location; together with a 3xx status, it marks a head that
    // libcurl will follow.
    bool location_seen = false;
    bool head_complete = false;  // the head of the response that will be kept
    bool stopped_after_head = false;
    HttpHeaders headers;
    std::string body;
};

// libcurl calls this for every header line, status lines and the blank ending line included, for
// every response in the exchange. Returning length accepts the line; any other value would abort
// the transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto& ex = *static_cast<Exchange*>(user);
    const size_t length = size * count;
    const std::string_view line(data, length);

    if (line.starts_with("HTTP/")) {
        // A new response begins: an interim 1xx one or a redirect hop came before.
        ex.headers.clear();
        // The body of an earlier response, such as a redirect's page, is dropped so that only the
        // final one is returned.
        ex.body.clear();
        ex.location_seen = false;
        ex.head_complete = false;
        ex.status = 0;
        // Reads the digits after the first space: "HTTP/1.1 204 No Content" gives 2, 20, 204. With
        // no space, the status stays 0.
        const auto space = line.find(' ');
        if (space != std::string_view::npos) {
            for (size_t i = space + 1; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i) {
                ex.status = ex.status * 10 + (line[i] - '0');
            }
        }
        return length;
    }
    if (ex.head_complete) return length;  // trailers

    // A blank line ends a head.
    if (trim_blanks(line).empty()) {
        // libcurl follows a 3xx that names a Location; only the last head counts.
        const bool redirect = ex.status / 100 == 3 && ex.location_seen;
        // For example, 100 Continue stays incomplete because it is under 200, and 302 with
        // Location stays incomplete because libcurl goes on. A 301 without Location, or any 2xx,
        // completes the head.
        ex.head_complete = ex.status >= 200 && !redirect;
        return length;
    }
    // A folded continuation line is joined to the previous header's value with one space. With no
    // header yet, the line falls through to the colon search.
    if ((line.front() == ' ' || line.front() == '\t') && !ex.headers.empty()) {
        auto& last = ex.headers.back().value;
        last += ' ';
        last += trim_blanks(line);
        return length;
    }
    const auto colon = line.find(':');
    // Lines without a colon are ignored.
    if (colon == std::string_view::npos) return length;
    HttpHeader header{std::string(trim_blanks(line.substr(0, colon))),
                      std::string(trim_blanks(line.substr(colon + 1)))};
    if (iequals(header.name, "Location")) ex.location_seen = true;
    ex.headers.push_back(std::move(header));
    return length;
}

// Returning less than length makes libcurl end with CURLE_WRITE_ERROR; the two flags set here let
// send tell a wanted stop from an oversized body.
size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& ex = *static_cast<Exchange*>(user);
    if (!ex.read_body) {
        ex.stopped_after_head = true;
        return 0;  // ends the transfer; the head is all that was wanted
    }
    const size_t length = size * count;
    // Written as a subtraction so it cannot overflow; body.size() never passes body_limit, because
    // data is only appended when it fits. With limit 10, size 8 and length 3, 3 > 2 stops the
    // transfer.
    if (length > ex.body_limit - ex.body.size()) {
        ex.body_too_large = true;
        return 0;  // ends the transfer before more is read
    }
    ex.body.append(data, length);
    return length;
}

// Deleters let unique_ptr free the handle and the header list on every return path of send.
struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Wraps the size-limit text in the "error decoding response body" form.
std::string too_large_error(std::string_view url, std::size_t limit) {
    std::string reason = "the answer from ";
    reason += url;
    reason += " exceeds the limit of ";
    reason += std::to_string(limit);
    reason += " bytes";
    return body_decoding_error(reason);
}

std::string sending_error(std::string_view url, std::string_view reason) {
    std::string text = "error sending request for url (";
    text += url;
    text += "): ";
    text += reason;
    return text;
}

}  // namespace

bool http_global_init() { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }

// Returns the first match only; later headers with the same name are ignored.
std::optional<std::string> find_header(const HttpHeaders& headers, std::string_view name) {
    for (const auto& header : headers) {
        if (iequals(header.name, name)) return header.value;
    }
    return std::nullopt;
}

HttpRequest HttpRequest::post_json(std::string url, const nlohmann::json& value) {
    HttpRequest request;
    request.method = "POST";
    request.url = std::move(url);
    request.headers.push_back({"Content-Type", "application/json"});
    // dump_json supplies the compact text; the body is set, so set_method makes this a POST with
    // that body.
    request.body = text::dump_json(value);
    return request;
}

std::string_view reason_phrase(long status) {
    for (const auto& entry : status_phrases) {
        if (entry.status == status) return entry.phrase;
    }
    return {};
}

std::string status_with_reason(long status) {
    std::string text = std::to_string(status);
    const auto phrase = reason_phrase(status);
    if (!phrase.empty()) {
        text += ' ';
        text += phrase;
    }
    return text;
}

std::string body_decoding_error(std::string_view reason) {
    std::string text = "error decoding response body: ";
    text += reason;
    return text;
}

namespace {

// A method and headers that could not be sent as they are.
Status check_form(const HttpRequest& request) {
    // The method must be a token, so "GET " with a trailing space or an empty method is refused
    // before any handle exists.
    if (!is_token(request.method)) {
        return Error("error building request: invalid HTTP method \"" + request.method + "\"");
    }
    for (const auto& header : request.headers) {
        if (!is_token(header.name) || !is_header_value(header.value)) {
            return Error("error building request: invalid header \"" + header.name + "\"");
        }
    }
    return Status::success();
}

// The method, and the body that goes with it.
void set_method(CURL* curl, const HttpRequest& request) {
    // With a body, POSTFIELDS makes libcurl send a POST. Other methods keep the body but replace
    // the verb through CUSTOMREQUEST. The size is set before the data, so libcurl does not measure
    // the body with strlen.
    if (request.body) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body->data());
        if (request.method != "POST") {
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
    } else if (request.method == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (request.method == "POST") {
        // A bodiless POST gets an explicit zero-length body.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
    } else {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
}

}  // namespace

// An empty ca_file leaves libcurl's default CA store in use.
HttpClient::HttpClient(std::string ca_file) : ca_file_(std::move(ca_file)) {}

Result<HttpResponse> HttpClient::send(const HttpRequest& request) const {
    if (Status well_formed = check_form(request); !well_formed) {
        return Result<HttpResponse>::failure(std::move(well_formed.error()));
    }

    // Each send has its own handle, so one client can serve several threads at once.
    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (!handle) return Result<HttpResponse>::failure(sending_error(request.url, "out of memory"));
    CURL* curl = handle.get();

    // libcurl adds a form Content-Type to bodies and "Expect: 100-continue" to
    // larger ones; the service should see only what the caller set.
    std::unique_ptr<curl_slist, SlistDeleter> header_list;
    auto add_header = [&header_list](const std::string& line) {
        // release hands the list to curl_slist_append, and reset takes back the head that it
        // returns.
        header_list.reset(curl_slist_append(header_list.release(), line.c_str()));
    };
    for (const auto& header : request.headers) {
        // In libcurl, "Name;" sends a header with an empty value; "Name:" would remove that header
        // instead.
        add_header(header.value.empty() ? header.name + ";" : header.name + ": " + header.value);
    }
    // A header with nothing after the colon removes libcurl's default, unless the caller set its
    // own.
    if (request.body && !find_header(request.headers, "Content-Type")) add_header("Content-Type:");
    if (!find_header(request.headers, "Expect")) add_header("Expect:");

    Exchange ex;
    ex.read_body = request.read_body;
    ex.body_limit = request.body_limit;
    // libcurl writes failure details here; zeroing it makes an empty first byte mean no detail.
    char error_text[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    // Keeps libcurl from using signals for timeouts, which would interfere with other threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // At least a millisecond each: 0 would mean no limit at all to libcurl.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     std::max<long>(1, static_cast<long>(request.connect_timeout.count())));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, std::max<long>(1, static_cast<long>(request.timeout.count())));
    // The vendor service is spoken to over TLS only, redirects included.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
    // At most 10 redirect hops; more ends the exchange with a libcurl error.
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // An announced length above the limit fails before any of the body is read.
    // A HEAD answer announces the length of a body that never comes.
    if (request.read_body && request.method != "HEAD") {
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.body_limit));
    }
    if (!ca_file_.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file_.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &ex);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &ex);
    // The header list, Exchange and error_text are locals that outlive curl_easy_perform, as
    // libcurl needs.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_list.get());

    set_method(curl, request);

    const CURLcode code = curl_easy_perform(curl);

    // libcurl's specific message is preferred, else the generic text for the code; trailing line
    // ends are removed.
    std::string reason = error_text[0] != '\0' ? std::string(error_text) : std::string(curl_easy_strerror(code));
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();

    // Covers both an announced length over the limit and on_body stopping mid-stream.
    if (code == CURLE_FILESIZE_EXCEEDED || ex.body_too_large) {
        return Result<HttpResponse>::failure(too_large_error(request.url, request.body_limit));
    }
    // A failure after a complete head still returns the response, with body_error set below.
    if (code != CURLE_OK && !ex.head_complete) {
        return Result<HttpResponse>::failure(sending_error(request.url, reason));
    }

    HttpResponse response;
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // libcurl's code is preferred; 0 there falls back to the status that on_header parsed.
    response.status = status != 0 ? status : ex.status;
    response.headers = std::move(ex.headers);
    response.body = std::move(ex.body);
    // When read_body is false, on_body's stop shows up as CURLE_WRITE_ERROR, and that is not a
    // body error.
    const bool stopped_on_purpose = code == CURLE_WRITE_ERROR && ex.stopped_after_head;
    if (code != CURLE_OK && !stopped_on_purpose) response.body_error = body_decoding_error(reason);
    return Result<HttpResponse>::success(std::move(response));
}

}  // namespace ribbonfall::service
