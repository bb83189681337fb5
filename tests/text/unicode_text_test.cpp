#include <gtest/gtest.h>

#include "text/unicode_text.hpp"

namespace ribbonfall::text {
namespace {

TEST(Utf8Validation, Table) {
    struct Case {
        std::string_view text;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"abc123", true},
        {"\xC3\xA9", true},          // é
        {"\xE4\xB8\xAD", true},      // 中
        {"\xF0\x9F\x98\x80", true},  // emoji, 4 bytes
        {"\xEF\xBF\xBF", true},      // U+FFFF
        {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
        {std::string_view("a\0b", 3), true},
        {"\xC3", false},              // cut short
        {"\x80", false},              // lone continuation byte
        {"\xC0\xAF", false},          // overlong "/"
        {"\xE0\x80\xAF", false},      // overlong
        {"\xF0\x80\x80\xAF", false},  // overlong
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\xFF\xFE", false},
        {"abc\xE4\xB8", false},
        {"\xE5\xBC", false},  // 弹 cut short
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_valid_utf8(c.text), c.valid) << ::testing::PrintToString(std::string(c.text));
    }
}

TEST(Utf8Repair, IllFormedSequencesBecomeReplacementCharacters) {
    // Each maximal ill-formed subpart becomes one U+FFFD, as browsers decode.
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        std::string_view text;
        std::string repaired;
    };
    const Case cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"\xE5\xBC\xB9\xE5\xB9\x95", "\xE5\xBC\xB9\xE5\xB9\x95"},  // 弹幕 stays
        {std::string_view("a\0b", 3), std::string("a\0b", 3)},
        {"\xFF\xFE error", r + r + " error"},
        {"a\xC3", "a" + r},                   // cut short at the end
        {"\xE5\xBC x", r + " x"},             // two bytes of a three-byte sequence: one mark
        {"\xF0\x9F\x98", r},                  // three bytes of a four-byte one
        {"\xC0\xAF", r + r},                  // overlong: the lead cannot start anything
        {"\xE0\x80\xAF", r + r + r},          // overlong three-byte form
        {"\xED\xA0\x80", r + r + r},          // surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
        {"\x80\x80", r + r},                  // lone continuation bytes
        {"\xC3\xA9\xFF\xC3\xA9", "\xC3\xA9" + r + "\xC3\xA9"},
    };
    for (const auto& c : cases) {
        const std::string repaired = replace_invalid_utf8(c.text);
        EXPECT_EQ(repaired, c.repaired) << ::testing::PrintToString(std::string(c.text));
        EXPECT_TRUE(is_valid_utf8(repaired)) << ::testing::PrintToString(std::string(c.text));
    }
}

// c in UTF-8; surrogates too, as text joined from UTF-16 halves holds them.
std::string utf8(char32_t c) {
    std::string out;
    const auto byte = [&out](char32_t b) { out += static_cast<char>(b); };
    if (c < 0x80) {
        byte(c);
    } else if (c < 0x800) {
        byte(0xC0 | c >> 6);
        byte(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        byte(0xE0 | c >> 12);
        byte(0x80 | (c >> 6 & 0x3F));
        byte(0x80 | (c & 0x3F));
    } else {
        byte(0xF0 | c >> 18);
        byte(0x80 | (c >> 12 & 0x3F));
        byte(0x80 | (c >> 6 & 0x3F));
        byte(0x80 | (c & 0x3F));
    }
    return out;
}

TEST(Noncharacters, TheBlockAndTheLastTwoOfEveryPlaneButNotTheirNeighbours) {
    struct Case {
        char32_t c;
        bool noncharacter;
    };
    const Case cases[] = {
        {0xFDCF, false},  {0xFDD0, true},   {0xFDEF, true},   {0xFDF0, false}, {0xFFFD, false},
        {0xFFFE, true},   {0xFFFF, true},   {0x1FFFD, false}, {0x1FFFE, true}, {0x1FFFF, true},
        {0x20000, false}, {0x2FFFF, true},  {0x4FFFE, true},  {0xEFFFF, true}, {0x10FFFD, false},
        {0x10FFFE, true}, {0x10FFFF, true}, {0xFF01, false},  {0xE000, false}, {'a', false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "U+" << std::hex << static_cast<std::uint32_t>(c.c));
        EXPECT_EQ(is_noncharacter(c.c), c.noncharacter);
        EXPECT_EQ(noncharacter_at(utf8(c.c), 0), c.noncharacter ? utf8(c.c).size() : 0u);
    }
}

TEST(Noncharacters, FoundInUtf8ExactlyWhereTheCodePointIsOne) {
    // Every code point, alone and between two others: the bytes matched are
    // those of the noncharacters, and of the surrogates, and no others.
    std::size_t found = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
        const std::size_t expected = is_noncharacter(c) || surrogate ? 1 : 0;
        std::string text(1, 'x');
        text += utf8(c);
        text += "\xE5\xBC\xB9";
        if (count_noncharacters(text) != expected) {
            ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(c);
            break;
        }
        found += expected;
    }
    EXPECT_EQ(found, 66u + 0x800u);
}

TEST(Noncharacters, CutShortSequencesAreNotMatched) {
    for (const std::string_view text : {"\xEF\xBF", "\xEF", "\xF4\x8F\xBF", "\xED\xA0", "a\xF0\x9F\xBF"}) {
        EXPECT_EQ(count_noncharacters(text), 0u) << ::testing::PrintToString(std::string(text));
    }
    EXPECT_EQ(count_noncharacters("\xEF\xBF\xBF\xEF\xBF\xBE\xEF\xBF"), 2u);
}

TEST(LineFeeds, EveryOtherLineBreakBecomesOne) {
    struct Case {
        std::string_view text;
        std::string_view with_feeds;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"a\nb", "a\nb"},
        {"a\r\nb\rc", "a\nb\nc"},
        {"\r\r\n\n", "\n\n\n"},
        {"x\xC2\x85y\xE2\x80\xA8z\xE2\x80\xA9", "x\ny\nz\n"},
        {"\xC2\x84\xC2\x86\xE2\x80\xA7\xE2\x80\xAA", "\xC2\x84\xC2\x86\xE2\x80\xA7\xE2\x80\xAA"},
        {"\xE5\x85\x85\xE2\x80\xA8", "\xE5\x85\x85\n"},  // U+5145 ends in 85 but is no NEL
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(with_line_feeds(c.text), c.with_feeds);
        EXPECT_EQ(has_other_line_breaks(c.text), c.text != c.with_feeds);
    }
}

TEST(UnicodeTrim, Table) {
    struct Case {
        std::string_view text;
        std::string_view trimmed;
    };
    const Case cases[] = {
        {"  abc123\n", "abc123"},
        {"abc", "abc"},
        {"", ""},
        {" \n\t\r\v\f ", ""},
        {"a b\nc", "a b\nc"},              // inner white space stays
        {"\xE3\x80\x80id\xC2\xA0", "id"},  // U+3000, U+00A0
        {"\xC2\x85x\xE2\x80\xA9", "x"},    // U+0085, U+2029
        {"\xE2\x80\x80\xE2\x80\x8A"
         "x"
         "\xE2\x80\xAF\xE2\x81\x9F",
         "x"},                                                       // U+2000, U+200A, U+202F, U+205F
        {"\xE1\x9A\x80x\xE2\x80\xA8", "x"},                          // U+1680, U+2028
        {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},  // zero width space is not white space
        {"\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},                          // nor is the byte order mark
        {" \xE4\xBA\xA7\xE5\x93\x81 ", "\xE4\xBA\xA7\xE5\x93\x81"},
        {"\xC3\xA9 ", "\xC3\xA9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trim_unicode_whitespace(c.text), c.trimmed) << ::testing::PrintToString(std::string(c.text));
    }
}

}  // namespace
}  // namespace ribbonfall::text
