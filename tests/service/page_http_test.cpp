#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "service/page_http.hpp"
#include "stand_in_process.hpp"

namespace ribbonfall::service {
namespace {

using testing::StandInTest;
using testing::unused_port;

TEST(VendorAddress, Table) {
    struct Case {
        std::string_view base;
        std::string_view url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://vendor.x", "https://vendor.x/", true},
        {"https://vendor.x", "https://vendor.x/api/products", true},
        {"https://vendor.x", "https://vendor.x/api/feedback?lang=zh#top", true},
        {"https://vendor.x", "https://vendor.x/@evil.example/", true},  // "@" in the path only
        {"https://vendor.x/", "https://vendor.x/api/tracker", true},
        {"https://vendor.x", "https://vendor.x", false},  // nothing after the host
        {"https://vendor.x", "http://vendor.x/api/products", false},
        {"https://vendor.x", "https://vendor.x@evil/", false},
        {"https://vendor.x", "https://vendor.x:pw@evil/", false},
        {"https://vendor.x", "https://user@vendor.x/", false},
        {"https://vendor.x", "https://vendor.x.evil/", false},
        {"https://vendor.x", "https://vendor.xevil/", false},
        {"https://vendor.x", "https://vendor.x:8443/api", false},
        {"https://vendor.x", "https://evil/https://vendor.x/", false},
        {"https://vendor.x", " https://vendor.x/", false},
        {"https://vendor.x", "https://vendor.x/\r\nHost: evil", false},
        {"https://vendor.x", "ftp://vendor.x/", false},
        {"https://vendor.x", "", false},
        {"https://127.0.0.1:8443", "https://127.0.0.1:8443/api/products", true},
        {"https://127.0.0.1:8443", "https://127.0.0.1:8444/api/products", false},
        {"https://127.0.0.1:8443", "https://127.0.0.1:84430/api/products", false},
        {"https://127.0.0.1:8443", "https://127.0.0.1/api/products", false},
        {"https://127.0.0.1:8443", "https://localhost:8443/api/products", false},
        {"http://vendor.x", "http://vendor.x/api/products", false},  // only https is ever allowed
        {"", "https://vendor.x/", false},
    };
    // PrintToString quotes the URL, so the failure output shows spaces and CR/LF.
    for (const auto& c : cases) {
        EXPECT_EQ(is_vendor_address(c.url, c.base), c.allowed)
            << ::testing::PrintToString(std::string(c.url)) << " under " << c.base;
    }
}

class PageHttpTest : public StandInTest {
protected:
    Result<PageHttpResponse> fetch(std::string_view method, const std::string& url, const HttpHeaders& headers = {},
                                   std::optional<std::string> body = std::nullopt) {
        return http_fetch_for_page(service().settings(), method, url, headers, std::move(body));
    }
};

// The expected text has id before titleEn because nlohmann::json keeps object keys sorted. The
// body is compared byte for byte.
TEST_F(PageHttpTest, ProductListLookup) {
    service().answer("GET /api/products",
                     {{"json", nlohmann::json::array({{{"titleEn", "Ribbonfall"}, {"id", "rf-1"}}})}});
    auto fetched = fetch("GET", service().url("/api/products"));
    ASSERT_TRUE(fetched) << fetched.error().display();
    EXPECT_EQ(fetched.value().status, 200);
    EXPECT_EQ(fetched.value().status_text, "OK");
    EXPECT_EQ(fetched.value().body, R"([{"id":"rf-1","titleEn":"Ribbonfall"}])");
    // The header is looked up with a lower-case name.
    EXPECT_EQ(find_header(fetched.value().headers, "content-type"), "application/json");
}

TEST_F(PageHttpTest, FeedbackPostIsSentExactlyAndRefusalIsReturned) {
    nlohmann::json feedback = {{"feedbackType", "bug"},
                               {"title", "  标题 "},
                               {"content", std::string(600, 'c') + "详细内容"},
                               {"relatedProductId", 1}};
    const std::string body = feedback.dump();
    service().answer("POST /api/feedback", {{"status", 400}, {"reason", "Nope"}, {"json", {{"error", "标题太短"}}}});

    auto fetched = fetch("POST", service().url("/api/feedback"), {{"Content-Type", "application/json"}}, body);
    ASSERT_TRUE(fetched) << fetched.error().display();
    EXPECT_EQ(fetched.value().status, 400);
    // The server's reason "Nope" is not passed on. The expected status text is the standard phrase
    // for 400.
    EXPECT_EQ(fetched.value().status_text, "Bad Request");
    EXPECT_EQ(fetched.value().body, R"({"error":"标题太短"})");

    const auto received = service().received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].target, "/api/feedback");
    EXPECT_EQ(received[0].body, body);
    EXPECT_EQ(received[0].header_values("Content-Type"), std::vector<std::string>{"application/json"});
    // libcurl can add "Expect: 100-continue" to POSTs, and this checks that no such header reached
    // the service.
    EXPECT_TRUE(received[0].header_values("Expect").empty());
}

// Each URL differs from the service base in one way: host name, scheme, user info in front of the
// host, or nothing after the port. The error quotes each URL as given, and the empty log shows
// none was sent.
TEST_F(PageHttpTest, AddressesOutsideTheServiceAreRefusedUnsent) {
    const std::string port = std::to_string(service().port());
    const std::string urls[] = {
        "https://localhost:" + port + "/api/feedback",  // same server, other host name
        "http://127.0.0.1:" + port + "/api/feedback",
        "https://127.0.0.1:" + port + "@localhost:" + port + "/api/feedback",
        "https://127.0.0.1:" + port,
    };
    for (const auto& url : urls) {
        auto fetched = fetch("POST", url, {{"Content-Type", "application/json"}}, "{}");
        ASSERT_FALSE(fetched) << url;
        EXPECT_EQ(fetched.error().display(), "url not allowed on the configured scope: " + url);
    }
    EXPECT_TRUE(service().received().empty());
}

// The first half checks that a 307 to a relative location on the same service is followed with the
// method and body kept. The second half checks that a 302 to the same server under another host
// name stops with the redirect error.
TEST_F(PageHttpTest, RedirectsAreFollowedOnlyWithinTheService) {
    service().answer("POST /api/feedback", {{"status", 307}, {"headers", {{"Location", "/api/feedback/v2"}}}});
    service().answer("POST /api/feedback/v2", {{"json", {{"ok", true}}}});
    auto moved = fetch("POST", service().url("/api/feedback"), {{"Content-Type", "application/json"}}, "{\"a\":1}");
    ASSERT_TRUE(moved) << moved.error().display();
    EXPECT_EQ(moved.value().status, 200);
    auto received = service().received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].target, "/api/feedback/v2");
    EXPECT_EQ(received[1].body, "{\"a\":1}");

    // This clears routes and log, so the count of 1 below covers only the refused redirect's first
    // request.
    service().reset();
    const std::string elsewhere = "https://localhost:" + std::to_string(service().port()) + "/api/products";
    service().answer("GET /api/products", {{"status", 302}, {"headers", {{"Location", elsewhere}}}});
    auto escaped = fetch("GET", service().url("/api/products"));
    ASSERT_FALSE(escaped);
    EXPECT_EQ(escaped.error().display(), "redirect not allowed on the configured scope: " + elsewhere);
    EXPECT_EQ(service().received().size(), 1u);
}

// A body cut short is a decoding error. A refused connection is a sending error that names the
// full URL.
TEST_F(PageHttpTest, FailuresAreErrors) {
    service().answer("GET /api/products", {{"fault", "truncate"}, {"body", "0123456789"}});
    auto cut = fetch("GET", service().url("/api/products"));
    ASSERT_FALSE(cut);
    EXPECT_TRUE(cut.error().display().starts_with("error decoding response body: ")) << cut.error().display();

    const std::string base = "https://127.0.0.1:" + std::to_string(unused_port());
    // The base points at a port nobody listens on and the CA file is empty; the expected failure
    // is the refused connection.
    auto refused = http_fetch_for_page(VendorSettings{base, ""}, "GET", base + "/api/products", {}, std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().display().starts_with("error sending request for url (" + base + "/api/products): "))
        << refused.error().display();
}

// Both Content-Length and chunked framing are tried; pad puts the answer 2 MiB over
// max_body_bytes. The error names the URL and the limit.
TEST_F(PageHttpTest, AnswerAboveTheSizeLimitIsRefused) {
    for (const bool chunked : {false, true}) {
        service().answer(
            "GET /api/products",
            {{"json", nlohmann::json::array()}, {"pad", max_body_bytes + 2 * 1024 * 1024}, {"chunked", chunked}});
        const std::string url = service().url("/api/products");
        auto fetched = fetch("GET", url);
        ASSERT_FALSE(fetched) << "chunked " << chunked << ": read " << fetched.value().body.size() << " bytes";
        EXPECT_EQ(fetched.error().display(), "error decoding response body: the answer from " + url +
                                                 " exceeds the limit of " + std::to_string(max_body_bytes) + " bytes");
    }
}

}  // namespace
}  // namespace ribbonfall::service
