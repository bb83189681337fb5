#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "app/app_config.hpp"
#include "app/menu.hpp"
#include "app/opener.hpp"
#include "app/permissions.hpp"
#include "commands/commands.hpp"

using namespace ribbonfall;
using nlohmann::json;

namespace {

AppConfig test_config() {
    AppConfig config = build_app_config();
    config.vendor_base_url = "https://vendor.example";
    return config;
}

}  // namespace

TEST(AppConfig, IdentityAndMainWindow) {
    AppConfig config = build_app_config();
    EXPECT_EQ(config.product_name, "Ribbon Fall");
    EXPECT_EQ(config.version, "0.1.0");
    EXPECT_EQ(config.identifier, "com.lumenwick.ribbonfall");
    EXPECT_EQ(config.main_window.label, "main");
    EXPECT_EQ(config.main_window.title, "弹幕生成器 - Ribbonfall");
    EXPECT_EQ(config.main_window.width, 680);
    EXPECT_EQ(config.main_window.height, 840);
    EXPECT_FALSE(config.main_window.resizable);
    EXPECT_EQ(config.effective_origin(), "ribbonfall://localhost");

    EXPECT_EQ(about_window_spec().title, "关于 Ribbonfall");
    EXPECT_EQ(about_window_spec().path, "/about");
    EXPECT_EQ(about_window_spec().width * 1000 + about_window_spec().height, 350 * 1000 + 280);
    EXPECT_EQ(feedback_window_spec().title, "反馈意见");
    EXPECT_EQ(feedback_window_spec().path, "/feedback");
    EXPECT_EQ(feedback_window_spec().width * 1000 + feedback_window_spec().height, 500 * 1000 + 512);
}

TEST(AppConfig, MalformedVendorAddressFailsTheBuild) {
    ::setenv("RIBBONFALL_VENDOR_BASE_URL", "http://insecure.example", 1);
    EXPECT_THROW(build_app_config(), std::invalid_argument);
    ::setenv("RIBBONFALL_VENDOR_BASE_URL", "https://vendor.example/with/path", 1);
    EXPECT_THROW(build_app_config(), std::invalid_argument);
    ::setenv("RIBBONFALL_VENDOR_BASE_URL", "https://127.0.0.1:8443", 1);
    EXPECT_EQ(build_app_config().vendor_base_url, "https://127.0.0.1:8443");
    ::unsetenv("RIBBONFALL_VENDOR_BASE_URL");
}

TEST(Menu, OneSubmenuWithFourItemsAndThreeSeparators) {
    const auto& entries = app_menu_entries();
    std::vector<std::pair<std::string, std::string>> seen;
    for (const auto& e : entries) seen.emplace_back(e.id, e.text);
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{{"about", "关于 Ribbonfall"},
                                                                      {"", ""},
                                                                      {"check_update", "检查更新..."},
                                                                      {"", ""},
                                                                      {"feedback", "反馈意见"},
                                                                      {"", ""},
                                                                      {"quit", "退出"}}));
    EXPECT_STREQ(app_menu_title, "Ribbonfall");
}

TEST(Permissions, OperationsWindowsAndAddressScopes) {
    const AppConfig config = test_config();
    struct Case {
        std::string window, operation;
        json args;
        std::optional<std::string> refusal;
    };
    const Case cases[] = {
        {"main", "plugin:dialog|save", json::object(), std::nullopt},
        {"about", "plugin:event|listen", {{"event", "update-result"}}, std::nullopt},
        {"feedback", "plugin:http|fetch", {{"url", "https://vendor.example/api/products"}}, std::nullopt},
        {"feedback", "plugin:http|fetch", {{"url", "https://vendor.example/api/feedback?x=1"}}, std::nullopt},
        {"main", "plugin:opener|open_url", {{"url", "mailto:someone@example.com"}}, std::nullopt},
        {"main", "plugin:opener|open_url", {{"url", "https://www.example.com/"}}, std::nullopt},
        {"main", "plugin:dialog|open", json::object(), "plugin:dialog|open not allowed"},
        {"main", "plugin:dialog|message", json::object(), "plugin:dialog|message not allowed"},
        {"main", "plugin:fs|read_file", json::object(), "plugin:fs|read_file not allowed"},
        {"settings", "plugin:dialog|save", json::object(), "plugin:dialog|save not allowed on window `settings`"},
        {"feedback",
         "plugin:http|fetch",
         {{"url", "https://evil.example/api/products"}},
         "url not allowed on the configured scope: https://evil.example/api/products"},
        {"feedback",
         "plugin:http|fetch",
         {{"url", "http://vendor.example/api/products"}},
         "url not allowed on the configured scope: http://vendor.example/api/products"},
        {"feedback",
         "plugin:http|fetch",
         {{"url", "https://vendor.example.evil.example/x"}},
         "url not allowed on the configured scope: https://vendor.example.evil.example/x"},
        {"feedback",
         "plugin:http|fetch",
         {{"url", "https://vendor.example@evil.example/x"}},
         "url not allowed on the configured scope: https://vendor.example@evil.example/x"},
        {"main",
         "plugin:opener|open_url",
         {{"url", "file:///etc/passwd"}},
         "url not allowed on the configured scope: file:///etc/passwd"},
        {"main",
         "plugin:opener|open_url",
         {{"url", "/usr/bin/xterm"}},
         "url not allowed on the configured scope: /usr/bin/xterm"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(check_shell_operation(config, c.window, c.operation, c.args), c.refusal)
            << c.window << " " << c.operation << " " << c.args.dump();
    }
    EXPECT_TRUE(is_shell_operation("plugin:dialog|save"));
    EXPECT_FALSE(is_shell_operation("generate_danmaku"));
}

TEST(Permissions, PatternsMatchTheWholeAddress) {
    EXPECT_TRUE(matches_pattern("https://*", "https://a.example/x"));
    EXPECT_TRUE(matches_pattern("a*b*c", "aXXbYYc"));
    EXPECT_TRUE(matches_pattern("*", ""));
    EXPECT_FALSE(matches_pattern("https://*", "xhttps://a"));
    EXPECT_FALSE(matches_pattern("mailto:*", "MAILTO:x"));
    EXPECT_FALSE(matches_pattern("a*b", "aXbY"));
}

TEST(OpenUrl, AnswersNullAndPassesOnlyStringAddresses) {
    std::vector<std::string> opened;
    auto record = [&](std::string url) { opened.push_back(std::move(url)); };
    Reply ok = open_url({{"url", "file:///etc/passwd"}}, record);
    EXPECT_TRUE(ok.ok);
    EXPECT_TRUE(ok.value.is_null());
    EXPECT_EQ(opened, std::vector<std::string>{"file:///etc/passwd"});  // refused later, by the opener

    Reply missing = open_url(json::object(), record);
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.value, "invalid args `url` for command `open_url`: command open_url missing required key url");
    Reply wrong = open_url({{"url", 42}}, record);
    EXPECT_EQ(wrong.value, "invalid args `url` for command `open_url`: invalid type: integer `42`, expected a string");
    EXPECT_EQ(opened.size(), 1u);
}

TEST(Opener, RefusesOtherSchemesWithoutStartingAnything) {
    const std::pair<const char*, const char*> cases[] = {
        {"file:///etc/passwd", "refusing to open \"file:///etc/passwd\": only http, https addresses are opened"},
        {"/usr/bin/xterm", "refusing to open \"/usr/bin/xterm\": only http, https addresses are opened"},
        {"", "refusing to open \"\": only http, https addresses are opened"},
        {"-x https://a", "refusing to open \"-x https://a\": only http, https addresses are opened"},
        {"javascript:alert(1)", "refusing to open \"javascript:alert(1)\": only http, https addresses are opened"},
    };
    for (const auto& [url, text] : cases) EXPECT_EQ(open_with_system(url, {"http", "https"}), text);
    EXPECT_EQ(scheme_of("HTTPS://x"), "https");
    EXPECT_EQ(scheme_of("C:\\x"), "c");
}
