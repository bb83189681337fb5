/*
 * Tests the reader for comma- and tab-separated tables of timed comments, whose header must name
 * time and text columns in any case and order. Each row passes through quoting, line-break
 * handling and the reading of its time, colour, size and mode cells, and the comments it yields
 * are sorted by time. Rows with empty text, a time before the start or control characters are
 * counted as skipped. A cell that cannot be read at all stops the whole file with a message naming
 * the file and the line. Content is passed with the name t.csv, so every error begins with that
 * name.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "import/comments.hpp"
#include "import_test_support.hpp"
#include "table.hpp"

namespace ribbonfall::import {
namespace {

// "1:05.5" gives 65.5 s. Sizes 36, small, big and 18 give 1.44, 0.64, 1.44 and 0.72, each number
// read over 25. Colour ff8800 without a hash reads as hex, and 255 as #0000ff. A row may have
// fewer fields than the header, as the .5 row does, and its missing cells give white, standard
// size and Scroll.
TEST(TableReader, ReadsCsvColumnsInAnyOrderWithQuotingAndDefaults) {
    // A byte order mark, header names in any case and order, an extra
    // column, CRLF line ends, quoted separators, quotes and line breaks,
    // blank lines and an all-empty row.
    const std::string csv =
        "\xEF\xBB\xBF"
        "Text,TIME,Colour,mode,size,author\r\n"
        "\"hello, \"\"world\"\"\",1:05.5,#FF0000,top,36,me\r\n"
        "plain,12,ff8800,BOTTOM,small,\r\n"
        "\r\n"
        "\"two\r\nlines\",0:00:03,16777215,reverse,big,x\r\n"
        ",,,,,\r\n"
        "   \r\n"
        "caf\xC3\xA9,.5\r\n"
        "  \"spaced quotes\"  ,2,255,scroll,18,\r\n"
        "   ,2\r\n"
        "before the start,-3\r\n"
        "\"bad\x01\",4\r\n";
    const ImportResult result = testing::parse_ok(csv);
    EXPECT_EQ(result.format, Format::Table);
    testing::expect_comments(result, {
                                         {"caf\xC3\xA9", 0.5, 1.0, "#ffffff", Placement::Scroll},
                                         {"spaced quotes", 2, 0.72, "#0000ff", Placement::Scroll},
                                         {"two\nlines", 3, 1.44, "#ffffff", Placement::Reverse},
                                         {"plain", 12, 0.64, "#ff8800", Placement::Bottom},
                                         {"hello, \"world\"", 65.5, 1.44, "#ff0000", Placement::Top},
                                     });
    // The blank lines and the all-empty row are counted nowhere. The spaces-only text is empty
    // text, -3 is a bad time and the row with the control byte is control characters. A time
    // before the start is only skipped here, while an unreadable time stops the file.
    const std::map<std::string, std::uint64_t> skipped = {
        {"empty text", 1}, {"bad time", 1}, {"control characters", 1}};
    EXPECT_EQ(result.counts.skipped, skipped);
}

// Every line break a comment may carry means one thing: a new line, kept
// as "\n" for the layout, the video and every writer alike.
TEST(TableReader, EveryLineBreakInATextBecomesALineFeed) {
    struct Case {
        const char* name;
        std::string cell;  // quoted in the table
        std::string kept;
    };
    // CR followed by LF is one break, but LF followed by CR is two. Breaks at the very start and
    // end are trimmed. Characters whose encodings sit just beside the separators pass unchanged.
    const Case cases[] = {
        {"LF", "a\nb", "a\nb"},
        {"CRLF", "a\r\nb", "a\nb"},
        {"CR", "a\rb", "a\nb"},
        {"LF after CR: two breaks", "a\n\rb", "a\n\nb"},
        {"NEL",
         "a\xC2\x85"
         "b",
         "a\nb"},
        {"LINE SEPARATOR", "ls\xE2\x80\xA8sep", "ls\nsep"},
        {"PARAGRAPH SEPARATOR",
         "a\xE2\x80\xA9"
         "b",
         "a\nb"},
        {"all in one",
         "1\xE2\x80\xA8"
         "2\r\n3\xC2\x85"
         "4",
         "1\n2\n3\n4"},
        {"trimmed around", "\xE2\x80\xA8x\xC2\x85", "x"},
        {"neighbours of the separators stay", "\xE2\x80\xA7\xE2\x80\xAA", "\xE2\x80\xA7\xE2\x80\xAA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cell is quoted so that raw CR and LF stay inside the field instead of ending the
        // record.
        const ImportResult result = testing::parse_ok("time,text\n1,\"" + c.cell + "\"\n");
        ASSERT_EQ(result.comments.size(), 1u);
        EXPECT_EQ(result.comments[0].text, c.kept);
    }
    // The other C1 controls are still no text.
    const ImportResult result = testing::parse_ok(
        "time,text\n1,a\xC2\x86"
        "b\n");
    EXPECT_TRUE(result.comments.empty());
    // at() throws if the reason is absent, which gtest reports as a failure.
    EXPECT_EQ(result.counts.skipped.at("control characters"), 1u);
}

TEST(TableReader, ReadsTabSeparatedTables) {
    // With tab separation a comma is ordinary text and a quoted tab stays in the field. The second
    // row has no mode cell, so it scrolls.
    const ImportResult result = testing::parse_ok("time\ttext\tmode\n1.5\ta, b\ttop\n2\t\"quoted\ttab\"\n");
    testing::expect_comments(result, {
                                         {"a, b", 1.5, 1.0, "#ffffff", Placement::Top},
                                         {"quoted\ttab", 2, 1.0, "#ffffff", Placement::Scroll},
                                     });
}

TEST(TableReader, TimeNotations) {
    struct Case {
        std::string_view time;
        double seconds;  // NaN: refused
    };
    // NaN marks a refusal and is tested with std::isnan, since NaN never equals itself.
    const double refused = std::nan("");
    // Each part after a colon needs two digits and must be below 60, while the leading minutes may
    // go past 59 (75:00 is 4500 s). In h:mm:ss both later parts need two digits, so 1:2:03 is
    // refused. Exponents, signs, inf, nan, commas and empty parts are all refused.
    const Case cases[] = {
        {"0", 0},
        {"12", 12},
        {"12.25", 12.25},
        {".5", 0.5},
        {"5.", 5},
        {"1:05", 65},
        {"01:05.250", 65.25},
        {"75:00", 4500},
        {"0:00:03", 3},
        {"1:02:03.5", 3723.5},
        {"abc", refused},
        {"1:5", refused},
        {"1:60", refused},
        {"1:61:00", refused},
        {"1:2:03", refused},
        {"1:02:03:04", refused},
        {"1e3", refused},
        {"inf", refused},
        {"nan", refused},
        {"+5", refused},
        {"1,5", refused},
        {":30", refused},
        {"1:", refused},
        {"1:3a", refused},
        {"1.2.3", refused},
        {"-", refused},
        {"1 2", refused},
    };
    for (const Case& c : cases) {
        // Quoted, so "1,5" stays one field.
        const std::string csv = "time,text\n\"" + std::string(c.time) + "\",x\n";
        Result<ImportResult> result = parse_comments(csv, "t.csv", std::nullopt);
        if (std::isnan(c.seconds)) {
            ASSERT_FALSE(result.ok()) << c.time;
            EXPECT_EQ(result.error().display().rfind("t.csv:2: bad time \"", 0), 0u) << result.error().display();
        } else {
            ASSERT_TRUE(result.ok()) << c.time << ": " << result.error().display();
            ASSERT_EQ(result.value().comments.size(), 1u) << c.time;
            EXPECT_DOUBLE_EQ(result.value().comments[0].time, c.seconds) << c.time;
        }
    }
}

TEST(TableReader, ColourAndSizeNotations) {
    struct Case {
        std::string_view colour;
        std::string_view size;
        std::string_view expected_colour;
        double expected_ratio;
    };
    // Colour is #rrggbb in any case, or six hex digits without a hash (read as hex even when every
    // digit is decimal), or else a decimal up to 16777215. Size is a number over 25 (50 gives 2.0,
    // 12.5 gives 0.5) or a name in any case. Empty cells give white and 1.0.
    const Case cases[] = {
        {"", "", "#ffffff", 1.0},
        {"#A0b1C2", "25", "#a0b1c2", 1.0},
        {"a0b1c2", "50", "#a0b1c2", 2.0},
        {"123456", "12.5", "#123456", 0.5},  // six hex digits read as rrggbb
        {"65280", "SMALL", "#00ff00", 0.64},
        {"0", "Medium", "#000000", 1.0},
        {"16777215", "big", "#ffffff", 1.44},
    };
    for (const Case& c : cases) {
        const std::string csv = "time,text,color,size\n1,x," + std::string(c.colour) + "," + std::string(c.size) + "\n";
        const ImportResult result = testing::parse_ok(csv);
        ASSERT_EQ(result.comments.size(), 1u) << c.colour;
        EXPECT_EQ(result.comments[0].colour, c.expected_colour) << c.colour;
        EXPECT_DOUBLE_EQ(result.comments[0].size_ratio, c.expected_ratio) << c.size;
    }
}

// Every one of these stops the read. Only the start of the message is compared, so longer tails
// are allowed. A row may have fewer fields than the header, but more is an error.
TEST(TableReader, UnreadableRowsStopWithFileAndLine) {
    struct Case {
        std::string_view content;
        std::string_view error_start;
    };
    const Case cases[] = {
        {"time,text\nabc,hi\n", "t.csv:2: bad time \"abc\""},
        {"time,text\n,hi\n", "t.csv:2: no time"},
        {"time,text,mode\n1,hi,sideways\n", "t.csv:2: bad mode \"sideways\""},
        {"time,text,colour\n1,hi,#12345\n", "t.csv:2: bad colour \"#12345\""},
        {"time,text,colour\n1,hi,16777216\n", "t.csv:2: bad colour \"16777216\""},
        {"time,text,colour\n1,hi,red\n", "t.csv:2: bad colour \"red\""},
        {"time,text,size\n1,hi,0\n", "t.csv:2: bad size \"0\""},
        {"time,text,size\n1,hi,-1\n", "t.csv:2: bad size \"-1\""},
        {"time,text,size\n1,hi,huge\n", "t.csv:2: bad size \"huge\""},
        {"time,text\n1,hello, world\n", "t.csv:2: 3 fields, but the header names 2"},
        {"time,text\n1,\"never closed\n\n", "t.csv:2: a quoted field is never closed"},
        {"time,text\n1,\"a\"b\n", "t.csv:2: text after a closing quote"},
        {"start,words\n1,2\n", "t.csv:1: the first line must be a header naming the columns time and text"},
        {"time,text,TIME\n1,2,3\n", "t.csv:1: the header names the column \"time\" twice"},
        {"", "t.csv: empty file"},
        {"\n \n", "t.csv: empty file"},
        {"\xEF\xBB\xBF \t\r\n", "t.csv: empty file"},
        {"\"\"\n", "t.csv:1: no header line"},
        // A line of separators alone is no header, and no row when it has more fields than the header.
        {"time,text\n1,a\n,,\n", "t.csv:3: separators and no value, more fields than the header names"},
        {"time,text\n1,a\n , \"\" ,\n", "t.csv:3: separators and no value, more fields"},
        {"\n,\ntime,text\n", "t.csv:2: separators and no value where the header should be"},
        {"time\ttext\n1\ta\n\t\t\n", "t.csv:3: separators and no value, more fields"},
        // Lines are counted through quoted line breaks and blank lines.
        {"\n\ntime,text\n1,\"a\nb\"\n\nxx,c\n", "t.csv:7: bad time \"xx\""},
        {"time,text\r\n1,\"a\r\nb\"\r\nxx,c\r\n", "t.csv:4: bad time \"xx\""},
        {"time,text\rxx,c\r", "t.csv:2: bad time \"xx\""},
        // Long or binary values are cut and made printable in messages.
        {"time,text\n12345678901234567890123456789012345678901234567890x,c\n",
         "t.csv:2: bad time \"1234567890123456789012345678901234567890…\""},
        {"time,text\n\x01\xFF,c\n", "t.csv:2: bad time \"?\xEF\xBF\xBD\""},
    };
    for (const Case& c : cases) {
        // Format::Table is forced, so even content that looks like no table reaches this reader.
        Result<ImportResult> result = parse_comments(c.content, "t.csv", Format::Table);
        ASSERT_FALSE(result.ok()) << c.content;
        EXPECT_EQ(result.error().display().rfind(c.error_start, 0), 0u) << "got: " << result.error().display();
    }
}

// max_table_fields - 1 commas make a line of max_table_fields empty fields. time,text plus all but
// one of those commas reaches the cap exactly, and all of them puts the line one field over. The
// two text cases differ by one byte: one is read and the other refused.
TEST(TableReader, RecordsPastTheCapsAreRefusedBeforeTheyAreHeld) {
    const std::string fields_at_cap(detail::max_table_fields - 1, ',');
    const std::string bytes_at_cap(detail::max_table_record_bytes, 'x');
    struct Case {
        const char* what;
        std::string content;
        std::string error_start;  // empty: read
    };
    const Case cases[] = {
        {"a header of as many fields as may be", "time,text" + fields_at_cap.substr(1) + "\n1,a\n", ""},
        {"a header of a field more", "time,text" + fields_at_cap + "\n1,a\n", "t.csv:1: more than 10000 fields"},
        {"a header of separators alone", fields_at_cap + fields_at_cap + "\n", "t.csv:1: more than 10000 fields"},
        {"a row of a field more", "time,text\n1,a" + fields_at_cap + "\n", "t.csv:2: more than 10000 fields"},
        {"a text as long as may be", "time,text\n1," + bytes_at_cap.substr(3) + "\n", ""},
        {"a text a byte longer", "time,text\n1," + bytes_at_cap.substr(2) + "\n",
         "t.csv:2: a record longer than 1 MiB"},
        {"a quote left open", "time,text\n1,\"" + bytes_at_cap + "\",\n",
         "t.csv:2: a record longer than 1 MiB (is a closing quote missing?)"},
        {"a first line that never ends", bytes_at_cap + bytes_at_cap, "t.csv:1: a record longer than 1 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Result<ImportResult> result = parse_comments(c.content, "t.csv", Format::Table);
        if (c.error_start.empty()) {
            ASSERT_TRUE(result.ok()) << result.error().display();
            // A read case must yield exactly one row, the single data line after the header.
            EXPECT_EQ(result.value().counts.read, 1u);
        } else {
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error().display().rfind(c.error_start, 0), 0u) << result.error().display();
        }
    }
}

}  // namespace
}  // namespace ribbonfall::import
