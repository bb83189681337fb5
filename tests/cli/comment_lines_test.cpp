/*
 * Checks how comment text becomes lines. split_comment_lines breaks on CR, LF and CRLF, trims
 * white space at both ends, and drops lines left empty. read_comment_lines splits the same way but
 * can also refuse text, and when it refuses it names the file and, for a per-line fault, the line.
 * Each case feeds raw bytes in and compares the resulting vector of lines.
 */
#include <gtest/gtest.h>

#include "cli/comment_lines.hpp"

using ribbonfall::cli::split_comment_lines;
using Lines = std::vector<std::string>;

TEST(CommentLines, SplitsTrimsAndDropsEmptyLinesLikeThePage) {
    const std::pair<std::string, Lines> cases[] = {
        {"a\r\n\r\n   \r\nb\r\n", {"a", "b"}},
        {"\xe3\x80\x80\xe3\x80\x80\n x \n", {"x"}},  // ideographic spaces only: dropped
        {"\xc2\xa0 both \t\xe2\x80\xa9", {"both"}},  // no-break space, paragraph separator
        {"same\nsame", {"same", "same"}},
        {"inner  space kept", {"inner  space kept"}},
        {"\xef\xbb\xbf"
         "bom",
         {"bom"}},
        {"\xc2\x85keep", {"\xc2\x85keep"}},  // U+0085 is not white space to the page
        {"", {}},
        {"弹幕\n", {"弹幕"}},
    };
    // The order of the lines is kept and duplicates are kept, so "same\nsame" gives two entries.
    // Empty input gives an empty vector, not one empty line.
    for (const auto& [text, lines] : cases) EXPECT_EQ(split_comment_lines(text), lines) << text;
}

TEST(CommentLines, EveryKindOfLineEndEndsALine) {
    const std::pair<std::string, Lines> cases[] = {
        {"one\rtwo\rthree", {"one", "two", "three"}},
        {"one\r\ntwo\nthree\r", {"one", "two", "three"}},
        {"a\r\rb\n\nc", {"a", "b", "c"}},
    };
    for (const auto& [text, lines] : cases) {
        EXPECT_EQ(split_comment_lines(text), lines) << text;
        // For text it accepts, read_comment_lines must give exactly the lines split_comment_lines
        // gives, so every line-end case is checked through both.
        const auto read = ribbonfall::cli::read_comment_lines(text, "f.txt");
        ASSERT_TRUE(read) << read.error().display();
        EXPECT_EQ(read.value(), lines) << text;
    }
}

TEST(CommentLines, LevelFilesRefuseControlCharactersAndOverlongLinesByLine) {
    const std::string longest(1000, 'x');
    const std::string cjk_longest = [] {
        std::string s;
        for (int i = 0; i < 1000; ++i) s += "\xe5\xbc\xb9";  // 弹: 1,000 characters, 3,000 bytes
        return s;
    }();
    const std::pair<std::string, std::string> refused[] = {
        {std::string("ok\nnul\0here", 11), "f.txt:2: a control character (U+0000); only tabs are allowed"},
        {"ok\rok\r\nbell\x07", "f.txt:3: a control character (U+0007); only tabs are allowed"},
        {"a\n\x1b[31mred", "f.txt:2: a control character (U+001B); only tabs are allowed"},
        {"del\x7f", "f.txt:1: a control character (U+007F); only tabs are allowed"},
        {"short\n" + longest + "y", "f.txt:2: a comment of 1001 characters; at most 1000 are allowed"},
        {"a\n\nb\n" + std::string(10'000'000, 'z') + "\n",
         "f.txt:4: a comment of 10000000 characters; at most 1000 are allowed"},
        {"\xff", "f.txt is not UTF-8 text"},
    };
    for (const auto& [text, error] : refused) {
        const auto read = ribbonfall::cli::read_comment_lines(text, "f.txt");
        ASSERT_FALSE(read) << error;
        EXPECT_EQ(read.error().display(), error);
    }
    // Length is counted in characters, not bytes, so the 3,000-byte CJK line of exactly 1,000
    // characters is kept next to the 1,000-letter one. A tab inside a line is the one control
    // character allowed.
    const auto kept = ribbonfall::cli::read_comment_lines("tab\tinside\n" + longest + "\n" + cjk_longest, "f.txt");
    ASSERT_TRUE(kept) << kept.error().display();
    EXPECT_EQ(kept.value(), (Lines{"tab\tinside", longest, cjk_longest}));
}
