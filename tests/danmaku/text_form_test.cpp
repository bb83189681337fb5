/*
 * Checks the JSON text form through the reference tree writer to_text. Floats print in their
 * shortest round-tripping form, integers print plain, non-finite floats print as null, and strings
 * are escaped only where JSON requires it. Objects are laid out with two-space indents and their
 * keys sorted by bytes. One test instead drives write_xml_escaped and xml_left_out directly
 * through a StringSink, to check which characters XML output keeps, escapes or drops.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "danmaku/text_form.hpp"
#include "oracle/timeline_tree.hpp"

// Numbers and strings are the writer's own; the layout rules are checked on
// the reference tree writer, which the streamed document must equal.
using ribbonfall::danmaku::json::Array;
using ribbonfall::danmaku::json::Object;
using ribbonfall::danmaku::json::Value;
using ribbonfall::danmaku::oracle::to_text;

// The cases show where the form switches. Decimal notation is used from 0.00001 up to
// 9999999999999998.0, and exponent form from 1e-6 downward and from 1e16 upward. Whole values
// written in decimal keep a trailing .0 so they read back as floats, and -0.0 keeps its sign.
TEST(TextForm, FloatsUseTheShortestFormThatReadsBack) {
    const std::pair<double, const char*> cases[] = {
        {25.0, "25.0"},
        {180000.0, "180000.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {29.97, "29.97"},
        {0.6, "0.6"},
        {-0.5528645833333334, "-0.5528645833333334"},
        {0.1 + 0.2, "0.30000000000000004"},
        {0.00001, "0.00001"},
        {0.000001, "1e-6"},
        {1.5e-7, "1.5e-7"},
        {-2.5e-10, "-2.5e-10"},
        {1e15, "1000000000000000.0"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e16"},
        {1.2345678901234568e17, "1.2345678901234568e17"},
        {1e300, "1e300"},
        {-4.0, "-4.0"},
    };
    for (const auto& [value, text] : cases) {
        // Streaming the double into the failure message identifies the case, using the stream's
        // own formatting rather than the writer's.
        EXPECT_EQ(to_text(Value(value)), text) << "for " << value;
    }
}

// A Value built from an integer type prints with no decimal point, so 60 and 60.0 stay distinct.
// The int64 minimum and the uint64 maximum show that both the signed and the unsigned range print
// whole.
TEST(TextForm, IntegersArePlainAndDistinctFromFloats) {
    EXPECT_EQ(to_text(Value(60)), "60");
    EXPECT_EQ(to_text(Value(60.0)), "60.0");
    EXPECT_EQ(to_text(Value(std::int64_t{-117})), "-117");
    EXPECT_EQ(to_text(Value(std::numeric_limits<std::int64_t>::min())), "-9223372036854775808");
    EXPECT_EQ(to_text(Value(std::numeric_limits<std::uint64_t>::max())), "18446744073709551615");
}

// NaN and both infinities have no JSON number form, so each one prints as null.
TEST(TextForm, NonFiniteFloatsBecomeNull) {
    EXPECT_EQ(to_text(Value(std::numeric_limits<double>::quiet_NaN())), "null");
    EXPECT_EQ(to_text(Value(std::numeric_limits<double>::infinity())), "null");
    EXPECT_EQ(to_text(Value(-std::numeric_limits<double>::infinity())), "null");
}

TEST(TextForm, StringsEscapeOnlyQuotesBackslashesAndControls) {
    const std::pair<std::string, const char*> cases[] = {
        {"plain", R"("plain")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"back\\slash", R"("back\\slash")"},
        {"a\nb\tc\rd\be\ff", R"("a\nb\tc\rd\be\ff")"},
        {std::string("nul\0!", 5), R"("nul\u0000!")"},
        {"\x1b[0m\x1f", R"("\u001b[0m\u001f")"},
        {"a/b \x7f", "\"a/b \x7f\""},
        {"弹幕 🎬", "\"弹幕 🎬\""},
        {"<p>&amp;</p>", R"("<p>&amp;</p>")"},
        // Long enough to take the eight-bytes-at-a-time scan, with the escape late.
        {"0123456789abcdefghijklmnopqrstuv\"w", R"("0123456789abcdefghijklmnopqrstuv\"w")"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(to_text(Value(value)), text);
    }
}

// Each case gives the input, the exact escaped output and how many characters xml_left_out counts.
// Markup characters become entities, and tab, newline and carriage return become numeric
// references. Other controls, surrogates and noncharacters are removed, each counted once per
// character rather than per byte; for example, two three-byte noncharacters count 2.
TEST(TextForm, XmlTextKeepsEveryCharacterXmlAllowsButNoncharacters) {
    struct Case {
        std::string text;
        std::string written;
        std::size_t left_out;
    };
    const Case cases[] = {
        {"弹幕 🎬 plain", "弹幕 🎬 plain", 0},
        {"a&b<c>\"d'", "a&amp;b&lt;c&gt;&quot;d&apos;", 0},
        {"tab\tline\ncr\r", "tab&#9;line&#10;cr&#13;", 0},
        {std::string("nul\0bell\x07", 9), "nulbell", 2},
        // Three-byte neighbours of the noncharacters: a fullwidth "!", U+FDCF,
        // U+FDF0, U+FFFD, and a private-use character.
        {"\xEF\xBC\x81\xEF\xB7\x8F\xEF\xB7\xB0\xEF\xBF\xBD\xEE\x80\x80",
         "\xEF\xBC\x81\xEF\xB7\x8F\xEF\xB7\xB0\xEF\xBF\xBD\xEE\x80\x80", 0},
        {"ok\xEF\xBF\xBF", "ok", 1},              // U+FFFF
        {"\xEF\xBF\xBE<", "&lt;", 1},             // U+FFFE
        {"a\xEF\xB7\x90\xEF\xB7\xAF!", "a!", 2},  // U+FDD0, U+FDEF
        // U+1FFFF and U+10FFFE left out, U+1FFFD kept.
        {"\xF0\x9F\xBF\xBF\xF4\x8F\xBF\xBE\xF0\x9F\xBF\xBD", "\xF0\x9F\xBF\xBD", 2},
        {"a\xED\xA0\x80\xED\xBF\xBF!", "a!", 2},  // surrogates U+D800, U+DFFF
        {"\xEF\xBF\xBF", "", 1},
    };
    for (const Case& c : cases) {
        // PrintToString shows the input's raw bytes, which identifies a failing case even when its
        // text holds invisible characters.
        SCOPED_TRACE(::testing::PrintToString(c.text));
        ribbonfall::danmaku::text_form::StringSink sink;
        ribbonfall::danmaku::text_form::write_xml_escaped(c.text, sink);
        EXPECT_EQ(sink.str(), c.written);
        // The count is taken from the same input separately from the sink, and it must match the
        // number of characters the written output lost.
        EXPECT_EQ(ribbonfall::danmaku::text_form::xml_left_out(c.text), c.left_out);
    }
}

// The 10000-byte string has a quote at index 9000, so the escape falls far into the text. The
// expected result is the whole string quoted, with only that byte replaced by \".
TEST(TextForm, StringLongerThanTheSinkBufferIsWrittenWhole) {
    std::string big(10000, 'x');
    big[9000] = '"';
    std::string expected = "\"";
    expected += big.substr(0, 9000) + "\\\"" + big.substr(9001) + "\"";
    EXPECT_EQ(to_text(Value(big)), expected);
}

// Empty objects and arrays print as {} and [] on their key's line, and a top-level empty object is
// just {}. Nonempty containers put each member on its own line, two spaces deeper, with no
// trailing comma and no final newline. Keys come out sorted, so "a" precedes "b" even though it
// was inserted second.
TEST(TextForm, LayoutIndentsTwoSpacesAndKeepsEmptyContainersInline) {
    Value doc = Object{
        {"b", Array{1, 2.5}},
        {"a", Object{}},
        {"c", Array{}},
        {"d", Object{{"x", nullptr}, {"y", true}}},
    };
    EXPECT_EQ(to_text(doc),
              "{\n"
              "  \"a\": {},\n"
              "  \"b\": [\n"
              "    1,\n"
              "    2.5\n"
              "  ],\n"
              "  \"c\": [],\n"
              "  \"d\": {\n"
              "    \"x\": null,\n"
              "    \"y\": true\n"
              "  }\n"
              "}");
    EXPECT_EQ(to_text(Object{}), "{}");
}

// Keys sort by raw byte value. Space (0x20) comes before uppercase, uppercase before underscore
// (0x5F), and underscore before lowercase. The multibyte "é" comes after all ASCII because its
// lead byte is above 0x7F.
TEST(TextForm, MembersFollowByteOrderNotInsertionOrder) {
    Object o;
    for (const char* key : {"name", "_x", "OTIO_SCHEMA", "Zeta", " lead", "a", "Resolve OTIO", "Resolve_OTIO", "é"}) {
        o.set(key, 0);
    }
    o.set("name", 1);  // replaces, does not duplicate
    EXPECT_EQ(to_text(o),
              "{\n  \" lead\": 0,\n  \"OTIO_SCHEMA\": 0,\n  \"Resolve OTIO\": 0,\n  \"Resolve_OTIO\": 0,\n"
              "  \"Zeta\": 0,\n  \"_x\": 0,\n  \"a\": 0,\n  \"name\": 1,\n  \"é\": 0\n}");
}

// Numeric-looking keys compare as strings. "1000" sorts before "60" because '1' < '6', and "-5"
// comes first because '-' is below every digit.
TEST(TextForm, NumericKeysSortAsText) {
    Object keys{{"60", 1}, {"0", 0}, {"-5", 2}, {"1000", 3}};
    EXPECT_EQ(to_text(keys), "{\n  \"-5\": 2,\n  \"0\": 0,\n  \"1000\": 3,\n  \"60\": 1\n}");
}
