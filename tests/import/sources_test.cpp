// The readers of the formats people download today: the example files,
// weights and senders, hostile and truncated bytes, and several files at once.
#include <gtest/gtest.h>

#include <string>

#include "import/comments.hpp"
#include "import/filters.hpp"
#include "import_test_support.hpp"
#include "support/protobuf_bytes.hpp"

namespace ribbonfall::import {
namespace {

using Counts = std::map<std::string, std::uint64_t>;

using ribbonfall::testing::protobuf::bytes_field;
using ribbonfall::testing::protobuf::number_field;
using ribbonfall::testing::protobuf::varint;

// Each example file is read twice. The first read gives no format, so the reader must pick it from
// the content. The second names the format, and only the kept count is compared again.
TEST(NewExampleFiles, ReadAsDescribed) {
    struct Case {
        std::string_view file;
        Format format;
        std::uint64_t kept;
        // Skip and kind counts are whole maps compared with EXPECT_EQ, so a reason the file should
        // not produce must be absent, not zero.
        Counts skipped;
        // Counts of special kinds among the kept comments, such as the one paid message and one
        // paid sticker in live_chat.json; empty for every other file.
        Counts kinds;
        testing::Expected first;
        // Empty for the NicoNico, YouTube, Twitch and DanDanPlay files, whose first comments here
        // carry no weight, and 10 for both Bilibili files.
        std::optional<std::uint32_t> first_weight;
        // Compared exactly, so anything the reader keeps around the name, like the bracketed part
        // for DanDanPlay, is part of the expected sender.
        std::string first_sender;
    };
    // Times are seconds and sizes are ratios to the standard size: the NicoNico owner comment, for
    // instance, sits at 0.5 s, 1.44 times the standard size, yellow and on top.
    const Case cases[] = {
        {"bilibili_segment.pb",
         Format::BilibiliProtobuf,
         5,
         {{"scripted", 1}},
         {},
         {"第一段 first segment", 1.5, 1.0, "#ffffff", Placement::Scroll},
         10,
         "5e1a2b3c"},
        {"bilibili_weights.xml",
         Format::Bilibili,
         5,
         {},
         {},
         {"weight 10: shown at every block level", 1.5, 1.0, "#ffffff", Placement::Scroll},
         10,
         "5e1a2b3c"},
        {"nicojson.json",
         Format::NicoJson,
         5,
         {},
         {},
         {"投稿者コメント", 0.5, 1.44, "#ffff00", Placement::Top},
         std::nullopt,
         "owner"},
        {"live_chat.json",
         Format::YouTube,
         5,
         {{"not a chat message", 1}},
         {{"paid message", 1}, {"paid sticker", 1}},
         {"hello from the replay 👋", 1.5, 1.0, "#ffffff", Placement::Scroll},
         std::nullopt,
         "viewer one"},
        {"twitch.json",
         Format::Twitch,
         3,
         {},
         {},
         {"hello chat", 1.5, 1.0, "#ff4500", Placement::Scroll},
         std::nullopt,
         "ViewerOne"},
        {"dandanplay.json",
         Format::DanDanPlay,
         4,
         {},
         {},
         {"第一话开始了", 1.5, 1.0, "#ffffff", Placement::Scroll},
         std::nullopt,
         "[BiliBili]5e1a2b3c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file));
        Result<ImportResult> read = read_comments(std::string(EXAMPLES_DIR) + "/" + std::string(c.file));
        // ASSERT ends this case on a failed read, so value() below is never reached on an error,
        // and the error's display text is printed with the failure.
        ASSERT_TRUE(read.ok()) << read.error().display();
        const ImportResult& result = read.value();
        testing::expect_counts_add_up(result);
        EXPECT_EQ(result.format, c.format);
        EXPECT_EQ(result.counts.kept, c.kept);
        EXPECT_EQ(result.counts.skipped, c.skipped);
        EXPECT_EQ(result.counts.kept_kinds, c.kinds);
        ASSERT_FALSE(result.comments.empty());
        // A result holding only the first comment lets expect_comments check that one against
        // c.first without listing every comment of the file.
        ImportResult first;
        first.comments = {result.comments.front()};
        testing::expect_comments(first, {c.first});
        // The cases give weight and sender beside the Expected value, so they are compared here on
        // the same first comment.
        EXPECT_EQ(result.comments.front().weight, c.first_weight);
        EXPECT_EQ(result.comments.front().sender, c.first_sender);
        // The name found from the content reads the same when given.
        Result<ImportResult> named = read_comments(std::string(EXAMPLES_DIR) + "/" + std::string(c.file),
                                                   format_from_name(format_name(c.format)));
        // format_name followed by format_from_name must give back a format this reader accepts.
        // Together with the count check, this shows that naming the format does not change what is
        // kept.
        ASSERT_TRUE(named.ok()) << named.error().display();
        EXPECT_EQ(named.value().counts.kept, c.kept);
    }
}

// The rules each reader adds to the shared ones, on content written here.
TEST(NewFormats, MapTheirOwnFields) {
    // Each case is parsed from its content alone, so it also checks that the format is recognised
    // from the bytes or text themselves.
    struct Case {
        const char* name;
        std::string content;
        // Listed in time order, not file order: the protobuf comment at 1 s precedes the one at
        // 2.5 s written before it, and the NicoNico comment at 0.3 s precedes the one at 1.2 s.
        std::vector<testing::Expected> comments;
        // Dropped comments are counted by reason. Protobuf mode 9 and a NicoNico "/vote start" are
        // scripted. A Twitch entry with no message, DanDanPlay colour 16777216 and a one-field p
        // are bad attributes. A null or missing time is a bad time.
        Counts skipped;
        // One entry per kept comment, in output order. Bilibili XML caps a weight of 42 at 10 and
        // reads a word as no weight, and the JSON dump keeps its 7.
        std::vector<std::optional<std::uint32_t>> weights;
    };
    // One comment mixing fields the reader maps with fields it has no use for: progress 2500 ms
    // gives 2.5 s, mode 4 gives Bottom, colour 0x12ab34 gives #12ab34 and weight 4 is kept, while
    // the other fields are passed over without an error.
    const std::string elem_unknown = number_field(2, 2500) + number_field(3, 4) + number_field(14, 7) +
                                     bytes_field(27, "\x01\x02") + bytes_field(7, "bottom") +
                                     number_field(5, 0x12ab34) + number_field(9, 4);
    // Progress is milliseconds held in an int32. 0x7FFFFFFF gives 2147483.647 s and is kept. 2^31,
    // 2^40, 2^63 and all ones are four bad times rather than values wrapped back into range. A
    // mode of 2^32+1 is a bad attribute, not mode 1. Where a field is absent, defaults apply: no
    // size gives ratio 1.0 and no colour gives black.
    const Case cases[] = {
        {"protobuf: unknown fields skipped, absent size standard, absent colour black, mode 0 scroll",
         bytes_field(1, elem_unknown) + bytes_field(1, number_field(2, 1000) + bytes_field(7, "defaults")) +
             number_field(3, 1) + bytes_field(1, number_field(3, 9) + bytes_field(7, "bas")),
         {{"defaults", 1.0, 1.0, "#000000", Placement::Scroll}, {"bottom", 2.5, 1.0, "#12ab34", Placement::Bottom}},
         {{"scripted", 1}},
         {std::nullopt, 4}},
        {"protobuf: progress is an int32; a longer number is a bad time, not wrapped into range",
         bytes_field(1, number_field(2, 0x7FFFFFFF) + bytes_field(7, "last")) +
             bytes_field(1, number_field(2, std::uint64_t{1} << 31) + bytes_field(7, "2^31")) +
             bytes_field(1, number_field(2, std::uint64_t{1} << 40) + bytes_field(7, "2^40")) +
             bytes_field(1, number_field(2, std::uint64_t{1} << 63) + bytes_field(7, "2^63")) +
             bytes_field(1, number_field(2, ~std::uint64_t{0}) + bytes_field(7, "-1 ms")) +
             bytes_field(1, number_field(2, 250) + number_field(3, (std::uint64_t{1} << 32) + 1) +
                                bytes_field(7, "mode 2^32+1")),
         {{"last", 2147483.647, 1.0, "#000000", Placement::Scroll}},
         {{"bad time", 4}, {"bad attributes", 1}},
         {std::nullopt}},
        {"Bilibili JSON dump, ids as strings",
         R"({"elems":[{"id":"9007199254740993","progress":2000,"mode":5,"fontsize":36,"color":16711680,)"
         R"("content":"top","weight":7,"midHash":"ab12"},{"progress":"500","mode":1,"content":"first"}]})",
         {{"first", 0.5, 1.0, "#000000", Placement::Scroll}, {"top", 2.0, 1.44, "#ff0000", Placement::Top}},
         {},
         {std::nullopt, 7}},
        {"yt-dlp's flat NicoNico list",
         R"([{"vposMs":1200,"body":"a","commands":["shita","#ABCDEF"]},{"vposMs":100,"body":"/vote start"},)"
         R"({"vposMs":300,"body":"b","commands":"ue"}])",
         {{"b", 0.3, 1.0, "#ffffff", Placement::Scroll}, {"a", 1.2, 1.0, "#abcdef", Placement::Bottom}},
         {{"scripted", 1}},
         {std::nullopt, std::nullopt}},
        {"a bare NicoNico threads answer",
         R"({"threads":[{"fork":"easy","comments":[{"vposMs":2000,"body":"easy","commands":["small","red2"]}]}]})",
         {{"easy", 2.0, 0.64, "#cc0033", Placement::Scroll}},
         {},
         {std::nullopt}},
        {"Twitch: fragments without a body, bad colours white, bad times counted",
         R"({"comments":[{"content_offset_seconds":2,"message":{"fragments":[{"text":"a"},{"text":"b"}],)"
         R"("user_color":"red"}},{"content_offset_seconds":"1.25","message":{"body":"x","user_color":"#00FF7F"}},)"
         R"({"content_offset_seconds":null,"message":{"body":"late"}},{"content_offset_seconds":3}]})",
         {{"x", 1.25, 1.0, "#00ff7f", Placement::Scroll}, {"ab", 2.0, 1.0, "#ffffff", Placement::Scroll}},
         {{"bad time", 1}, {"bad attributes", 1}},
         {std::nullopt, std::nullopt}},
        {"DanDanPlay: reverse, colour above white, too few fields",
         R"({"count":3,"comments":[{"p":"2,6,255,u","m":"back"},{"p":"1,1,16777216,u","m":"over"},)"
         R"({"p":"1","m":"short"}]})",
         {{"back", 2.0, 1.0, "#0000ff", Placement::Reverse}},
         {{"bad attributes", 2}},
         {std::nullopt}},
        {"live chat: time beside the action, a missing time, other actions",
         "\n{\"replayChatItemAction\":{\"actions\":[{\"addChatItemAction\":{\"item\":{\"liveChatTextMessageRenderer\":"
         "{\"message\":{\"runs\":[{\"text\":\"late\"}]}}}}},{\"addLiveChatTickerItemAction\":{}}]},"
         "\"videoOffsetTimeMsec\":2500}\r\n"
         "{\"replayChatItemAction\":{\"actions\":[{\"addChatItemAction\":{\"item\":{\"liveChatTextMessageRenderer\":"
         "{\"message\":{\"runs\":[{\"text\":\"when\"}]}}}}}]}}\n",
         {{"late", 2.5, 1.0, "#ffffff", Placement::Scroll}},
         {{"not a chat message", 1}, {"bad time", 1}},
         {std::nullopt}},
        {"Bilibili XML: weight above 10 read as 10, a word as none",
         R"(<i><d p="1,1,25,0,0,0,u,1,42">high</d><d p="2,1,25,0,0,0,u,1,x">word</d></i>)",
         {{"high", 1.0, 1.0, "#000000", Placement::Scroll}, {"word", 2.0, 1.0, "#000000", Placement::Scroll}},
         {},
         {10, std::nullopt}},
    };
    // Further mappings from the cases above. In the JSON dump, progress "500" gives 0.5 s,
    // fontsize 36 over the standard 25 gives 1.44 and colour 16711680 gives #ff0000. NicoNico
    // reads small as 0.64 and red2 as #cc0033. Twitch joins fragments a and b into ab, reads the
    // offset "1.25" and turns colour red into white. DanDanPlay reads colour 255 as #0000ff, and
    // live chat takes its time from videoOffsetTimeMsec 2500 beside the actions.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImportResult result = testing::parse_ok(c.content);
        testing::expect_comments(result, c.comments);
        EXPECT_EQ(result.counts.skipped, c.skipped);
        // Checked before the weight loop, so a count mismatch cannot index past the comments.
        ASSERT_EQ(result.comments.size(), c.weights.size());
        for (std::size_t i = 0; i < c.weights.size(); ++i) EXPECT_EQ(result.comments[i].weight, c.weights[i]);
    }
}

// Each hostile or cut input must fail with one exact message, prefixed with the name fixture.
// Binary input names the byte offset where reading stopped, and JSON names the line.
TEST(NewFormats, HostileAndTruncatedInputsNameWhere) {
    struct Case {
        const char* name;
        std::string content;
        // Empty lets the reader choose from the content. The end-group and field-zero cases force
        // Bilibili protobuf, and the last case forces DanDanPlay on Twitch content.
        std::optional<Format> format;
        std::string error;
    };
    // A small valid comment, used as a prefix so several faults come after a field that reads
    // correctly.
    const std::string elem = number_field(2, 5) + bytes_field(7, "hi");
    // The size cap is 1 MiB, and 1048577 is 2^20 + 1 bytes, one over. Written out in full, that
    // comment is refused for its size; with only its length written and too few bytes after it,
    // the truncation is reported instead. JSON of no known kind lists every reader tried, and a
    // forced format names what the content looks like.
    const Case cases[] = {
        {"a segment longer than the file", "\x0A\x40" + elem, std::nullopt,
         "fixture: byte 0: truncated: a field runs past the end of its message"},
        {"a text longer than its comment", bytes_field(1, elem) + "\x0A\x05\x10\x05\x3A\x09h", std::nullopt,
         "fixture: byte 12: truncated: a field runs past the end of its message"},
        {"a number of eleven bytes", "\x0A\x0D\x10" + std::string(11, '\xFF') + "\x01", std::nullopt,
         "fixture: byte 2: a number longer than 10 bytes"},
        {"an end-group wire type", bytes_field(1, elem) + "\x0C", Format::BilibiliProtobuf,
         "fixture: byte 8: unknown protobuf wire type"},
        {"field number 0", std::string("\x02\x00", 2), Format::BilibiliProtobuf,
         "fixture: byte 0: invalid protobuf field number"},
        {"a comment longer than any", bytes_field(1, elem) + bytes_field(1, std::string((1 << 20) + 1, '\x10')),
         std::nullopt, "fixture: byte 8: a comment of 1048577 bytes, more than 1 MiB"},
        {"a comment longer than any, cut short", bytes_field(1, elem) + "\x0A" + varint((1 << 20) + 1) + elem,
         std::nullopt, "fixture: byte 8: truncated: a field runs past the end of its message"},
        {"NicoNico JSON cut short", "{\"threads\":[{\"comments\":[\n{\"vposMs\":1,\"body\":\"a\"},\n{\"vposMs\":2,",
         std::nullopt,
         "fixture:3: malformed JSON: syntax error while parsing object key - unexpected end of input; expected string "
         "literal"},
        {"a live chat line cut short", "{\"replayChatItemAction\":{\"actions\":[]}}\n{\"replayChatItemAction\":{\"act",
         std::nullopt,
         "fixture:2: malformed JSON: syntax error while parsing object key - invalid string: missing closing quote"},
        {"JSON of no known kind", R"({"hello":[{"world":1}]})", std::nullopt,
         "fixture: not a known comment file (tried: Bilibili JSON, NicoNico JSON, Twitch chat, DanDanPlay, YouTube "
         "live chat)"},
        {"Twitch chat read as DanDanPlay", R"({"comments":[{"content_offset_seconds":1,"message":{"body":"a"}}]})",
         Format::DanDanPlay, "fixture: not a DanDanPlay file (its comments look like Twitch chat)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole message is compared, so wording, offsets and line numbers must all match.
        EXPECT_EQ(testing::parse_error(c.content, c.format), c.error);
    }
}

// Weights 3, 4, none, 0 and 10 with a minimum of 4 keep four, none and ten. Only a weight that is
// present and below the minimum drops a comment, so the comment with no weight passes. The two
// dropped comments are counted as filtered, not skipped.
TEST(NewFormats, MinWeightDropsOnlyCommentsBelowIt) {
    ImportResult result = testing::parse_ok(R"(<i>
  <d p="1,1,25,0,0,0,u,1,3">three</d>
  <d p="2,1,25,0,0,0,u,2,4">four</d>
  <d p="3,1,25,0,0,0,u,3">none</d>
  <d p="4,1,25,0,0,0,u,4,0">zero</d>
  <d p="5,1,25,0,0,0,u,5,10">ten</d>
</i>)");
    ImportFilters filters;
    filters.min_weight = 4;
    ASSERT_TRUE(apply_filters(result, filters).ok());
    testing::expect_counts_add_up(result);
    std::vector<std::string> kept;
    for (const ImportedComment& c : result.comments) kept.push_back(c.text);
    EXPECT_EQ(kept, (std::vector<std::string>{"four", "none", "ten"}));
    EXPECT_EQ(result.counts.filtered, (Counts{{"below min weight", 2}}));
    // The result, already filtered, is given a minimum of 11, above the cap of 10 the readers
    // apply, and apply_filters reports failure.
    filters.min_weight = 11;
    EXPECT_FALSE(apply_filters(result, filters).ok());
}

// File one gives a/u1 and edge/u2 twice. File two's edge/u2 repeats file one and is the single
// duplicate across files, while its edge/u3 has another sender and stays, along with b/u1. The
// table adds c and an edge with no sender, also kept. The output is ordered by time, and the four
// comments at 4 s follow the order of their files.
TEST(SeveralFiles, MergeByTimeAndDropRepeatsOfEarlierFiles) {
    const auto dandan = [](std::string_view comments) {
        // Wraps the comment objects in a DanDanPlay document, so each part is recognised from its
        // content.
        return testing::parse_ok("{\"count\":1,\"comments\":[" + std::string(comments) + "]}");
    };
    std::vector<ImportResult> parts;
    parts.push_back(
        dandan(R"({"p":"1,1,255,u1","m":"a"},{"p":"4,1,255,u2","m":"edge"},{"p":"4,1,255,u2","m":"edge"})"));
    parts.push_back(
        dandan(R"({"p":"4,1,255,u2","m":"edge"},{"p":"4,1,255,u3","m":"edge"},{"p":"2,1,255,u1","m":"b"})"));
    parts.push_back(testing::parse_ok("time,text\n3,c\n4,edge\n"));
    // Names pair with parts in order. Each file keeps its own counts, so file two shows three read
    // and two kept once its repeat is dropped.
    const ImportResult merged = merge_results(std::move(parts), {"one", "two", "three"});
    testing::expect_counts_add_up(merged);
    std::vector<std::pair<double, std::string>> got;
    for (const ImportedComment& c : merged.comments) got.emplace_back(c.time, c.text + "/" + c.sender);
    // Repeats inside one file stay (a file's own repeats are the merge filter's);
    // another sender, or no sender, is another comment.
    EXPECT_EQ(got,
              (std::vector<std::pair<double, std::string>>{
                  {1, "a/u1"}, {2, "b/u1"}, {3, "c/"}, {4, "edge/u2"}, {4, "edge/u2"}, {4, "edge/u3"}, {4, "edge/"}}));
    EXPECT_EQ(merged.counts.skipped, (Counts{{"duplicate across files", 1}}));
    ASSERT_EQ(merged.files.size(), 3u);
    EXPECT_EQ(merged.files[1].name, "two");
    EXPECT_EQ(merged.files[1].counts.read, 3u);
    EXPECT_EQ(merged.files[1].counts.kept, 2u);
    EXPECT_EQ(merged.files[2].format, Format::Table);
}

}  // namespace
}  // namespace ribbonfall::import
