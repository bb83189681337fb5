/*
 * Checks how feedback_body turns a feedback form into exact JSON bytes and how send_feedback looks
 * up a product id before posting the form. The first test fixes the member order, and which
 * optional members appear for each kind of id and address. The second test scripts the service's
 * answers to the product list and to the feedback post. It then checks that the GET for the list
 * always comes before the POST, and that the service's 400 comes back as a response rather than as
 * an error. Only an unusable list answer sets product_lookup_error.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "service/feedback.hpp"
#include "stand_in_process.hpp"

namespace ribbonfall::service {
namespace {

using testing::StandInTest;

// The title's outer blanks, the non-ASCII text, the line break and the quotes are all kept. The
// expected bodies show they are only escaped as JSON requires. The empty contactEmail is left out
// of every body.
const nlohmann::json form = {
    {"feedbackType", "bug"}, {"title", "  标题 "}, {"content", "line\n\"quoted\" ✓"}, {"contactEmail", ""}};

TEST(FeedbackBody, MembersInTheirOrderAndTheIdOnlyWhenSet) {
    const std::string start = R"({"feedbackType":"bug","title":"  标题 ","content":"line\n\"quoted\" ✓")";
    // Each pair is an id and the exact body it must produce. A null id, 0 and "" all leave
    // relatedProductId out, while 7 and "p-1" keep their JSON type.
    const std::pair<nlohmann::json, std::string> cases[] = {
        {nullptr, start + "}"},
        {7, start + R"(,"relatedProductId":7})"},
        {"p-1", start + R"(,"relatedProductId":"p-1"})"},
        {0, start + "}"},
        {"", start + "}"},
    };
    for (const auto& [id, body] : cases) EXPECT_EQ(feedback_body(form, id), body) << id;
    nlohmann::json with_address = form;
    with_address["contactEmail"] = "a@b.c";
    // With a non-empty address, contactEmail follows relatedProductId, after the form's first
    // three members.
    EXPECT_EQ(feedback_body(with_address, 12), start + R"(,"relatedProductId":12,"contactEmail":"a@b.c"})");
}

class FeedbackTest : public StandInTest {};

// The product list is read here alone; whatever it holds, the feedback goes.
TEST_F(FeedbackTest, TheProductIdIsLookedUpAndAFailedLookupIsNotedNotFatal) {
    struct Case {
        const char* name;
        nlohmann::json products;  // how the stand-in answers the list
        nlohmann::json id;        // sent as relatedProductId (null: left out)
        bool noted;
    };
    // Of two "Ribbonfall" entries, the first (id 2) wins, and the title match is case-sensitive.
    // Entries that are not objects are skipped, and a 503 that still carries a list is used. Only
    // a body that is not JSON, or an object where a list belongs, is noted.
    const Case cases[] = {
        {"first match",
         {{"json",
           {{{"titleEn", "Other"}, {"id", 1}},
            {{"titleEn", "Ribbonfall"}, {"id", 2}},
            {{"titleEn", "Ribbonfall"}, {"id", 3}}}}},
         2,
         false},
        {"string id", {{"json", {{{"titleEn", "Ribbonfall"}, {"id", "abc"}}}}}, "abc", false},
        {"no match", {{"json", {{{"titleEn", "ribbonfall"}, {"id", 1}}}}}, nullptr, false},
        {"odd entries", {{"json", {nullptr, 3, {{"titleEn", "Ribbonfall"}, {"id", 9}}}}}, 9, false},
        {"error status, usable list", {{"status", 503}, {"json", {{{"titleEn", "Ribbonfall"}, {"id", 4}}}}}, 4, false},
        {"not JSON", {{"status", 500}, {"body", "oops"}}, nullptr, true},
        {"not a list", {{"json", {{"products", nlohmann::json::array()}}}}, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears recorded requests so each case sees exactly its own two.
        service().reset();
        service().answer("GET /api/products", c.products);
        // A rejection by the service is still a successful send: its status and body come back
        // unchanged.
        service().answer("POST /api/feedback", {{"status", 400}, {"json", {{"error", "标题太短"}}}});
        auto sent = send_feedback(service().settings(), form);
        ASSERT_TRUE(sent) << sent.error().display();
        EXPECT_EQ(sent.value().response.status, 400);
        EXPECT_EQ(sent.value().response.body, R"({"error":"标题太短"})");
        EXPECT_EQ(sent.value().product_lookup_error.has_value(), c.noted);
        const auto received = service().received();
        ASSERT_EQ(received.size(), 2u);
        EXPECT_EQ(received[0].target, "/api/products");
        EXPECT_EQ(received[1].method, "POST");
        EXPECT_EQ(received[1].target, "/api/feedback");
        EXPECT_EQ(received[1].header_values("Content-Type"), std::vector<std::string>{"application/json"});
        // The expected body comes from feedback_body with the case id, so a null id means
        // relatedProductId is omitted.
        EXPECT_EQ(received[1].body, feedback_body(form, c.id));
    }
}

}  // namespace
}  // namespace ribbonfall::service
