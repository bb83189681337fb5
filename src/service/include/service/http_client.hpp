#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ribbonfall/result.hpp"

namespace ribbonfall::service {

// Sets up libcurl for the whole process. Call once from main before any other
// thread starts; returns false when libcurl cannot be initialised.
bool http_global_init();

struct HttpHeader {
    std::string name;
    std::string value;

    bool operator==(const HttpHeader&) const = default;
};
using HttpHeaders = std::vector<HttpHeader>;

// First value of the header called name (case-insensitive), if any.
std::optional<std::string> find_header(const HttpHeaders& headers, std::string_view name);

// The most of an answer's body that is read: far more than the product list or
// a feedback answer ever needs, little enough that a runaway answer cannot
// exhaust memory.
inline constexpr std::size_t max_body_bytes = 4 * 1024 * 1024;

// How long an exchange may take: a service that accepts the connection and
// then stalls must not hold a thread (nor the window's answer) for minutes.
inline constexpr std::chrono::milliseconds default_connect_timeout{10'000};
inline constexpr std::chrono::milliseconds default_request_timeout{30'000};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HttpHeaders headers;
    std::optional<std::string> body;
    // When false the exchange ends as soon as the response head has arrived.
    bool read_body = true;
    // When false a redirect is answered as it is, for the caller to judge.
    bool follow_redirects = true;
    // A longer body ends the exchange with an error naming the limit.
    std::size_t body_limit = max_body_bytes;
    // Reaching the server, and the whole exchange from start to end of the
    // body; past either the exchange fails with libcurl's "timed out" text.
    std::chrono::milliseconds connect_timeout = default_connect_timeout;
    std::chrono::milliseconds timeout = default_request_timeout;

    // POST of value as compact JSON with "Content-Type: application/json".
    static HttpRequest post_json(std::string url, const nlohmann::json& value);
};

struct HttpResponse {
    long status = 0;
    HttpHeaders headers;  // of the final response, in the order received
    std::string body;
    // Set when the head arrived but the body could not be read to its end;
    // holds the full "error decoding response body: ..." text.
    std::optional<std::string> body_error;
};

// The standard reason phrase for status ("OK" for 200); empty when unregistered.
std::string_view reason_phrase(long status);

// "200 OK"; just the number when the status has no registered phrase.
std::string status_with_reason(long status);

// One request per send(), each on a fresh libcurl handle, so a client may be
// used from several threads at once. Each exchange is bounded in time (see
// HttpRequest); no proxy or retry of its own; https only, redirects included
// (at most 10).
class HttpClient {
public:
    explicit HttpClient(std::string ca_file = {});

    // Fails with "error sending request for url (<url>): <reason>" when no
    // response head arrived, with "error decoding response body: the answer
    // from <url> exceeds the limit of <n> bytes" as soon as the body is known
    // to be longer than request.body_limit, or with a request-building error
    // before sending.
    Result<HttpResponse> send(const HttpRequest& request) const;

private:
    std::string ca_file_;
};

// "error decoding response body: <reason>"
std::string body_decoding_error(std::string_view reason);

}  // namespace ribbonfall::service
