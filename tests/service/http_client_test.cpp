/*
 * Drives HttpClient against a local HTTPS service trusted through its CA file, a plain-HTTP
 * server, and an unused port. The tests fix what reaches the wire: the method, the caller's
 * headers only, an exact body and Content-Length, and no Expect. They also fix how redirects, body
 * limits, time limits and concurrent sends behave. Failures carry one of three message prefixes.
 * "error building request: " is used when nothing is sent. "error sending request for url (<url>):
 * " is used when no final answer arrives. "error decoding response body: " appears either as the
 * whole error, for an oversized body, or in body_error beside a valid status.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "service/http_client.hpp"
#include "stand_in_process.hpp"

namespace ribbonfall::service {
namespace {

using testing::PlainHttpServer;
using testing::StandInTest;
using testing::unused_port;

// Known codes map to their standard phrase. Unknown codes such as 299, 599 and 0 get an empty
// phrase, so status_with_reason is just the number.
TEST(ReasonPhrase, StandardPhrases) {
    struct Case {
        long status;
        std::string_view phrase;
        std::string_view with_reason;
    };
    const Case cases[] = {
        {200, "OK", "200 OK"},
        {204, "No Content", "204 No Content"},
        {302, "Found", "302 Found"},
        {400, "Bad Request", "400 Bad Request"},
        {404, "Not Found", "404 Not Found"},
        {429, "Too Many Requests", "429 Too Many Requests"},
        {500, "Internal Server Error", "500 Internal Server Error"},
        {503, "Service Unavailable", "503 Service Unavailable"},
        {299, "", "299"},
        {599, "", "599"},
        {0, "", "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reason_phrase(c.status), c.phrase) << c.status;
        EXPECT_EQ(status_with_reason(c.status), c.with_reason) << c.status;
    }
}

class HttpClientTest : public StandInTest {
protected:
    // Builds a new HttpClient for each call, trusting the service's CA file.
    Result<HttpResponse> send(const HttpRequest& request) const {
        return HttpClient(service().ca_file().string()).send(request);
    }
    // Only the URL is set; the first test shows the resulting method is GET.
    HttpRequest get(std::string_view path) const {
        HttpRequest request;
        request.url = service().url(path);
        return request;
    }
};

TEST_F(HttpClientTest, GetReturnsStatusHeadersAndBody) {
    // "héllo" is six bytes in UTF-8, because é takes two, hence the Content-Length of "6" checked
    // below.
    service().answer("GET /api/products", {{"status", 201}, {"body", "héllo"}, {"headers", {{"X-Extra", "one"}}}});
    auto sent = send(get("/api/products"));
    ASSERT_TRUE(sent) << sent.error().display();
    EXPECT_EQ(sent.value().status, 201);
    EXPECT_EQ(sent.value().body, "héllo");
    EXPECT_FALSE(sent.value().body_error);
    // The lowercase lookup finds "X-Extra", so find_header ignores case.
    EXPECT_EQ(find_header(sent.value().headers, "x-extra"), "one");
    EXPECT_EQ(find_header(sent.value().headers, "Content-Length"), "6");

    // A GET without a body carries neither Content-Type nor Content-Length.
    const auto received = service().received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "GET");
    EXPECT_EQ(received[0].target, "/api/products");
    EXPECT_EQ(received[0].body, "");
    EXPECT_TRUE(received[0].header_values("Content-Type").empty());
    EXPECT_TRUE(received[0].header_values("Content-Length").empty());
}

TEST_F(HttpClientTest, BodiesGoOutExactlyWithOnlyTheCallersContentType) {
    // Above 1 MiB libcurl would otherwise announce "Expect: 100-continue".
    const std::string large(1100000, 'x');
    struct Case {
        const char* name;
        HttpHeaders headers;
        std::string body;
        std::vector<std::string> content_types;
    };
    // The cases cover text, a body above 1 MiB, raw bytes including 0x01 and 0xFF with no type,
    // and an empty POST. Content-Type must appear only when the caller set it.
    const Case cases[] = {
        {"json", {{"Content-Type", "application/json"}}, R"({"a":"中文"})", {"application/json"}},
        {"large json", {{"Content-Type", "application/json"}}, large, {"application/json"}},
        {"no content type", {}, "raw \x01\xff bytes", {}},
        {"empty body", {}, "", {}},
    };
    for (const auto& c : cases) {
        service().reset();
        auto request = get("/api/feedback");
        request.method = "POST";
        request.headers = c.headers;
        request.body = c.body;
        auto sent = send(request);
        ASSERT_TRUE(sent) << c.name << ": " << sent.error().display();
        EXPECT_EQ(sent.value().status, 200) << c.name;

        const auto received = service().received();
        ASSERT_EQ(received.size(), 1u) << c.name;
        EXPECT_EQ(received[0].method, "POST") << c.name;
        // Compared as a whole without printing a megabyte on failure.
        EXPECT_TRUE(received[0].body == c.body) << c.name << ": received " << received[0].body.size() << " bytes";
        EXPECT_EQ(received[0].header_values("Content-Type"), c.content_types) << c.name;
        EXPECT_TRUE(received[0].header_values("Expect").empty()) << c.name;
        // Content-Length appears exactly once and matches the byte count, including "0" for the
        // empty body.
        EXPECT_EQ(received[0].header_values("Content-Length"), std::vector<std::string>{std::to_string(c.body.size())})
            << c.name;
    }
}

TEST_F(HttpClientTest, CallerHeadersAndOtherMethodsPassThrough) {
    auto request = get("/api/feedback");
    request.method = "PUT";
    // The empty value must still go out as an empty header, not be dropped.
    request.headers = {{"X-One", "1"}, {"X-Empty", ""}};
    request.body = "payload";
    ASSERT_TRUE(send(request));

    const auto received = service().received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "PUT");
    EXPECT_EQ(received[0].body, "payload");
    EXPECT_EQ(received[0].header_values("X-One"), std::vector<std::string>{"1"});
    EXPECT_EQ(received[0].header_values("X-Empty"), std::vector<std::string>{""});
}

TEST_F(HttpClientTest, MalformedRequestsAreRefusedBeforeSending) {
    struct Case {
        std::string method;
        HttpHeaders headers;
    };
    // The cases are a method smuggling a request line and CR LF, an empty method, a header value
    // with CR LF, and a header name with a space. Each must fail while building the request.
    const Case cases[] = {
        {"GET /x HTTP/1.1\r\nX:", {}},
        {"", {}},
        {"GET", {{"X-Bad", "a\r\nInjected: yes"}}},
        {"GET", {{"Bad Name", "a"}}},
    };
    for (const auto& c : cases) {
        auto request = get("/api/products");
        request.method = c.method;
        request.headers = c.headers;
        auto sent = send(request);
        ASSERT_FALSE(sent) << ::testing::PrintToString(c.method);
        EXPECT_TRUE(sent.error().display().starts_with("error building request: ")) << sent.error().display();
    }
    // Nothing reached the service in any case, so the refusal happens before connecting.
    EXPECT_TRUE(service().received().empty());
}

// The 302's own body and headers are discarded. Only the status, body and headers of the followed
// answer are returned, yet both requests reach the service.
TEST_F(HttpClientTest, RedirectIsFollowedAndOnlyTheFinalAnswerKept) {
    service().answer(
        "GET /api/products",
        {{"status", 302}, {"body", "moved"}, {"headers", {{"Location", "/api/elsewhere"}, {"X-Hop", "1"}}}});
    service().answer("GET /api/elsewhere", {{"status", 200}, {"json", {1, 2}}});
    auto sent = send(get("/api/products"));
    ASSERT_TRUE(sent) << sent.error().display();
    EXPECT_EQ(sent.value().status, 200);
    EXPECT_EQ(sent.value().body, "[1,2]");
    EXPECT_FALSE(find_header(sent.value().headers, "X-Hop"));
    EXPECT_EQ(service().received().size(), 2u);
}

// A plain-HTTP URL fails whether it is asked for directly or reached by a redirect from HTTPS. The
// plain server's answer count stays at zero.
TEST_F(HttpClientTest, PlainHttpIsNeverSpoken) {
    PlainHttpServer plain("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nplain");
    struct Case {
        const char* name;
        std::string url;
    };
    service().answer("GET /api/products", {{"status", 302}, {"headers", {{"Location", plain.url("/api/products")}}}});
    const Case cases[] = {
        {"redirect from https to http", service().url("/api/products")},
        {"plain http asked for", plain.url("/api/products")},
    };
    for (const auto& c : cases) {
        HttpRequest request;
        request.url = c.url;
        auto sent = send(request);
        // The streamed text is evaluated only when the assertion fails, that is when sent holds a
        // value, so reading sent.value() there is only done in that case.
        ASSERT_FALSE(sent) << c.name << ": status " << sent.value().status << " body " << sent.value().body;
        EXPECT_TRUE(sent.error().display().starts_with("error sending request for url (" + c.url + "): "))
            << sent.error().display();
    }
    EXPECT_EQ(plain.answered(), 0);
}

// The limit is 1000 bytes. Both a body whose length is announced and a chunked one whose length is
// unknown are checked at exactly the limit and one byte over.
TEST_F(HttpClientTest, BodiesAboveTheLimitAreRefused) {
    constexpr std::size_t limit = 1000;
    const std::string payload = "[1,2,3]";
    struct Case {
        const char* name;
        std::string method;
        std::size_t size;
        bool chunked;
        bool accepted;
    };
    const Case cases[] = {
        {"at the limit", "GET", limit, false, true},
        {"at the limit, size unknown in advance", "GET", limit, true, true},
        {"one byte over", "GET", limit + 1, false, false},
        {"one byte over, size unknown in advance", "GET", limit + 1, true, false},
        {"megabytes over, size unknown in advance", "GET", 8 * 1024 * 1024, true, false},
        {"HEAD announcing more, with no body to read", "HEAD", 10 * limit, false, true},
    };
    for (const auto& c : cases) {
        // Answers are keyed by method and path, so the HEAD case needs its own key. The pad fills
        // the 7-byte payload out to the case size, e.g. 1001 - 7 = 994 bytes. Every size is at
        // least 1000, so the unsigned subtraction never wraps.
        service().answer(
            c.method + " /api/products",
            {{"json", nlohmann::json::parse(payload)}, {"pad", c.size - payload.size()}, {"chunked", c.chunked}});
        auto request = get("/api/products");
        request.method = c.method;
        request.body_limit = limit;
        auto sent = send(request);
        if (c.accepted) {
            ASSERT_TRUE(sent) << c.name << ": " << sent.error().display();
            EXPECT_FALSE(sent.value().body_error) << c.name << ": " << *sent.value().body_error;
            // HEAD announces 10000 bytes but has no body to read, so it passes with an empty body.
            EXPECT_EQ(sent.value().body.size(), c.method == "HEAD" ? 0 : c.size) << c.name;
        } else {
            ASSERT_FALSE(sent) << c.name << ": read " << sent.value().body.size() << " bytes";
            // The message names the requested URL and the limit in bytes.
            EXPECT_EQ(sent.error().display(), "error decoding response body: the answer from " + request.url +
                                                  " exceeds the limit of 1000 bytes")
                << c.name;
        }
    }
}

TEST_F(HttpClientTest, FailureAfterARedirectIsASendingError) {
    // The redirect's own head arrived, but no answer to the request did.
    service().answer("GET /api/products", {{"status", 307}, {"headers", {{"Location", "/api/gone"}}}});
    // The redirect target drops the connection. The error names the original URL, not /api/gone.
    service().answer("GET /api/gone", {{"fault", "drop"}});
    const std::string url = service().url("/api/products");
    HttpRequest request;
    request.url = url;
    auto sent = send(request);
    ASSERT_FALSE(sent) << "status " << sent.value().status;
    EXPECT_TRUE(sent.error().display().starts_with("error sending request for url (" + url + "): "))
        << sent.error().display();
}

// Each case fails before any answer: the message must start with the URL prefix and add a reason
// after it.
TEST_F(HttpClientTest, FailuresBeforeAnAnswerNameTheAddress) {
    struct Case {
        const char* name;
        nlohmann::json answer;  // null: no answer configured
        bool trust_ca;
        std::string_view reason_contains;
    };
    const Case cases[] = {
        {"untrusted certificate", nullptr, false, "certificate"},
        {"garbage", {{"fault", "garbage"}}, true, ""},
        {"dropped", {{"fault", "drop"}}, true, ""},
    };
    for (const auto& c : cases) {
        service().reset();
        if (!c.answer.is_null()) service().answer("GET /api/products", c.answer);
        const std::string url = service().url("/api/products");
        HttpRequest request;
        request.url = url;
        auto sent = HttpClient(c.trust_ca ? service().ca_file().string() : "").send(request);
        ASSERT_FALSE(sent) << c.name;
        const std::string prefix = "error sending request for url (" + url + "): ";
        EXPECT_TRUE(sent.error().display().starts_with(prefix)) << c.name << ": " << sent.error().display();
        EXPECT_GT(sent.error().display().size(), prefix.size()) << c.name;
        // An empty reason_contains is found at position 0, so only the untrusted case checks a
        // specific word.
        EXPECT_NE(sent.error().display().find(c.reason_contains), std::string::npos) << sent.error().display();
    }
}

TEST(HttpClient, ConnectionRefusedNamesTheAddress) {
    // Nothing listens on the unused port, so the connection is refused. The default HttpClient is
    // used here.
    const std::string url = "https://127.0.0.1:" + std::to_string(unused_port()) + "/api/products";
    HttpRequest request;
    request.url = url;
    auto sent = HttpClient().send(request);
    ASSERT_FALSE(sent);
    EXPECT_TRUE(sent.error().display().starts_with("error sending request for url (" + url + "): "))
        << sent.error().display();
}

TEST_F(HttpClientTest, BodyCutShortIsABodyError) {
    // The head with status 200 arrives and the body is cut short. The send therefore succeeds,
    // with the status kept and body_error set.
    service().answer("GET /api/products", {{"status", 200}, {"fault", "truncate"}, {"body", "0123456789"}});
    auto sent = send(get("/api/products"));
    ASSERT_TRUE(sent) << sent.error().display();
    EXPECT_EQ(sent.value().status, 200);
    ASSERT_TRUE(sent.value().body_error);
    EXPECT_TRUE(sent.value().body_error->starts_with("error decoding response body: ")) << *sent.value().body_error;
}

// With read_body false, the status is returned and a large or truncated body causes no body_error.
TEST_F(HttpClientTest, HeadOnlyRequestIgnoresTheBody) {
    struct Case {
        const char* name;
        nlohmann::json answer;
    };
    const Case cases[] = {
        {"whole body", {{"status", 404}, {"body", std::string(100000, 'b')}}},
        {"body cut short", {{"status", 404}, {"fault", "truncate"}, {"body", "0123456789"}}},
    };
    for (const auto& c : cases) {
        service().answer("GET /api/products", c.answer);
        auto request = get("/api/products");
        request.read_body = false;
        auto sent = send(request);
        ASSERT_TRUE(sent) << c.name << ": " << sent.error().display();
        EXPECT_EQ(sent.value().status, 404) << c.name;
        EXPECT_FALSE(sent.value().body_error) << c.name;
    }
}

// A service that accepts the request and then says nothing, before the head
// or in the middle of the body: the exchange ends at its time limit with an
// error, not when the service gives up.
TEST_F(HttpClientTest, StalledServiceEndsAtTheTimeLimit) {
    struct Case {
        const char* name;
        nlohmann::json answer;
        bool head_arrives;
    };
    const Case cases[] = {
        {"no answer at all", {{"delay", 20}}, false},
        {"the body stalls after the head", {{"body", "[1]"}, {"stall_body", 20}}, true},
    };
    // The stalls last far longer than this limit. The 5-second upper bound shows each exchange
    // ended near the limit, not when the service gave up.
    constexpr auto limit = std::chrono::milliseconds(600);
    for (const auto& c : cases) {
        service().answer("GET /api/products", c.answer);
        auto request = get("/api/products");
        request.timeout = limit;
        const auto started = std::chrono::steady_clock::now();
        auto sent = send(request);
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_GE(took, limit) << c.name;
        EXPECT_LT(took, std::chrono::seconds(5)) << c.name;
        std::string error;
        // When the head arrived, the timeout shows up as body_error beside a status. Otherwise the
        // whole send fails as a sending error. Either message must say "timed out".
        if (c.head_arrives) {
            ASSERT_TRUE(sent) << c.name << ": " << sent.error().display();
            ASSERT_TRUE(sent.value().body_error) << c.name;
            error = *sent.value().body_error;
            EXPECT_TRUE(error.starts_with("error decoding response body: ")) << error;
        } else {
            ASSERT_FALSE(sent) << c.name;
            error = sent.error().display();
            EXPECT_TRUE(error.starts_with("error sending request for url (" + request.url + "): ")) << error;
        }
        EXPECT_NE(error.find("timed out"), std::string::npos) << c.name << ": " << error;
    }
}

// The answer is delayed so the six requests overlap. Each thread writes only its own slot in
// bodies, and all threads are joined before the slots are read.
TEST_F(HttpClientTest, ConcurrentRequestsEachGetTheirOwnAnswer) {
    service().answer("GET /api/products", {{"delay", 0.2}, {"json", {"slow"}}});
    constexpr std::size_t kThreads = 6;
    std::vector<std::string> bodies(kThreads);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < kThreads; ++i) {
        threads.emplace_back([this, i, &bodies] {
            auto sent = send(get("/api/products"));
            bodies[i] = sent ? sent.value().body : sent.error().display();
        });
    }
    for (auto& t : threads) t.join();
    for (const auto& body : bodies) EXPECT_EQ(body, R"(["slow"])");
    EXPECT_EQ(service().received().size(), kThreads);
}

}  // namespace
}  // namespace ribbonfall::service
