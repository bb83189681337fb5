// The JSON readers on what their files hold besides comments: lists of other
// things, numbers beyond a double, and nesting without end.
#include <gtest/gtest.h>

#include <string>

#include "import/comments.hpp"
#include "import_test_support.hpp"
#include "json_input.hpp"

namespace ribbonfall::import {
namespace {

using Counts = std::map<std::string, std::uint64_t>;

// n copies of item, comma separated.
std::string repeated(std::string_view item, std::size_t n) {
    // Gives an empty string for n of 0, and no comma before the first item.
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) out += ',';
        out += item;
    }
    return out;
}

// The error when no JSON reader recognises the content. The parentheses list each reader tried;
// asking for one format narrows the list to that one.
const std::string any_format =
    "fixture: not a known comment file (tried: Bilibili JSON, NicoNico JSON, Twitch chat, DanDanPlay, YouTube live "
    "chat)";

// Valid JSON that holds no comment in any known shape must fail as not a known comment file. This
// covers empty lists, objects without comment fields, and plain numbers where comments go.
TEST(JsonShapes, ListsWithoutCommentsAreRefused) {
    struct Case {
        const char* name;
        std::string content;
        std::optional<Format> format;
        std::string error;
    };
    const Case cases[] = {
        {"objects in a comment list", R"({"comments":[{"id":0},{"id":1}]})", std::nullopt, any_format},
        {"numbers in a comment list", R"({"count":2,"comments":[1,1]})", std::nullopt, any_format},
        {"objects in a segment dump", R"({"elems":[{"id":"1"}]})", std::nullopt, any_format},
        {"objects in a thread", R"({"data":{"threads":[{"fork":"main","comments":[{"no":1}]}]}})", std::nullopt,
         any_format},
        {"a top list of empty objects", "[{},{},{}]", std::nullopt, any_format},
        {"an empty top list", "[]", std::nullopt, any_format},
        {"more objects than are held at once", "{\"comments\":[" + repeated(R"({"id":[0,{"x":1}]})", 20'000) + "]}",
         std::nullopt, any_format},
        {"a format asked for", R"({"comments":[{"id":0}]})", Format::Twitch,
         "fixture: not a known comment file (tried: Twitch chat)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(testing::parse_error(c.content, c.format), c.error);
    }
}

// An empty comment list is still enough to detect each format without asking for one, and reads
// zero comments without error.
TEST(JsonShapes, EmptyFilesOfEachFormatStillRead) {
    const std::pair<std::string_view, Format> cases[] = {
        {R"({"elems":[]})", Format::BilibiliJson},
        {R"({"count":0,"comments":[]})", Format::DanDanPlay},
        {R"({"streamer":{"name":"s"},"comments":[]})", Format::Twitch},
        {R"({"meta":{"status":200},"data":{"globalComments":[{"count":0}],"threads":[{"fork":"main","comments":[]}]}})",
         Format::NicoJson},
    };
    for (const auto& [content, format] : cases) {
        SCOPED_TRACE(std::string(content));
        const ImportResult result = testing::parse_ok(content);
        EXPECT_EQ(result.format, format);
        EXPECT_EQ(result.counts.read, 0u);
    }
}

// The 20,000 objects lack comment fields and come before the two real comments. "2,1,255,u" gives
// time 2, Scroll and colour 255 as #0000ff, while mode 5 gives Top. Sorting by time puts early
// first.
TEST(JsonShapes, CommentsAmongManyOtherValuesAreRead) {
    // The list is let go of long before its comments come; they are read all the same.
    const std::string dandanplay = "{\"comments\":[" + repeated(R"({"id":[1,2,{"x":3}]})", 20'000) +
                                   R"(,{"p":"2,1,255,u","m":"late"},{"p":"1,5,255,u","m":"early"}]})";
    const ImportResult result = testing::parse_ok(dandanplay);
    EXPECT_EQ(result.format, Format::DanDanPlay);
    testing::expect_comments(
        result, {{"early", 1, 1.0, "#0000ff", Placement::Top}, {"late", 2, 1.0, "#0000ff", Placement::Scroll}});
    // A comment's own lists and objects stay with it.
    const ImportResult twitch =
        testing::parse_ok("{\"video\":{\"chapters\":[" + repeated(R"({"start":0})", 20'000) +
                          R"(]},"comments":[{"content_offset_seconds":1,"commenter":{"display_name":"v"},)"
                          R"("message":{"fragments":[{"text":"a"},{"text":"b"}],"user_color":"#00ff00"}}]})");
    // The two text fragments join into ab. The colour comes from user_color and the sender from
    // the commenter's display_name.
    testing::expect_comments(twitch, {{"ab", 1, 1.0, "#00ff00", Placement::Scroll}});
    ASSERT_EQ(twitch.comments.size(), 1u);
    EXPECT_EQ(twitch.comments[0].sender, "v");
}

// A number beyond a double skips its comment as a bad time when it is the time, and as bad
// attributes when it is the colour. In a field the reader does not use it is ignored. The comment
// after it reads normally.
TEST(JsonNumbers, BeyondADoubleInATimeIsABadTimeAndElsewhereIgnored) {
    const std::string huge_integer(400, '9');
    struct Case {
        const char* name;
        std::string content;
        std::vector<testing::Expected> comments;
        Counts skipped;
    };
    // Millisecond fields divide by 1000: progress 1000 reads as 1, vposMs 500 as 0.5 and
    // videoOffsetTimeMsec 3000 as 3. The YouTube content is one JSON object per line.
    const Case cases[] = {
        {"Bilibili JSON progress",
         R"({"elems":[{"progress":1e400,"content":"never"},{"progress":1000,"content":"kept"}]})",
         {{"kept", 1, 1.0, "#000000", Placement::Scroll}},
         {{"bad time", 1}}},
        {"Bilibili JSON: an id ignored, a colour as a colour out of range",
         R"({"elems":[{"id":1e999,"progress":1000,"content":"kept"},{"progress":2,"content":"x","color":1E+400}]})",
         {{"kept", 1, 1.0, "#000000", Placement::Scroll}},
         {{"bad attributes", 1}}},
        {"NicoNico vposMs, an integer of 400 digits",
         R"([{"vposMs":)" + huge_integer + R"(,"body":"never"},{"vposMs":500,"body":"kept","score":-)" + huge_integer +
             "}]",
         {{"kept", 0.5, 1.0, "#ffffff", Placement::Scroll}},
         {{"bad time", 1}}},
        {"Twitch offset below the lowest double",
         R"({"video":{"end":1e999},"comments":[{"content_offset_seconds":-1.5e400,"message":{"body":"never"}},)"
         R"({"content_offset_seconds":2,"message":{"body":"kept"}}]})",
         {{"kept", 2, 1.0, "#ffffff", Placement::Scroll}},
         {{"bad time", 1}}},
        {"DanDanPlay: an ignored field, and texts that only look like numbers",
         R"({"count":2,"junk":1e999,"comments":[{"cid":1e999,"p":"1,1,255,u","m":"1e400 \" 2e999"},)"
         R"({"p":"1e400,1,255,u","m":"never"}]})",
         {{"1e400 \" 2e999", 1, 1.0, "#0000ff", Placement::Scroll}},
         {{"bad time", 1}}},
        {"YouTube live chat offset",
         "{\"replayChatItemAction\":{\"actions\":[{\"addChatItemAction\":{\"item\":{\"liveChatTextMessageRenderer\":"
         "{\"message\":{\"runs\":[{\"text\":\"never\"}]}}}}}],\"videoOffsetTimeMsec\":1e400}}\n"
         "{\"replayChatItemAction\":{\"actions\":[{\"addChatItemAction\":{\"item\":{\"liveChatTextMessageRenderer\":"
         "{\"message\":{\"runs\":[{\"text\":\"kept\"}]},\"n\":1e999}}}}],\"videoOffsetTimeMsec\":3000}}\n",
         {{"kept", 3, 1.0, "#ffffff", Placement::Scroll}},
         {{"bad time", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImportResult result = testing::parse_ok(c.content);
        testing::expect_comments(result, c.comments);
        EXPECT_EQ(result.counts.skipped, c.skipped);
    }
}

// beyond_double says whether a number's magnitude exceeds the largest double.
// 1.7976931348623157e308 fits and 1.8e308 does not. Tiny values such as 1e-400, and zero with any
// exponent, are not beyond. The scale of the mantissa counts: 0.001e311 is 1e308 and fits, while
// 0.001e312 is 1e309.
TEST(JsonNumbers, TheLimitOfADouble) {
    // A 1 followed by 308 zeros is 1e308 and fits; one more zero makes 1e309. 10e307 is likewise
    // 1e308.
    const std::string digits309 = "1" + std::string(308, '0');
    const std::pair<std::string, bool> cases[] = {
        {"1.7976931348623157e308", false},
        {"1.8e308", true},
        {"2e308", true},
        {"-1e309", true},
        {"1e-400", false},
        {"0e999", false},
        {"0.000e9999", false},
        {"0.001e311", false},
        {"0.001e312", true},
        {digits309, false},
        {digits309 + "0", true},
        {"10e307", false},
    };
    for (const auto& [number, beyond] : cases) {
        // Each case must first read as one whole number, so beyond_double judges the full text.
        ASSERT_EQ(detail::json_number_length(number), number.size()) << number;
        EXPECT_EQ(detail::beyond_double(number), beyond) << number;
    }
    // As far as the parser reads a number, no farther.
    const std::pair<std::string_view, std::size_t> lengths[] = {
        {"1e400,", 5}, {"-0.5]", 4}, {"01", 1}, {"1.e5", 0}, {"-", 0}, {"1e+", 0}, {"2E-3}", 4},
    };
    // json_number_length gives the length of the valid JSON number at the start of the text, or 0
    // if there is none. "01" stops after the leading zero, "1.e5" and "1e+" fail for lack of
    // digits, and a trailing comma, bracket or brace is not counted.
    for (const auto& [text, length] : lengths) EXPECT_EQ(detail::json_number_length(text), length) << text;
}

TEST(JsonErrors, NameTheLineWhereTheTextBreaks) {
    struct Case {
        const char* name;
        std::string content;
        std::string error;
    };
    const Case cases[] = {
        {"after a number beyond a double", "{\"elems\":[\n{\"progress\":1e400,\"content\":\"a\"},\n{\"progress\":1,",
         "fixture:3: malformed JSON: syntax error while parsing object key - unexpected end of input; expected string "
         "literal"},
        {"a number beyond a double where a key goes", "{\"elems\":[\n{1e400:1}]}",
         "fixture:2: malformed JSON: syntax error while parsing object key - unexpected number literal; expected "
         "string literal"},
        {"an unknown shape that does not parse either", "{\"comments\":[{\"id\":0},\n{\"id\"}]}",
         "fixture:2: malformed JSON: syntax error while parsing object separator - unexpected '}'; expected ':'"},
        {"nesting without end", "{\"comments\":[\n" + std::string(1200, '['),
         "fixture:2: nested deeper than 1000 levels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(testing::parse_error(c.content), c.error);
    }
}

TEST(JsonErrors, LinesAreCountedInTheTextAlreadyGivenBack) {
    // Well past the step at which the reader gives back what it has read.
    const std::size_t lines = 250'000;
    std::string content = "{\"count\":1,\"junk\":[\n";
    for (std::size_t i = 0; i < lines; ++i) content += "\"a line of nothing much, forty bytes\",\n";
    content += "0],\"comments\":[{\"p\":\"1,1,255,u\",\"m\":\"a\"},\n";
    // The good ending reads both comments after the long junk list, so the counting below is
    // tested against a prefix that is otherwise valid.
    const ImportResult read = testing::parse_ok(content + "{\"p\":\"2,1,255,u\",\"m\":\"b\"}]}");
    testing::expect_comments(
        read, {{"a", 1, 1.0, "#0000ff", Placement::Scroll}, {"b", 2, 1.0, "#0000ff", Placement::Scroll}});
    EXPECT_EQ(testing::parse_error(content + "{\"p\":}]}"),
              "fixture:" + std::to_string(lines + 3) +
                  ": malformed JSON: syntax error while parsing value - unexpected '}'; expected '[', '{', or a "
                  "literal");
}

}  // namespace
}  // namespace ribbonfall::import
