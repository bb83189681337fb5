// Reading what the page sends: any text gives either arguments or a refusal,
// and any arguments give save dialog options, never an exception.
#include <gtest/gtest.h>

#include <string>

#include "app/page_input.hpp"

using namespace ribbonfall;
using namespace ribbonfall::app;
using nlohmann::json;

// Each case sends raw text to decode_call_args for generate_danmaku. At this stage any well-formed
// JSON value passes, even a list, null, or a number close to the double limit. Text that fails to
// parse must come back as an error that carries the parser's own reason.
TEST(PageInput, ArgumentTextThatIsNotJsonIsRefusedWithItsReason) {
    struct Case {
        std::string text;
        const char* reason;  // nullptr: accepted
    };
    // "1e308" still fits in a double and is accepted. "1e400" and the long mantissa with exponent
    // 999 exceed it, so they are reported as overflow rather than as syntax errors. The last case
    // is built with an explicit length of 11 so that the embedded NUL byte stays inside the text;
    // building it from the bare literal would stop at that byte.
    const Case cases[] = {
        {"{}", nullptr},
        {R"({"config":{"total_danmaku":12}})", nullptr},
        {"[1,2]", nullptr},  // the command itself refuses a shape it cannot use
        {"null", nullptr},
        {R"({"n":1e308})", nullptr},
        {"", "syntax error"},
        {"{", "syntax error"},
        {"{} trailing", "syntax error"},
        {"{'a':1}", "syntax error"},
        {"nul", "syntax error"},
        {"1e400", "number overflow"},
        {R"({"n":-1e400})", "number overflow"},
        {R"({"n":18446744073709551616000e999})", "number overflow"},
        {"\"\xff\xfe\"", "ill-formed UTF-8"},
        {R"("\ud800")", "surrogate"},
        {std::string("{\"a\":\"x\0y\"}", 11), "syntax error"},
    };
    for (const auto& c : cases) {
        // The command name becomes part of the error text, so the prefix check below depends on
        // passing exactly generate_danmaku here.
        const auto args = decode_call_args("generate_danmaku", c.text);
        if (!c.reason) {
            // error() is read only when ok() is false, so an accepted case never reads the error
            // of a successful result.
            EXPECT_TRUE(args.ok()) << c.text << ": " << (args.ok() ? "" : args.error().display());
            continue;
        }
        // ASSERT ends the test here if a refused case succeeds, because the lines below read
        // error() from the result.
        ASSERT_FALSE(args.ok()) << c.text;
        // Every refusal shares one fixed prefix that names the command and the "not JSON"
        // category. The parser's reason follows that prefix and is matched separately as a
        // substring.
        EXPECT_TRUE(args.error().display().starts_with("invalid args for command `generate_danmaku`: not JSON: "))
            << args.error().display();
        EXPECT_NE(args.error().display().find(c.reason), std::string::npos)
            << c.text << " -> " << args.error().display();
    }
}

// decode_save_dialog_options reads the options object one field at a time. It keeps a part only
// when that part has the expected type and drops the rest without complaint. Malformed or oddly
// shaped arguments therefore yield default values for the missing parts instead of throwing.
TEST(PageInput, SaveDialogOptionsSkipWhatHasAnotherShape) {
    struct Case {
        const char* what;
        json args;
        // The expected filters are plain name and extension pairs. The loop flattens the decoded
        // filter objects into the same shape before comparing.
        std::vector<std::pair<std::string, std::vector<std::string>>> filters;
        // title defaults to empty, so a case that omits it expects no title. suffix and path must
        // be given in every case.
        std::string suffix, path, title = "";
        bool directory = false;
    };
    // In the "first extension" case, the empty string and the number 7 are dropped from A's
    // extensions. That leaves a1 first, and a1 becomes default_suffix. In "filters of other
    // shapes", a non-string name becomes empty while its list of extensions is kept. A missing or
    // non-list extensions field drops the whole filter. A defaultPath of 42 gives an empty path,
    // and a directory of "yes" leaves directory false.
    const Case cases[] = {
        {"the page's own call",
         {{"options",
           {{"filters", {{{"name", "OTIO File"}, {"extensions", {"otio"}}}}}, {"defaultPath", "弹幕.otio"}}}},
         {{"OTIO File", {"otio"}}},
         "otio",
         "弹幕.otio"},
        {"the video's call",
         {{"options",
           {{"filters", {{{"name", "ProRes 4444"}, {"extensions", {"mov"}}}}},
            {"defaultPath", "弹幕.mov"},
            {"title", "导出透明视频"}}}},
         {{"ProRes 4444", {"mov"}}},
         "mov",
         "弹幕.mov",
         "导出透明视频"},
        {"the first extension is the suffix",
         {{"options",
           {{"filters",
             {{{"name", "A"}, {"extensions", {"", 7, "a1", "a2"}}}, {{"name", "B"}, {"extensions", {"b"}}}}}}}},
         {{"A", {"a1", "a2"}}, {"B", {"b"}}},
         "a1",
         ""},
        {"filters of other shapes",
         {{"options",
           {{"filters",
             {"otio",
              5,
              nullptr,
              json::array(),
              {{"name", "no extensions"}},
              {{"name", 3}, {"extensions", {"x"}}},
              {{"name", "E"}, {"extensions", "otio"}}}}}}},
         {{"", {"x"}}},
         "x",
         ""},
        {"an image sequence's folder",
         {{"options", {{"filters", json::array()}, {"defaultPath", "弹幕-png"}, {"directory", true}}}},
         {},
         "",
         "弹幕-png",
         "",
         true},
        {"a folder asked in another shape", {{"options", {{"directory", "yes"}}}}, {}, "", ""},
        {"filters not a list", {{"options", {{"filters", {{"name", "A"}}}, {"defaultPath", 42}}}}, {}, "", ""},
        {"options not an object", {{"options", "x"}}, {}, "", ""},
        {"options missing", json::object(), {}, "", ""},
        {"arguments a list", json::array({1, 2}), {}, "", ""},
        {"arguments a number", 1.5, {}, "", ""},
        {"arguments null", nullptr, {}, "", ""},
    };
    for (const auto& c : cases) {
        SaveDialogOptions options;
        // The assignment sits inside ASSERT_NO_THROW, so a throw fails the case and stops the test
        // before the comparisons read options.
        ASSERT_NO_THROW(options = decode_save_dialog_options(c.args)) << c.what;
        std::vector<std::pair<std::string, std::vector<std::string>>> filters;
        for (const auto& f : options.filters) filters.emplace_back(f.name, f.extensions);
        EXPECT_EQ(filters, c.filters) << c.what;
        EXPECT_EQ(options.default_suffix, c.suffix) << c.what;
        EXPECT_EQ(options.default_path, c.path) << c.what;
        EXPECT_EQ(options.title, c.title) << c.what;
        EXPECT_EQ(options.directory, c.directory) << c.what;
    }
}

// The open dialog offers comment files only, whatever the page asks for.
TEST(PageInput, OpenDialogOffersOnlyCommentFiles) {
    using Filters = std::vector<std::pair<std::string, std::vector<std::string>>>;
    // This is the full accepted list of comment file extensions under the fixed name. It is what
    // the dialog offers when the page's request keeps nothing usable.
    const Filters all = {{"弹幕文件", {"xml", "csv", "tsv", "txt", "pb", "bin", "json", "jsonl"}}};
    // Requested extensions are lowercased, so CSV becomes csv and PB becomes pb. Any extension
    // outside the accepted list is dropped, and the page's filter name is kept. When nothing
    // accepted remains, as with sh, * and the empty string, or when the arguments are not an
    // object, the full default filter is offered instead.
    const std::pair<json, Filters> cases[] = {
        {json::object(), all},
        {{{"options", {{"filters", {{{"name", "弹幕文件"}, {"extensions", {"xml", "CSV", "tsv", "txt"}}}}}}}},
         {{"弹幕文件", {"xml", "csv", "tsv", "txt"}}}},
        {{{"options", {{"filters", {{{"name", "B站"}, {"extensions", {"xml", "exe", "so"}}}}}}}}, {{"B站", {"xml"}}}},
        {{{"options", {{"filters", {{{"name", "segments"}, {"extensions", {"PB", "bin", "jsonl", "js"}}}}}}}},
         {{"segments", {"pb", "bin", "jsonl"}}}},
        {{{"options", {{"filters", {{{"name", "programs"}, {"extensions", {"sh", "*", ""}}}}}}}}, all},
        {json::array({1, 2}), all},
    };
    for (const auto& [args, expected] : cases) {
        Filters filters;
        for (const auto& f : decode_open_dialog_filters(args)) filters.emplace_back(f.name, f.extensions);
        EXPECT_EQ(filters, expected) << args.dump();
    }
}
