/*
 * Checks that a NicoNico XML packet is read into timed, styled comments and that every skipped
 * comment is counted under its reason. Each <chat> vpos is taken as hundredths of a second. Its
 * space-separated mail commands set placement, size and colour, and a later command overrides an
 * earlier one of the same kind. Each colour name maps to one fixed hex value.
 */
#include <gtest/gtest.h>

#include "import/comments.hpp"
#include "import_test_support.hpp"

namespace ribbonfall::import {
namespace {

// The fixture has 18 <chat> elements: 10 are kept and 8 are skipped. Skipped are two deletions,
// one /nicoad line, a negative vpos and a missing vpos, text that is only an ideographic space, a
// control character, and text ending in a lone UTF-8 lead byte. The separate literal "caf\xC3"
// keeps that byte out of the raw string.
constexpr std::string_view niconico_fixture = R"(<?xml version="1.0" encoding="UTF-8"?>
<packet>
  <thread resultcode="0" thread="1300000000" last_res="20" ticket="0x1" revision="1" server_time="1700000000"/>
  <leaf thread="1300000000" count="20"/>
  <chat thread="1300000000" no="1" vpos="1234" date="1700000000" mail="184" user_id="abc" anonymity="1">default style</chat>
  <chat thread="1300000000" no="2" vpos="150" date="1700000000" mail="ue big red">top big red</chat>
  <chat no="3" vpos="300" mail="shita small #00FF80">bottom small hex</chat>
  <chat no="4" vpos="400" mail="naka medium nobleviolet @5 full mincho">premium colour</chat>
  <chat no="5" vpos="500" mail="  UE   shita	cyan2 pink ">later commands win</chat>
  <chat no="6" vpos="600" mail="unknown #12345 #gggggg 184">unknown words</chat>
  <chat no="7" vpos="700" mail="big small madyellow">size and colour</chat>
  <chat no="8" vpos="150" mail="black2">same time, later in the file</chat>
  <chat no="9" vpos="800" deleted="1">removed</chat>
  <chat no="10" vpos="800" deleted="2">removed by the owner</chat>
  <chat no="11" vpos="800" deleted="0">not removed</chat>
  <chat no="12" vpos="900" mail="ue">/nicoad {"totalAdPoint":100}</chat>
  <chat no="13" vpos="-5">before the start</chat>
  <chat no="14">no vpos</chat>
  <chat no="15" vpos="900">　</chat>
  <chat no="16" vpos="900">&#27;[31m</chat>
  <chat no="17" vpos="950">)"
                                              "caf\xC3"
                                              R"(</chat>
  <chat no="18" vpos="1000" mail="purple2">日本語のコメント
二行目</chat>
  <view_counter video="1" id="sm1" mylist="0"/>
</packet>
)";

// Expected comments are sorted by time, and ties keep file order: chat 2 and chat 8 both have vpos
// 150, so chat 2 comes first. Chat 1 (vpos 1234, 12.34 s) comes last even though it is first in
// the file.
TEST(NicoNicoReader, ReadsVposMailCommandsAndColourNames) {
    const ImportResult result = testing::parse_ok(niconico_fixture);
    EXPECT_EQ(result.format, Format::NicoNico);
    // Each row gives text, seconds, size ratio, colour and placement. Examples: "big" gives 1.44
    // and "small" gives 0.64. In "big small madyellow" the later size wins, giving 0.64. Unknown
    // words, "#12345", "#gggggg" and "184" leave the defaults: white, 1.0, scroll.
    testing::expect_comments(result, {
                                         {"top big red", 1.5, 1.44, "#ff0000", Placement::Top},
                                         {"same time, later in the file", 1.5, 1.0, "#666666", Placement::Scroll},
                                         {"bottom small hex", 3, 0.64, "#00ff80", Placement::Bottom},
                                         {"premium colour", 4, 1.0, "#6633cc", Placement::Scroll},
                                         {"later commands win", 5, 1.0, "#ff8080", Placement::Bottom},
                                         {"unknown words", 6, 1.0, "#ffffff", Placement::Scroll},
                                         {"size and colour", 7, 0.64, "#999900", Placement::Scroll},
                                         {"not removed", 8, 1.0, "#ffffff", Placement::Scroll},
                                         {"日本語のコメント\n二行目", 10, 1.0, "#6633cc", Placement::Scroll},
                                         {"default style", 12.34, 1.0, "#ffffff", Placement::Scroll},
                                     });
}

TEST(NicoNicoReader, CountsEverySkippedComment) {
    const ImportResult result = testing::parse_ok(niconico_fixture);
    // Eight reasons sum to 8, matching the skipped chats in the fixture. A deleted value of 0 does
    // not count as deleted.
    const std::map<std::string, std::uint64_t> expected = {
        {"deleted", 2},    {"scripted", 1},           {"bad time", 2},
        {"empty text", 1}, {"control characters", 1}, {"invalid UTF-8", 1},
    };
    EXPECT_EQ(result.counts.skipped, expected);
    // Read counts every chat, kept or skipped: 10 kept plus 8 skipped.
    EXPECT_EQ(result.counts.read, 10u + 8u);
}

TEST(NicoNicoReader, EveryColourNameHasItsValue) {
    const std::pair<std::string_view, std::string_view> names[] = {
        {"white", "#ffffff"},     {"red", "#ff0000"},           {"pink", "#ff8080"},
        {"orange", "#ffc000"},    {"yellow", "#ffff00"},        {"green", "#00ff00"},
        {"cyan", "#00ffff"},      {"blue", "#0000ff"},          {"purple", "#c000ff"},
        {"black", "#000000"},     {"white2", "#cccc99"},        {"niconicowhite", "#cccc99"},
        {"red2", "#cc0033"},      {"truered", "#cc0033"},       {"pink2", "#ff33cc"},
        {"orange2", "#ff6600"},   {"passionorange", "#ff6600"}, {"yellow2", "#999900"},
        {"madyellow", "#999900"}, {"green2", "#00cc66"},        {"elementalgreen", "#00cc66"},
        {"cyan2", "#00cccc"},     {"blue2", "#3399ff"},         {"marineblue", "#3399ff"},
        {"purple2", "#6633cc"},   {"nobleviolet", "#6633cc"},   {"black2", "#666666"},
    };
    for (const auto& [name, hex] : names) {
        // The mail starts with "black" so that each name must override a colour already set. For
        // "white", a name that was not recognised would leave #000000 instead of #ffffff.
        const std::string xml = "<packet><chat vpos=\"0\" mail=\"black " + std::string(name) + "\">x</chat></packet>";
        const ImportResult result = testing::parse_ok(xml);
        ASSERT_EQ(result.comments.size(), 1u) << name;
        EXPECT_EQ(result.comments[0].colour, hex) << name;
    }
}

}  // namespace
}  // namespace ribbonfall::import
