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
    for (const auto& [text, lines] : cases) EXPECT_EQ(split_comment_lines(text), lines) << text;
}
