#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "service/update_check.hpp"
#include "stand_in_process.hpp"

namespace ribbonfall::service {
namespace {

using nlohmann::json;
using testing::ScopedEnv;
using testing::StandInTest;
using testing::unused_port;

struct Expected {
    bool ok;
    std::string text;
};

class UpdateCheckTest : public StandInTest {
protected:
    void answer_products(const json& spec) { service().answer("GET /api/products", spec); }
    Result<std::string> check() { return check_update(service().settings()); }
};

const std::string kUnavailable = "无法获取版本信息";

TEST_F(UpdateCheckTest, ProductListOutcomes) {
    struct Case {
        const char* name;
        int status;
        json products;
        Expected expected;
    };
    const json ribbonfall_0_1_0 = {
        {"titleEn", "Ribbonfall"}, {"currentVersion", "0.1.0"}, {"downloadUrl", "https://d.example/rf"}};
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
        ASSERT_EQ(outcome.ok(), c.expected.ok) << c.name << ": " << (outcome ? outcome.value() : outcome.error());
        EXPECT_EQ(outcome ? outcome.value() : outcome.error(), c.expected.text) << c.name;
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
        EXPECT_TRUE(outcome.error().starts_with("error decoding response body: ")) << c.name << ": " << outcome.error();
        EXPECT_NE(outcome.error().find(c.reason_contains), std::string::npos) << c.name << ": " << outcome.error();
    }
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
        EXPECT_TRUE(outcome.error().starts_with(prefix)) << c.name << ": " << outcome.error();
    }
    answer_products({{"fault", "garbage"}});
    const auto garbage = check();
    ASSERT_FALSE(garbage);
    EXPECT_TRUE(garbage.error().starts_with("error sending request for url (")) << garbage.error();
}

TEST_F(UpdateCheckTest, UsesTheEnvironmentsServiceAndCa) {
    answer_products({{"json", json::array({{{"titleEn", "Ribbonfall"}, {"currentVersion", "0.1.1"}}})}});
    ScopedEnv base("RIBBONFALL_VENDOR_BASE_URL", service().base_url() + "/");
    ScopedEnv ca("RIBBONFALL_CA_FILE", service().ca_file().string());
    const auto outcome = check_update();
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome.value(), "UPDATE_AVAILABLE|0.1.1|");
    ASSERT_EQ(service().received().size(), 1u);
    EXPECT_EQ(service().received()[0].target, "/api/products");

    // Without the extra CA bundle the stand-in's certificate is not trusted.
    ScopedEnv no_ca("RIBBONFALL_CA_FILE", std::nullopt);
    const auto untrusted = check_update();
    ASSERT_FALSE(untrusted) << untrusted.value();
    EXPECT_TRUE(
        untrusted.error().starts_with("error sending request for url (" + service().base_url() + "/api/products): "))
        << untrusted.error();
}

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
        EXPECT_EQ(update_result_payload(c.outcome), c.payload) << (c.outcome ? c.outcome.value() : c.outcome.error());
    }
}

}  // namespace
}  // namespace ribbonfall::service
