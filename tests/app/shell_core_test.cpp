// What the shell decides without a window: its configuration, the menu's
// actions, the page's permissions and the system opener.
#include <gtest/gtest.h>

#include <future>
#include <set>
#include <stdexcept>
#include <thread>
#include <tuple>

#include "app/answer_store.hpp"
#include "app/app_config.hpp"
#include "app/long_runs.hpp"
#include "app/menu.hpp"
#include "app/opener.hpp"
#include "app/permissions.hpp"
#include "commands/commands.hpp"
#include "ribbonfall/version.hpp"
#include "support/scoped_env.hpp"
#include "support/status_text.hpp"

using namespace ribbonfall;
using namespace ribbonfall::app;
using namespace ribbonfall::commands;
using nlohmann::json;
using ribbonfall::testing::ScopedEnv;

namespace {

// build_app_config reads the vendor service's base address from this environment variable. The
// tests set it through ScopedEnv guards held for the span that needs the value.
constexpr const char* vendor_variable = "RIBBONFALL_VENDOR_BASE_URL";

AppConfig test_config() {
    ScopedEnv vendor(vendor_variable, "https://vendor.example");
    return build_app_config().value();
}

// Returns the program's four windows: the configured main window plus the about, feedback and
// preview windows, each built by its own spec function.
std::vector<WindowSpec> program_windows() {
    return {test_config().main_window, about_window_spec(), feedback_window_spec(), preview_window_spec()};
}

}  // namespace

// effective_origin points at page_scheme by default and switches to dev_server_url once that field
// is set. A test can therefore assign the field on a copy without touching the environment.
TEST(AppConfig, ReportsTheBuildsVersionAndServesThePageFromItsOwnScheme) {
    AppConfig config = test_config();
    EXPECT_EQ(config.version, app_version);
    EXPECT_EQ(scheme_of(config.effective_origin()), page_scheme);
    config.dev_server_url = "http://localhost:1420";
    EXPECT_EQ(config.effective_origin(), "http://localhost:1420") << "a development build loads the dev server";
}

// Labels, paths and titles must each be unique across all windows, every path must start with a
// slash, and every size must be positive. Then every granted operation must pass
// check_shell_operation in every window.
TEST(AppConfig, EveryWindowIsDistinctAndMayCallTheGrantedOperations) {
    const AppConfig config = test_config();
    std::set<std::string> labels, paths, titles;
    for (const WindowSpec& window : program_windows()) {
        EXPECT_TRUE(labels.insert(window.label).second) << "label used twice: " << window.label;
        EXPECT_TRUE(paths.insert(window.path).second) << "path used twice: " << window.path;
        EXPECT_TRUE(titles.insert(window.title).second) << "title used twice: " << window.title;
        EXPECT_TRUE(window.path.starts_with('/')) << window.path;
        EXPECT_GT(window.width, 0) << window.label;
        EXPECT_GT(window.height, 0) << window.label;
        for (const auto& operation : config.grant.operations) {
            // The fetch operation gets a vendor address so it falls inside the fetch scope. The
            // other operations get a general web address, which fits the opener's scope and is
            // ignored by operations that take no address.
            const json args = {{"url", operation == "plugin:http|fetch" ? "https://vendor.example/api/products"
                                                                        : "https://www.example.com/"}};
            EXPECT_EQ(failure_text(check_shell_operation(config, window.label, operation, args)), std::nullopt)
                << window.label << " " << operation;
        }
    }
}

// build_app_config accepts only https origins made of a host and an optional port, and it strips a
// trailing slash. It refuses a path, query, fragment, user part, whitespace, empty host, empty
// port, or a port of 0 or above 65535. It also refuses a host label that is empty or starts or
// ends with a hyphen, and a trailing dot.
TEST(AppConfig, RefusesMalformedVendorAddresses) {
    struct Case {
        std::optional<std::string> environment;
        std::optional<std::string> base_url;  // nullopt: the configuration is refused
    };
    const Case cases[] = {
        {"https://127.0.0.1:8443", "https://127.0.0.1:8443"},
        {"https://vendor.example", "https://vendor.example"},
        {"https://vendor.example/", "https://vendor.example"},
        {"https://a-b.example:1", "https://a-b.example:1"},
        {"https://vendor.example:65535", "https://vendor.example:65535"},
        {"http://insecure.example", std::nullopt},
        {"ftp://vendor.example", std::nullopt},
        {"https://vendor.example/with/path", std::nullopt},
        {"https://vendor.example?x=1", std::nullopt},
        {"https://vendor.example#top", std::nullopt},
        {"https://user@vendor.example", std::nullopt},
        {"https://vendor example", std::nullopt},
        {"https://", std::nullopt},
        {"https://:8443", std::nullopt},
        {"https://vendor.example:", std::nullopt},
        {"https://vendor.example:0", std::nullopt},
        {"https://vendor.example:65536", std::nullopt},
        {"https://vendor.example:99999", std::nullopt},
        {"https://vendor.example:123456", std::nullopt},
        {"https://.", std::nullopt},
        {"https://vendor..example", std::nullopt},
        {"https://-vendor.example", std::nullopt},
        {"https://vendor-.example", std::nullopt},
        {"https://vendor.example.", std::nullopt},
        {" https://vendor.example", std::nullopt},
        {"https://vendor.example\n", std::nullopt},
    };
    // Every case here gives an environment value, so dereferencing c.environment in the failure
    // messages is always valid.
    for (const auto& c : cases) {
        ScopedEnv vendor(vendor_variable, c.environment);
        if (c.base_url) {
            const auto config = build_app_config();
            // ASSERT stops on an unexpected refusal before value() is read from a failed result.
            ASSERT_TRUE(config) << *c.environment << ": " << config.error().display();
            EXPECT_EQ(config.value().vendor_base_url, *c.base_url) << *c.environment;
        } else {
            const auto config = build_app_config();
            ASSERT_FALSE(config) << *c.environment;
            // Every address refusal shares this prefix, so callers can recognise it regardless of
            // which part of the address was wrong.
            EXPECT_TRUE(config.error().display().starts_with(
                "Invalid configuration: The vendor service is not a valid address: "))
                << config.error().display();
        }
    }
    // With the variable unset, the configuration falls back to the address compiled into the
    // program, and that address must itself pass the same checks.
    ScopedEnv unset(vendor_variable, std::nullopt);
    EXPECT_TRUE(build_app_config()) << "the address the program was built with";
}

// The address is given with a trailing slash, which is removed when the configuration is built.
// That is why url() below joins the base and the path with a single slash, for example base plus
// /api/products.
TEST(AppConfig, VendorServiceAndCaFileAreReadOnceAtStartUp) {
    AppConfig config;
    {
        ScopedEnv vendor(vendor_variable, "https://127.0.0.1:8443/");
        ScopedEnv ca("RIBBONFALL_CA_FILE", "/tmp/stand-in/ca.pem");
        config = build_app_config().value();
    }
    // Every call to the service takes these settings from the configuration, so a later change moves nothing.
    ScopedEnv vendor(vendor_variable, "https://elsewhere.example");
    ScopedEnv ca("RIBBONFALL_CA_FILE", std::nullopt);
    // vendor_settings is read after one variable has changed and the other has been unset. It
    // still returns the values captured inside the block above.
    const auto settings = config.vendor_settings();
    EXPECT_EQ(settings.base_url, "https://127.0.0.1:8443");
    EXPECT_EQ(settings.ca_file, "/tmp/stand-in/ca.pem");
    EXPECT_EQ(settings.url("/api/products"), "https://127.0.0.1:8443/api/products");
}

// app_menu_entries is a flat list in which an entry with an empty id is a separator. The list may
// neither start nor end with a separator, nor hold two in a row. Every other entry needs unique
// text and an action from menu_action.
TEST(Menu, EveryItemDoesSomethingAndSeparatorsOnlySeparate) {
    const AppConfig config = test_config();
    const auto& entries = app_menu_entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_FALSE(entries.front().id.empty()) << "the menu starts with a separator";
    EXPECT_FALSE(entries.back().id.empty()) << "the menu ends with a separator";

    std::set<std::string> texts, windows;
    bool checks_update = false, quits = false;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const MenuEntry& entry = entries[i];
        if (entry.id.empty()) {
            EXPECT_FALSE(entries[i - 1].id.empty()) << "two separators in a row at " << i;
            continue;
        }
        EXPECT_TRUE(texts.insert(entry.text).second) << "shown twice: " << entry.text;
        // menu_action maps an id to a variant of actions. OpenWindow carries the spec of the
        // window to open, while CheckForUpdate and QuitApplication are told apart only by their
        // type.
        const auto action = menu_action(entry.id);
        ASSERT_TRUE(action.has_value()) << "the item " << entry.id << " does nothing";
        if (const auto* open = std::get_if<OpenWindow>(&*action)) {
            EXPECT_TRUE(windows.insert(open->window.label).second) << "two items open " << open->window.label;
            // The page in a window the menu opens may talk to the shell.
            EXPECT_TRUE(check_shell_operation(config, open->window.label, "plugin:event|listen", json::object()))
                << entry.id;
        }
        checks_update = checks_update || std::holds_alternative<CheckForUpdate>(*action);
        quits = quits || std::holds_alternative<QuitApplication>(*action);
    }
    // Exactly the about and feedback windows can be opened from the menu. The main and preview
    // windows are not opened by any menu item.
    EXPECT_EQ(windows, (std::set<std::string>{about_window_spec().label, feedback_window_spec().label}));
    EXPECT_TRUE(checks_update);
    EXPECT_TRUE(quits);
    // Lookup is exact. The empty id, an unknown id, an id in a different case and an id with a
    // trailing space all give no action.
    for (const char* unknown : {"", "About", "settings", "quit "}) {
        EXPECT_FALSE(menu_action(unknown).has_value()) << unknown;
    }
}

// A refusal gives one of three reasons: the operation is not granted at all, it is granted but not
// on that window, or the address for fetch or open_url lies outside the configured scope. Window
// labels match case-sensitively. A host that merely begins with the vendor host, or a vendor host
// placed in the user part, is out of scope. Arguments that are not an object, or a url that is not
// a string, give an empty address in the refusal.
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
        {"main", "plugin:dialog|open", json::object(), std::nullopt},
        {"preview", "plugin:event|listen", {{"event", "preview-request"}}, std::nullopt},
        {"main", "plugin:dialog|message", json::object(), "plugin:dialog|message not allowed"},
        {"main", "plugin:fs|read_file", json::object(), "plugin:fs|read_file not allowed"},
        {"main", "plugin:", json::object(), "plugin: not allowed"},
        {"settings", "plugin:dialog|save", json::object(), "plugin:dialog|save not allowed on window `settings`"},
        {"", "plugin:event|listen", json::object(), "plugin:event|listen not allowed on window ``"},
        {"Main", "plugin:event|listen", json::object(), "plugin:event|listen not allowed on window `Main`"},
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
        // Arguments of another shape name no address, and no address is in scope.
        {"feedback", "plugin:http|fetch", json::array({"https://vendor.example/api/products"}),
         "url not allowed on the configured scope: "},
        {"feedback", "plugin:http|fetch", {{"url", 42}}, "url not allowed on the configured scope: "},
        {"main", "plugin:opener|open_url", "https://www.example.com/", "url not allowed on the configured scope: "},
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
        EXPECT_EQ(failure_text(check_shell_operation(config, c.window, c.operation, c.args)), c.refusal)
            << c.window << " " << c.operation << " " << c.args.dump();
    }
    // A name counts as a shell operation only in the lowercase plugin: form. A program command
    // such as generate_danmaku does not count.
    EXPECT_TRUE(is_shell_operation("plugin:dialog|save"));
    EXPECT_FALSE(is_shell_operation("generate_danmaku"));
    EXPECT_FALSE(is_shell_operation("Plugin:dialog|save"));
}

// The preview keeps the frame's aspect, 960 pixels along its longer side.
TEST(AppConfig, ThePreviewWindowKeepsTheFramesAspect) {
    // The longer side becomes 960 and the other side is scaled by the same factor. For example,
    // 2560x1080 gives 960 by 1080*960/2560 = 405, and a portrait 1080x1920 gives 540 by 960. A 0x0
    // frame falls back to 960 by 540.
    const std::tuple<int, int, int, int> cases[] = {
        {0, 0, 960, 540},       {1920, 1080, 960, 540}, {3840, 2160, 960, 540},
        {1080, 1920, 540, 960}, {1000, 1000, 960, 960}, {2560, 1080, 960, 405},
    };
    for (const auto& [frame_width, frame_height, width, height] : cases) {
        const WindowSpec spec = preview_window_spec(frame_width, frame_height);
        EXPECT_EQ(spec.width, width) << frame_width << "x" << frame_height;
        EXPECT_EQ(spec.height, height) << frame_width << "x" << frame_height;
        EXPECT_TRUE(spec.resizable);
        EXPECT_EQ(spec.label, "preview");
    }
}

// A pattern must cover the whole address, and * matches any run of characters, including none.
// "a*b" fails on "aXbY" because the final Y is left over, and the scheme comparison is
// case-sensitive.
TEST(Permissions, PatternsMatchTheWholeAddress) {
    EXPECT_TRUE(matches_pattern("https://*", "https://a.example/x"));
    EXPECT_TRUE(matches_pattern("a*b*c", "aXXbYYc"));
    EXPECT_TRUE(matches_pattern("*", ""));
    EXPECT_FALSE(matches_pattern("https://*", "xhttps://a"));
    EXPECT_FALSE(matches_pattern("mailto:*", "MAILTO:x"));
    EXPECT_FALSE(matches_pattern("a*b", "aXbY"));
}

// open_url hands any string address to the callback and answers with a null success. It checks
// only the argument shape. A missing url and a non-string url each give a failure that names the
// key, the command and the cause. The size check at the end shows that neither failure reached the
// callback.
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
    // open_with_system refuses any address whose scheme is not in the given list. The refusal
    // quotes the address and lists the allowed schemes in the order given. An empty string, a bare
    // path and a leading option-like word all fail this way.
    for (const auto& [url, text] : cases) EXPECT_EQ(failure_text(open_with_system(url, {"http", "https"})), text);
    // The rule for every address the program opens: web, mail and phone.
    EXPECT_EQ(failure_text(open_address("file:///etc/passwd")),
              "refusing to open \"file:///etc/passwd\": only http, https, mailto, tel addresses are opened");
    // scheme_of lowercases the scheme. A Windows drive letter counts as a one-letter scheme.
    EXPECT_EQ(scheme_of("HTTPS://x"), "https");
    EXPECT_EQ(scheme_of("C:\\x"), "c");
}

// The page's cancel reaches every run in progress, and only those.
TEST(LongRuns, CancelStopsTheRunsInProgress) {
    LongRuns runs;
    // cancel_all returns how many runs it stopped, so zero means no run was in progress.
    EXPECT_EQ(runs.cancel_all(), 0U);
    std::promise<void> started;
    std::vector<double> reported;
    // The worker sets the promise only after reporting progress. The main thread therefore cancels
    // while exactly one run is active and spinning in its stop loop.
    std::thread worker([&] {
        const Reply reply = runs.run([&](double fraction) { reported.push_back(fraction); },
                                     [&](ribbonfall::danmaku::RunControl& control) {
                                         control.progress(0.25);
                                         started.set_value();
                                         while (!control.stopped()) std::this_thread::yield();
                                         // The run decides its own answer once stopped. run passes
                                         // that reply back unchanged, as the check on reply.value
                                         // shows.
                                         return Reply::failure("stopped");
                                     });
        EXPECT_EQ(reply.value, "stopped");
    });
    started.get_future().wait();
    // Cancelling returns 1 because exactly one run was waiting. The run leaves its loop only after
    // this call, so join below cannot finish before the cancel.
    EXPECT_EQ(runs.cancel_all(), 1U);
    worker.join();
    // The progress reported inside the run reaches the callback given to run. It is read only
    // after join, when the worker no longer writes to it.
    EXPECT_EQ(reported, std::vector<double>{0.25});
    EXPECT_EQ(runs.cancel_all(), 0U);
    // A run that starts after a cancel is not stopped by it.
    const Reply later = runs.run({}, [](ribbonfall::danmaku::RunControl& control) {
        return control.stopped() ? Reply::failure("stopped") : Reply::success(true);
    });
    EXPECT_TRUE(later.ok);
}

// Large answers wait for the page under unguessable paths, are handed out
// once, and only the latest few are kept.
TEST(AnswerStore, HandsEachAnswerOutOnceUnderItsOwnPath) {
    // put returns the prefix followed by 32 lowercase hex characters. The path differs on each
    // call, even for equal content. take returns the stored text the first time and nothing after
    // that.
    AnswerStore store;
    const std::string first = store.put("{\"a\":1}");
    ASSERT_TRUE(first.starts_with(AnswerStore::prefix));
    EXPECT_EQ(first.size(), AnswerStore::prefix.size() + 32);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef", AnswerStore::prefix.size()), std::string::npos);
    EXPECT_NE(store.put("x"), store.put("x"));

    const auto taken = store.take(first);
    ASSERT_TRUE(taken);
    EXPECT_EQ(**taken, "{\"a\":1}");
    EXPECT_FALSE(store.take(first)) << "once only";
    // The bare prefix names no stored answer, so take finds nothing for it.
    EXPECT_FALSE(store.take(std::string(AnswerStore::prefix))) << "no path of its own";

    std::vector<std::string> paths;
    // Storing one answer more than kept drops the first answer of this batch, while the newest can
    // still be taken. The newest holds the text of index kept.
    for (std::size_t i = 0; i < AnswerStore::kept + 1; ++i) paths.push_back(store.put(std::to_string(i)));
    EXPECT_FALSE(store.take(paths.front())) << "the oldest went";
    EXPECT_EQ(**store.take(paths.back()), std::to_string(AnswerStore::kept));
}
