/*
 * Reads a Bilibili XML fixture and checks which comments it keeps, in what order, and under which
 * reason it counts each comment it skips. It then checks noncharacters in XML character references
 * and in the raw text of protobuf segments. Every test goes through testing::parse_ok, which also
 * checks that read equals kept plus every skipped and filtered count. The fixture mixes valid
 * comments of each mode with one element for each way a comment can fail.
 */
#include <gtest/gtest.h>

#include "import/comments.hpp"
#include "import_test_support.hpp"
#include "support/protobuf_bytes.hpp"

namespace ribbonfall::import {
namespace {

using testing::Expected;

// One comment of each placement and size, out of order, with the elements a
// video page and a live-stream recorder add, and one comment for each reason
// a comment is skipped.
constexpr std::string_view bilibili_fixture = R"(<?xml version="1.0" encoding="UTF-8"?>
<i>
  <chatserver>chat.bilibili.com</chatserver>
  <chatid>1234567</chatid>
  <mission>0</mission>
  <maxlimit>1500</maxlimit>
  <state>0</state>
  <real_name>0</real_name>
  <source>k-v</source>
  <d p="12.5,1,25,16777215,1700000000,0,a1b2c3d4,100001,10">scroll white</d>
  <d p="3.25,5,36,16711680,1700000000,0,a1b2c3d4,100002">top large red</d>
  <d p="3.25,4,18,255,1700000000,0,a1b2c3d4,100003">bottom small blue</d>
  <d p="7,6,25,65280,1700000000,0,a1b2c3d4,100004">reverse green</d>
  <d p="1,2,25,16777215,1700000000,0,a1b2c3d4,100005">mode 2</d>
  <d p=" 1.5 , 3 , 25 , 11259375 ,1700000000,0,a1b2c3d4,100006">mode 3, spaced fields</d>
  <d p="2,7,25,16777215,1700000000,0,a1b2c3d4,100007">[0,0,"1-1",4.5,"positioned"]</d>
  <d p="2,8,25,16777215,1700000000,0,a1b2c3d4,100008">code</d>
  <d p="2,9,25,16777215,1700000000,0,a1b2c3d4,100009">bas</d>
  <d p="-1,1,25,16777215,1700000000,0,a1b2c3d4,100010">before the start</d>
  <d p="soon,1,25,16777215,1700000000,0,a1b2c3d4,100011">no number</d>
  <d p="inf,1,25,16777215,1700000000,0,a1b2c3d4,100012">infinite</d>
  <d p="2,1,25,16777215,1700000000,0,a1b2c3d4,100013">   </d>
  <d p="2,1,25,16777215,1700000000,0,a1b2c3d4,100014"></d>
  <d p="2,1,25,16777215,1700000000,0,a1b2c3d4,100015">bell&#7;</d>
  <d p="2,1,25,16777215,1700000000,0,a1b2c3d4,100016">bad )"
                                              "\xFF\xFE"
                                              R"( bytes</d>
  <d p="2,10,25,16777215,1700000000,0,a1b2c3d4,100017">mode 10</d>
  <d p="2,1,25">three fields</d>
  <d p="2,1,25,16777216,1700000000,0,a1b2c3d4,100018">colour above white</d>
  <d p="2,1,0,16777215,1700000000,0,a1b2c3d4,100019">size 0</d>
  <d>no attributes</d>
  <d p="20,1,25,16777215" uid="42" user="viewer">&lt;b&gt; &amp; <![CDATA[<cdata> & more]]> &#x1F600;</d>
  <d p="9,1,25,0,1700000000,0,a1b2c3d4,100020">  line one
line two  </d>
  <gift ts="3.1" giftname="flower" giftcount="1" cointype="silver" price="0" uid="7" user="fan"/>
  <sc ts="5" price="30" time="60" uid="8" user="fan">a super chat</sc>
  <guard ts="6" level="3" count="1" uid="9" user="fan"/>
  <toast ts="6.5" level="3" uid="9" user="fan"/>
  <BililiveRecorderRecordInfo roomid="1" name="streamer" start_time="2024-01-01T00:00:00+08:00"/>
</i>
)";

// Sizes are ratios of 25: size 36 gives 36 / 25 = 1.44 and size 18 gives 18 / 25 = 0.72. Modes 2
// and 3 read as Scroll, 4 as Bottom, 5 as Top and 6 as Reverse. Colour 16711680 prints as #ff0000,
// and spaces around the fields of p are ignored. The element with only four fields and extra uid
// and user attributes is still kept. Its entities, CDATA and character reference join into one
// text, and the two-line text is trimmed at both ends but keeps its inner newline.
TEST(BilibiliReader, KeepsTimesPlacementsSizesAndColoursInTimeOrder) {
    const ImportResult result = testing::parse_ok(bilibili_fixture);
    EXPECT_EQ(result.format, Format::Bilibili);
    testing::expect_comments(result,
                             {
                                 {"mode 2", 1, 1.0, "#ffffff", Placement::Scroll},
                                 {"mode 3, spaced fields", 1.5, 1.0, "#abcdef", Placement::Scroll},
                                 // Equal times keep the file's order.
                                 {"top large red", 3.25, 1.44, "#ff0000", Placement::Top},
                                 {"bottom small blue", 3.25, 0.72, "#0000ff", Placement::Bottom},
                                 {"reverse green", 7, 1.0, "#00ff00", Placement::Reverse},
                                 {"line one\nline two", 9, 1.0, "#000000", Placement::Scroll},
                                 {"scroll white", 12.5, 1.0, "#ffffff", Placement::Scroll},
                                 {"<b> & <cdata> & more \xF0\x9F\x98\x80", 20, 1.0, "#ffffff", Placement::Scroll},
                             });
}

// The 27 read are 8 kept and 19 skipped. Modes 7, 8 and 9 are scripted. Times -1, soon and inf are
// bad. The blank and empty texts count as empty text. Mode 10, three fields, colour 16777216, size
// 0 and the missing p attribute are bad attributes. The gift, sc, guard and toast elements count
// as gift or super chat. Page elements such as chatid and the recorder info element are not
// counted at all.
TEST(BilibiliReader, CountsEverySkippedComment) {
    const ImportResult result = testing::parse_ok(bilibili_fixture);
    const std::map<std::string, std::uint64_t> expected = {
        {"scripted", 3},      {"bad time", 3},       {"empty text", 2},         {"control characters", 1},
        {"invalid UTF-8", 1}, {"bad attributes", 5}, {"gift or super chat", 4},
    };
    EXPECT_EQ(result.counts.skipped, expected);
    EXPECT_EQ(result.counts.read, 8u + 19u);
    EXPECT_TRUE(result.counts.filtered.empty());
}

// A root holding only page elements is still detected as Bilibili, with nothing read.
TEST(BilibiliReader, EmptyRootGivesNoComments) {
    const ImportResult result = testing::parse_ok("<i><chatid>1</chatid></i>");
    EXPECT_EQ(result.format, Format::Bilibili);
    EXPECT_TRUE(result.comments.empty());
    EXPECT_EQ(result.counts.read, 0u);
}

// U+FFFE, U+FFFF and the other noncharacters skip their comment, as control
// characters do, from the XML file's character references and from the raw
// bytes of a protobuf segment alike.
TEST(BilibiliReader, NoncharactersSkipTheirComment) {
    using ribbonfall::testing::protobuf::bytes_field;
    using ribbonfall::testing::protobuf::number_field;
    // Builds one segment element inside field 1: field 2 holds the time in milliseconds, field 5
    // the colour and field 7 the text. So 2000 reads as 2.0 seconds, and with no size or mode
    // field the kept comment has ratio 1.0 and Scroll.
    const auto element = [](std::uint64_t ms, std::string_view text) {
        return bytes_field(1, number_field(2, ms) + number_field(5, 0xFFFFFF) + bytes_field(7, text));
    };
    struct Case {
        const char* name;
        std::string content;
    };
    const Case cases[] = {
        {"XML, U+FFFF", R"(<i><d p="1,1,25,16777215">ok&#xFFFF;</d><d p="2,1,25,16777215">kept</d></i>)"},
        {"XML, U+FFFE alone", R"(<i><d p="1,1,25,16777215">&#xFFFE;</d><d p="2,1,25,16777215">kept</d></i>)"},
        {"XML, U+FDD0", R"(<i><d p="1,1,25,16777215">a&#xFDD0;b</d><d p="2,1,25,16777215">kept</d></i>)"},
        {"XML, U+10FFFF", R"(<i><d p="1,1,25,16777215">&#x10FFFF; end</d><d p="2,1,25,16777215">kept</d></i>)"},
        {"protobuf, U+FFFF", element(1000, "ok\xEF\xBF\xBF") + element(2000, "kept")},
        {"protobuf, U+1FFFE", element(1000, "\xF0\x9F\xBF\xBE ok") + element(2000, "kept")},
    };
    // Each case has a bad comment at time 1 and a good one at time 2. Only the later comment may
    // stay, and the first must count once under noncharacters, whether the noncharacter stands
    // alone or at the start, middle or end of the text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImportResult result = testing::parse_ok(c.content);
        testing::expect_comments(result, {{"kept", 2.0, 1.0, "#ffffff", Placement::Scroll}});
        EXPECT_EQ(result.counts.skipped, (std::map<std::string, std::uint64_t>{{"noncharacters", 1}}));
    }
}

}  // namespace
}  // namespace ribbonfall::import
