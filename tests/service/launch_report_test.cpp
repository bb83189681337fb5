/*
 * Tests the launch report: the JSON record with platform, version and an optional productId, and
 * the search for the product id file. They also check the bytes POSTed to /api/tracker and the log
 * lines written to the given stream. Folders builds a nested temporary layout, so each test
 * controls which of the work folder, its parent, its grandparent and the configuration folder hold
 * the id file. The tests pass the work folder explicitly, except the last one, which relies on the
 * process's working folder.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "service/launch_report.hpp"
#include "stand_in_process.hpp"

namespace ribbonfall::service {
namespace {

namespace fs = std::filesystem;
using testing::StandInTest;
using testing::TempDir;
using testing::unused_port;
using testing::write_file;

#if defined(__APPLE__)
// Chosen by the same preprocessor tests as the platform the record reports.
constexpr std::string_view kPlatform = "macos";
#elif defined(_WIN32)
constexpr std::string_view kPlatform = "windows";
#else
constexpr std::string_view kPlatform = "linux";
#endif

// The exact bytes a launch record is sent as.
std::string record_text(std::optional<std::string_view> product_id) {
    // The expected bytes have the key first, then metadata, and productId last. The id is inserted
    // raw, so cases must give already JSON-escaped text, as with "id 1\\nx".
    std::string text =
        R"({"key":"launch","metadata":{"platform":")" + std::string(kPlatform) + R"(","version":"0.1.0"})";
    if (product_id) text += R"(,"productId":")" + std::string(*product_id) + '"';
    return text + "}";
}

// <root>/grand/parent/work, so the three places above the work folder are all ours.
struct Folders {
    // Members initialize in declaration order, so root must come first for the paths built from
    // root.path().
    TempDir root;
    fs::path grand = root.path() / "grand";
    fs::path parent = grand / "parent";
    fs::path work = parent / "work";
    fs::path config = root.path() / "config";

    Folders() {
        // Creating work also creates parent and grand.
        fs::create_directories(work);
        fs::create_directories(config);
    }
};

class LaunchReportTest : public StandInTest {
protected:
    // Returns everything send_launch_tracker logged, so tests can check the log text.
    std::string report(const fs::path& work, const fs::path& config) {
        std::ostringstream out;
        send_launch_tracker(out, config, service().settings(), work);
        return out.str();
    }
};

TEST(LaunchRecord, Platform) { EXPECT_EQ(build_platform(), kPlatform); }

TEST(LaunchRecord, IdBytesThatAreNotUtf8BecomeReplacementCharacters) {
    // r is the replacement character the test name refers to. Each stray byte becomes one r, and
    // an unfinished trailing sequence becomes one r.
    const std::string r = "\xEF\xBF\xBD";
    const std::pair<std::string_view, std::string> cases[] = {
        {" \xFF\xFEid ", r + r + "id"},
        {"id\xC3", "id" + r},
        {"\xE3\x80\x80\xE5\xBC\n", r},  // leading U+3000 and the line break still trimmed
    };
    for (const auto& [raw, id] : cases) {
        std::string dumped;
        // dump would throw on invalid UTF-8, so not throwing shows the bytes were replaced before
        // dumping.
        ASSERT_NO_THROW(dumped = build_launch_record(raw).dump()) << ::testing::PrintToString(std::string(raw));
        EXPECT_EQ(dumped, record_text(id));
    }
}

TEST_F(LaunchReportTest, ProductIdSearchAndTheBytesSent) {
    struct Case {
        const char* name;
        std::optional<std::string> work, parent, grand, config;
        bool pass_config;
        std::optional<std::string_view> product_id;
    };
    // The search runs work, parent, grand, then the configuration folder, and the first file found
    // wins. An empty file still stops the search and gives no productId, while a file of only
    // blanks sends "". A file with invalid UTF-8 is passed over. Outer blanks, including non-ASCII
    // ones, are trimmed, while inner ones stay.
    const Case cases[] = {
        {"blanks around the id are stripped", "  abc123\n", "upper", std::nullopt, std::nullopt, true, "abc123"},
        {"empty file stops the search", "", "upper", "grand", "cfg", true, std::nullopt},
        {"only blanks and line breaks", " \n \r\n\t", "upper", std::nullopt, std::nullopt, true, ""},
        {"inner blanks and breaks stay", "\xE3\x80\x80id 1\nx\xC2\xA0", std::nullopt, std::nullopt, std::nullopt, true,
         "id 1\\nx"},
        {"non-ascii id is sent as is", " \xE4\xBA\xA7\xE5\x93\x81-42 ", std::nullopt, std::nullopt, std::nullopt, true,
         "\xE4\xBA\xA7\xE5\x93\x81-42"},
        {"invalid utf-8 is passed over", "\xFF\xFEid", "upper", std::nullopt, std::nullopt, true, "upper"},
        {"one level up", std::nullopt, "upper", "grand", "cfg", true, "upper"},
        {"two levels up", std::nullopt, std::nullopt, "grand", "cfg", true, "grand"},
        {"configuration folder last", std::nullopt, std::nullopt, std::nullopt, "cfg", true, "cfg"},
        {"configuration folder unknown", std::nullopt, std::nullopt, std::nullopt, "cfg", false, std::nullopt},
        {"no file anywhere", std::nullopt, std::nullopt, std::nullopt, std::nullopt, true, std::nullopt},
    };
    for (const auto& c : cases) {
        service().reset();
        Folders folders;
        const auto name = fs::path(product_id_file_name);
        if (c.work) write_file(folders.work / name, *c.work);
        if (c.parent) write_file(folders.parent / name, *c.parent);
        if (c.grand) write_file(folders.grand / name, *c.grand);
        if (c.config) write_file(folders.config / name, *c.config);

        // An empty path means no configuration folder, so it is not searched.
        report(folders.work, c.pass_config ? folders.config : fs::path());

        const auto received = service().received();
        ASSERT_EQ(received.size(), 1u) << c.name;
        EXPECT_EQ(received[0].method, "POST") << c.name;
        EXPECT_EQ(received[0].target, "/api/tracker") << c.name;
        EXPECT_EQ(received[0].body, record_text(c.product_id)) << c.name;
        EXPECT_EQ(received[0].header_values("Content-Type"), std::vector<std::string>{"application/json"}) << c.name;
        EXPECT_TRUE(received[0].header_values("Expect").empty()) << c.name;
        // Only the JSON content type goes out: no Expect and no Authorization header.
        EXPECT_TRUE(received[0].header_values("Authorization").empty()) << c.name;
    }
}

TEST(ProductIdSearch, UnreadablePlacesAreSkipped) {
    Folders folders;
    // A folder with the file's name cannot be read as a file, so the search goes on to the parent.
    fs::create_directory(folders.work / ".product_id");  // exists, but cannot be read as a file
    write_file(folders.parent / ".product_id", "from-parent");
    EXPECT_EQ(read_product_id(folders.work, folders.config), "from-parent");
}

TEST_F(LaunchReportTest, LogLinesForEachAnswer) {
    struct Case {
        const char* name;
        nlohmann::json answer;
        std::string_view status_line;
    };
    // A body cut short still logs success, because the head and its status arrived.
    const Case cases[] = {
        // The service's own phrase is not shown; the standard one is.
        {"ok", {{"status", 200}, {"reason", "Fine Thanks"}, {"json", {{"ok", true}}}}, "200 OK"},
        {"not found", {{"status", 404}, {"body", "nope"}}, "404 Not Found"},
        {"server error", {{"status", 500}}, "500 Internal Server Error"},
        {"body cut short", {{"status", 201}, {"fault", "truncate"}, {"body", "0123456789"}}, "201 Created"},
    };
    Folders folders;
    write_file(folders.work / ".product_id", "p-1\n");
    for (const auto& c : cases) {
        service().answer("POST /api/tracker", c.answer);
        const std::string expected = "[埋点] 发送启动埋点: " + record_text("p-1") + "\n" +
                                     "[埋点] 发送成功，状态码: " + std::string(c.status_line) + "\n";
        // Exactly the two lines, in order: the record sent, then the status line.
        EXPECT_EQ(report(folders.work, {}), expected) << c.name;
    }
}

TEST(LaunchReport, FailedRequestWritesOneFailureLine) {
    Folders folders;
    const std::string base = "https://127.0.0.1:" + std::to_string(unused_port());
    std::ostringstream out;
    // No service listens on the unused port, so the send fails and the log shows the record line
    // and then one failure line.
    send_launch_tracker(out, {}, VendorSettings{base, ""}, folders.work);

    const std::string first = "[埋点] 发送启动埋点: " + record_text(std::nullopt) + "\n";
    const std::string failure = "[埋点] 发送失败: error sending request for url (" + base + "/api/tracker): ";
    const std::string text = out.str();
    ASSERT_TRUE(text.starts_with(first + failure)) << text;
    EXPECT_TRUE(text.ends_with("\n"));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
    EXPECT_EQ(text.find("发送成功"), std::string::npos);
}

// The program's own call: no work folder given, so the search starts in the working folder.
TEST_F(LaunchReportTest, DefaultsSearchTheWorkingFolder) {
    Folders folders;
    write_file(folders.work / ".product_id", "cwd-id");
    write_file(folders.config / ".product_id", "cfg-id");
    // The search starts in the process's working folder, so it is switched to work and restored
    // afterwards. The work file must win over the configuration file.
    const fs::path previous = fs::current_path();
    fs::current_path(folders.work);
    std::ostringstream out;
    send_launch_tracker(out, folders.config, service().settings());
    fs::current_path(previous);

    const auto received = service().received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].body, record_text("cwd-id"));
    EXPECT_NE(out.str().find("[埋点] 发送成功，状态码: 200 OK\n"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace ribbonfall::service
