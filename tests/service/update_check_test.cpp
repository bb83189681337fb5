#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "service/http_client.hpp"
#include "service/update_check.hpp"
#include "stand_in_process.hpp"
#include "text/unicode_text.hpp"

namespace ribbonfall::service {
namespace {

using nlohmann::json;
using testing::PlainHttpServer;
using testing::ScopedEnv;
using testing::StandInTest;
using testing::unused_port;

// text is the value when ok is true and the error's display otherwise, so one string check covers
// both.
struct Expected {
    bool ok;
    std::string text;
};

class UpdateCheckTest : public StandInTest {
protected:
    void answer_products(const json& spec) { service().answer("GET /api/products", spec); }
    Result<std::string> check() { return check_update(service().settings()); }
};

// The error the cases expect when the list has no usable entry for the product.
const std::string kUnavailable = "无法获取版本信息";

// The cases imply the running version compares as 0.1.0. 0.1.0 and 0.0.9 are up to date, while
// 0.1.2, 0.2.0 and 1.0.0-beta are newer.
TEST_F(UpdateCheckTest, ProductListOutcomes) {
    struct Case {
        const char* name;
        int status;
        json products;
        Expected expected;
    };
    // Shared by the up-to-date case and the 404 case.
    const json ribbonfall_0_1_0 = {
        {"titleEn", "Ribbonfall"}, {"currentVersion", "0.1.0"}, {"downloadUrl", "https://d.example/rf"}};
    // Only an entry whose titleEn equals "Ribbonfall" exactly counts. Other titles, other case, a
    // trailing blank, a missing key and non-object entries are all skipped. The first match
    // decides, so a match without a string currentVersion fails even if a later match is valid. A
    // downloadUrl that is not a string leaves the third field empty. The HTTP status is not
    // checked: array bodies under 500 and 404 are still used.
    const Case cases[] = {
        {"up to date", 200, json::array({ribbonfall_0_1_0}), {true, "UP_TO_DATE"}},
        {"published older",
         200,
         json::array({{{"titleEn", "Ribbonfall"}, {"currentVersion", "0.0.9"}}}),
         {true, "UP_TO_DATE"}},
        {"newer with download address",
         200,
         json::array({{{"titleEn", "Ribbonfall"},
                       {"currentVersion", "0.2.0"},
                       {"downloadUrl", "https://d.example/rf-0.2.0.dmg"},
                       {"id", 7}}}),
         {true, "UPDATE_AVAILABLE|0.2.0|https://d.example/rf-0.2.0.dmg"}},
        {"newer without download address",
         200,
         json::array({{{"titleEn", "Ribbonfall"}, {"currentVersion", "0.2.0"}}}),
         {true, "UPDATE_AVAILABLE|0.2.0|"}},
        {"download address not a string",
         200,
         json::array({{{"titleEn", "Ribbonfall"}, {"currentVersion", "1.0.0-beta"}, {"downloadUrl", 5}}}),
         {true, "UPDATE_AVAILABLE|1.0.0-beta|"}},
        {"match at the end of a longer list",
         200,
         json::array({{{"titleEn", "Other"}, {"currentVersion", "9.9.9"}, {"downloadUrl", "x"}},
                      42,
                      "Ribbonfall",
                      nullptr,
                      json::array({"Ribbonfall"}),
                      {{"titleEn", 5}, {"currentVersion", "8.0"}},
                      {{"currentVersion", "7.0"}},
                      {{"titleEn", "Ribbonfall"}, {"currentVersion", "0.1.2"}, {"downloadUrl", "d"}}}),
         {true, "UPDATE_AVAILABLE|0.1.2|d"}},
        {"first match lacks currentVersion",
         200,
         json::array({{{"titleEn", "Ribbonfall"}, {"downloadUrl", "x"}},
                      {{"titleEn", "Ribbonfall"}, {"currentVersion", "0.2.0"}}}),
         {false, kUnavailable}},
        {"first match has a numeric currentVersion",
         200,
         json::array({{{"titleEn", "Ribbonfall"}, {"currentVersion", 2}},
                      {{"titleEn", "Ribbonfall"}, {"currentVersion", "0.2.0"}}}),
         {false, kUnavailable}},
        {"titles differing in case or blanks",
         200,
         json::array({{{"titleEn", "ribbonfall"}, {"currentVersion", "0.2.0"}},
                      {{"titleEn", "RIBBONFALL"}, {"currentVersion", "0.2.0"}},
                      {{"titleEn", "Ribbonfall "}, {"currentVersion", "0.2.0"}},
                      {{"title", "Ribbonfall"}, {"currentVersion", "0.2.0"}}}),
         {false, kUnavailable}},
        {"empty list", 200, json::array(), {false, kUnavailable}},
        {"status 500 with an array body",
         500,
         json::array({{{"titleEn", "Ribbonfall"}, {"currentVersion", "0.3.0"}}}),
         {true, "UPDATE_AVAILABLE|0.3.0|"}},
        {"status 404 with an array body", 404, json::array({ribbonfall_0_1_0}), {true, "UP_TO_DATE"}},
    };
    for (const auto& c : cases) {
        answer_products({{"status", c.status}, {"json", c.products}});
        const auto outcome = check();
        // ASSERT stops on the wrong kind of outcome, so the next line always compares the right
        // text.
        ASSERT_EQ(outcome.ok(), c.expected.ok)
            << c.name << ": " << (outcome ? outcome.value() : outcome.error().display());
        EXPECT_EQ(outcome ? outcome.value() : outcome.error().display(), c.expected.text) << c.name;
    }
}

TEST_F(UpdateCheckTest, SendsOnePlainGet) {
    ASSERT_TRUE(check());
    const auto received = service().received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "GET");
    EXPECT_EQ(received[0].target, "/api/products");
    EXPECT_EQ(received[0].body, "");
    EXPECT_TRUE(received[0].header_values("Content-Type").empty());
    EXPECT_TRUE(received[0].header_values("Authorization").empty());
}

// Every failure shares the decoding prefix. Reasons come from the JSON parser or from the array
// check. The truncated case has an empty reason, and find("") returns 0, so it only checks the
// prefix.
TEST_F(UpdateCheckTest, UndecodableBodies) {
    struct Case {
        const char* name;
        json answer;
        std::string_view reason_contains;
    };
    const Case cases[] = {
        {"html error page", {{"status", 502}, {"body", "<html>Bad Gateway</html>"}}, "parse error"},
        {"empty body", {{"status", 200}, {"body", ""}}, "parse error"},
        {"json object",
         {{"status", 200}, {"json", {{"titleEn", "Ribbonfall"}}}},
         "expected a JSON array, found object"},
        {"json string", {{"status", 200}, {"json", "Ribbonfall"}}, "expected a JSON array, found string"},
        {"invalid utf-8 in a string", {{"status", 200}, {"body_hex", "5b22ff225d"}}, "parse error"},
        {"body cut short", {{"status", 200}, {"fault", "truncate"}, {"json", json::array({1, 2, 3})}}, ""},
    };
    for (const auto& c : cases) {
        answer_products(c.answer);
        const auto outcome = check();
        ASSERT_FALSE(outcome) << c.name << ": " << outcome.value();
        EXPECT_TRUE(outcome.error().display().starts_with("error decoding response body: "))
            << c.name << ": " << outcome.error().display();
        EXPECT_NE(outcome.error().display().find(c.reason_contains), std::string::npos)
            << c.name << ": " << outcome.error().display();
    }
}

// The outcome travels to the page as JSON text, so it must be UTF-8 whatever
// bytes the service sent.
TEST_F(UpdateCheckTest, AnswersThatAreNotUtf8GiveUtf8Outcomes) {
    // Each body holds a byte that is not valid UTF-8. The error display must still be valid UTF-8
    // and contain EF BF BD, which is U+FFFD in UTF-8, so the byte is replaced rather than passed
    // through.
    struct Case {
        const char* name;
        json answer;
    };
    const Case cases[] = {
        {"error page starting with bytes that are not UTF-8",
         {{"status", 500}, {"body_hex", "fffe20696e7465726e616c206572726f72"}}},
        {"string holding a byte that is not UTF-8", {{"status", 200}, {"body_hex", "5b22ff225d"}}},
        {"version holding a byte that is not UTF-8",
         {{"status", 200},
          {"body_hex",
           "5b7b227469746c65456e223a2252696262"
           "6f6e66616c6c222c2263757272656e7456657273696f6e223a2231ff227d5d"}}},
    };
    for (const auto& c : cases) {
        answer_products(c.answer);
        const auto outcome = check();
        ASSERT_FALSE(outcome) << c.name << ": " << outcome.value();
        EXPECT_TRUE(text::is_valid_utf8(outcome.error().display())) << c.name << ": " << outcome.error().display();
        EXPECT_NE(outcome.error().display().find("\xEF\xBF\xBD"), std::string::npos)
            << c.name << ": " << outcome.error().display();
        // The payload is the display text behind "ERROR|". By default nlohmann::json's dump throws
        // on invalid UTF-8, so the NO_THROW check confirms the payload can be serialized.
        const auto payload = update_result_payload(outcome);
        ASSERT_TRUE(payload) << c.name;
        EXPECT_TRUE(payload->starts_with("ERROR|error decoding response body: ")) << c.name << ": " << *payload;
        EXPECT_TRUE(text::is_valid_utf8(*payload)) << c.name;
        EXPECT_NO_THROW(json(*payload).dump()) << c.name;  // the strict dump that used to end the program
    }
}

// pad adds bytes on top of the list's own size bytes. So pad = max_body_bytes + 1 - size gives
// exactly one byte over with chunked framing, where the size is only known while reading. The last
// check uses max_body_bytes - size, exactly at the limit, and that is accepted.
TEST_F(UpdateCheckTest, AnswerAboveTheSizeLimitIsRefused) {
    const json products = json::array({{{"titleEn", "Ribbonfall"}, {"currentVersion", "0.2.0"}}});
    const std::size_t size = products.dump().size();
    struct Case {
        const char* name;
        std::size_t pad;
        bool chunked;
    };
    const Case cases[] = {
        {"a few megabytes over", max_body_bytes + 3 * 1024 * 1024, false},
        {"a few megabytes over, size unknown in advance", max_body_bytes + 3 * 1024 * 1024, true},
        {"one byte over, size unknown in advance", max_body_bytes + 1 - size, true},
    };
    for (const auto& c : cases) {
        answer_products({{"json", products}, {"pad", c.pad}, {"chunked", c.chunked}});
        const auto outcome = check();
        ASSERT_FALSE(outcome) << c.name << ": " << outcome.value();
        EXPECT_EQ(outcome.error().display(), "error decoding response body: the answer from " +
                                                 service().url(products_path) + " exceeds the limit of " +
                                                 std::to_string(max_body_bytes) + " bytes")
            << c.name;
    }
    // Exactly max_body_bytes in total, which must still be accepted.
    answer_products({{"json", products}, {"pad", max_body_bytes - size}, {"chunked", true}});
    const auto at_limit = check();
    ASSERT_TRUE(at_limit) << at_limit.error().display();
    EXPECT_EQ(at_limit.value(), "UPDATE_AVAILABLE|0.2.0|");
}

TEST_F(UpdateCheckTest, RedirectToPlainHttpIsNotFollowed) {
    const std::string products = R"([{"titleEn":"Ribbonfall","currentVersion":"9.0.0"}])";
    PlainHttpServer plain("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                          std::to_string(products.size()) + "\r\nConnection: close\r\n\r\n" + products);
    answer_products({{"status", 302}, {"headers", {{"Location", plain.url("/api/products")}}}});
    const auto outcome = check();
    ASSERT_FALSE(outcome) << outcome.value();
    EXPECT_TRUE(
        outcome.error().display().starts_with("error sending request for url (" + service().url(products_path) + "): "))
        << outcome.error().display();
    EXPECT_EQ(plain.answered(), 0);
}

TEST_F(UpdateCheckTest, ExchangeFailuresNameTheProductListAddress) {
    struct Case {
        const char* name;
        VendorSettings settings;
    };
    const std::string refused_base = "https://127.0.0.1:" + std::to_string(unused_port());
    const Case cases[] = {
        {"connection refused", {refused_base, service().ca_file().string()}},
        {"untrusted certificate", {service().base_url(), ""}},
    };
    for (const auto& c : cases) {
        const auto outcome = check_update(c.settings);
        ASSERT_FALSE(outcome) << c.name << ": " << outcome.value();
        const std::string prefix = "error sending request for url (" + c.settings.base_url + "/api/products): ";
        EXPECT_TRUE(outcome.error().display().starts_with(prefix)) << c.name << ": " << outcome.error().display();
    }
    // A malformed response from a listening server is also a sending error, not a decoding error.
    answer_products({{"fault", "garbage"}});
    const auto garbage = check();
    ASSERT_FALSE(garbage);
    EXPECT_TRUE(garbage.error().display().starts_with("error sending request for url (")) << garbage.error().display();
}

TEST_F(UpdateCheckTest, OnlyTheGivenSettingsCount) {
    // The environment was read once at start-up; a later change has no effect.
    const std::string refused_base = "https://127.0.0.1:" + std::to_string(unused_port());
    ScopedEnv base("RIBBONFALL_VENDOR_BASE_URL", refused_base);
    ScopedEnv ca("RIBBONFALL_CA_FILE", std::nullopt);
    answer_products({{"json", json::array({{{"titleEn", "Ribbonfall"}, {"currentVersion", "0.1.1"}}})}});
    const auto outcome = check();
    ASSERT_TRUE(outcome) << outcome.error().display();
    EXPECT_EQ(outcome.value(), "UPDATE_AVAILABLE|0.1.1|");
    ASSERT_EQ(service().received().size(), 1u);
    EXPECT_EQ(service().received()[0].target, "/api/products");
}

// A success is published only if it is exactly "UP_TO_DATE" or starts with "UPDATE_AVAILABLE|".
// Any failure is published as "ERROR|" plus its display. A trailing blank, an unknown word and an
// empty string give nullopt.
TEST(UpdateResultPayload, OnlyKnownOutcomesArePublished) {
    struct Case {
        Result<std::string> outcome;
        std::optional<std::string> payload;
    };
    const Case cases[] = {
        {Result<std::string>::success("UP_TO_DATE"), "UP_TO_DATE"},
        {Result<std::string>::success("UPDATE_AVAILABLE|0.2.0|https://d/x"), "UPDATE_AVAILABLE|0.2.0|https://d/x"},
        {Result<std::string>::success("UPDATE_AVAILABLE|0.2.0|"), "UPDATE_AVAILABLE|0.2.0|"},
        {Result<std::string>::failure("无法获取版本信息"), "ERROR|无法获取版本信息"},
        {Result<std::string>::failure("error sending request for url (https://v/api/products): boom"),
         "ERROR|error sending request for url (https://v/api/products): boom"},
        {Result<std::string>::success("UP_TO_DATE "), std::nullopt},
        {Result<std::string>::success("SOMETHING_ELSE"), std::nullopt},
        {Result<std::string>::success(""), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(update_result_payload(c.outcome), c.payload)
            << (c.outcome ? c.outcome.value() : c.outcome.error().display());
    }
}

}  // namespace
}  // namespace ribbonfall::service
