// The form kept between runs: what save_form keeps, and what load_form makes
// of whatever the settings hold.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/form_store.hpp"
#include "commands/command_registry.hpp"

using namespace ribbonfall;
using namespace ribbonfall::app;
using nlohmann::json;

namespace {

// A form whose text is `size` bytes long.
json form_of_size(std::size_t size) {
    // The dump is the 6-byte prefix, the x's and the closing 2 bytes, so size 10 gives {"t":"xx"};
    // size must be at least 8.
    const std::string prefix = R"({"t":")";
    return {{"t", std::string(size - prefix.size() - 2, 'x')}};
}

}  // namespace

TEST(KeptForm, AnObjectIsKeptAndReadBackAsItWas) {
    const json form = {{"version", 1},
                       {"texts", {"前方高能\n\n哈哈", "", "名场面"}},
                       {"config", {{"total_danmaku", 300}, {"colorful_ratio", 0.25}}},
                       {"layout", {{"mode", nullptr}}}};
    const auto kept = form_to_keep({{"form", form}});
    ASSERT_TRUE(kept.ok()) << kept.error().display();
    ASSERT_TRUE(kept.value().has_value());
    // Non-ASCII text, empty strings and nulls come back unchanged, with unreadable false.
    EXPECT_EQ(kept_form_answer(kept.value(), false), (json{{"form", form}, {"unreadable", false}}));
}

TEST(KeptForm, NullForgetsAndOtherShapesAreRefused) {
    const auto forgotten = form_to_keep({{"form", nullptr}});
    ASSERT_TRUE(forgotten.ok());
    EXPECT_FALSE(forgotten.value().has_value());

    // A missing form, a string holding "{}", a number or an array is refused, and each error names
    // the field "form".
    for (const json& args : {json::object(), json::array(), json(nullptr), json{{"form", "{}"}}, json{{"form", 1}},
                             json{{"form", json::array({1})}}, json{{"other", json::object()}}}) {
        const auto kept = form_to_keep(args);
        ASSERT_FALSE(kept.ok()) << args.dump();
        EXPECT_EQ(commands::error_detail(kept.error()).value("field", ""), "form") << args.dump();
    }
}

TEST(KeptForm, AFormOverTheCapIsRefusedAsTooLarge) {
    const json at_cap = form_of_size(kept_form_cap);
    // Checks that the form is exactly at the cap, so the test really sits on the limit; one byte
    // more is refused with cause "too_large".
    ASSERT_EQ(at_cap.dump().size(), kept_form_cap);
    const auto kept = form_to_keep({{"form", at_cap}});
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ(kept.value()->size(), kept_form_cap);

    const auto over = form_to_keep({{"form", form_of_size(kept_form_cap + 1)}});
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(commands::error_detail(over.error()).value("cause", ""), "too_large");
}

TEST(KeptForm, LoadingAnswersTheFormOrSaysItIsUnreadable) {
    struct Case {
        const char* what;
        std::optional<std::string> kept;
        bool other_versions;
        json form;  // null: none
        bool unreadable;
    };
    // One byte over the cap, used as stored text.
    const std::string too_long = form_of_size(kept_form_cap + 1).dump();
    // Another version's form alone reads as unreadable; this version's form is answered even when
    // another's is present. Empty, cut-short, non-object, null, non-UTF-8, out-of-range and
    // overlong texts all give no form and unreadable true.
    const Case cases[] = {
        {"nothing kept", std::nullopt, false, nullptr, false},
        {"only another version's", std::nullopt, true, nullptr, true},
        {"this version's beside another's", R"({"version":1})", true, {{"version", 1}}, false},
        {"an empty text", "", false, nullptr, true},
        {"cut short", R"({"version":1,"texts":["a")", false, nullptr, true},
        {"not an object", "[1,2,3]", false, nullptr, true},
        {"a bare text", R"("form")", false, nullptr, true},
        {"null", "null", false, nullptr, true},
        {"not UTF-8", "{\"t\":\"\xff\"}", false, nullptr, true},
        {"a number out of range", R"({"n":1e400})", false, nullptr, true},
        {"longer than the cap", too_long, false, nullptr, true},
    };
    for (const Case& c : cases) {
        const json answer = kept_form_answer(c.kept, c.other_versions);
        EXPECT_EQ(answer, (json{{"form", c.form}, {"unreadable", c.unreadable}})) << c.what;
    }
}
