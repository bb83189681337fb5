/*
 * Reads each example file from the EXAMPLES_DIR directory through read_comments. It checks the
 * detected format, the kept and skipped counts and how many comments take each placement other
 * than Scroll. It also checks that the counts add up and that times are sorted, starting under 2
 * seconds and ending between 30 and 60.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "import/comments.hpp"
#include "import_test_support.hpp"

namespace ribbonfall::import {
namespace {

// The example files the README points at read as described there.
TEST(ExampleFiles, ReadWithTheirSkippedComments) {
    using Counts = std::map<std::string, std::uint64_t>;
    struct Case {
        std::string_view file;
        Format format;
        std::uint64_t kept;
        Counts skipped;
        std::size_t top, bottom, reverse;
    };
    const Case cases[] = {
        {"bilibili.xml", Format::Bilibili, 32, {{"scripted", 1}, {"empty text", 1}}, 4, 3, 2},
        {"niconico.xml", Format::NicoNico, 31, {{"scripted", 1}, {"empty text", 1}, {"deleted", 1}}, 4, 4, 0},
        {"comments.csv", Format::Table, 29, {{"empty text", 1}, {"bad time", 1}}, 4, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file));
        // EXAMPLES_DIR is a macro holding the directory path; the file name is joined to it with a
        // slash.
        Result<ImportResult> read = read_comments(std::string(EXAMPLES_DIR) + "/" + std::string(c.file));
        ASSERT_TRUE(read.ok()) << read.error().display();
        const ImportResult& result = read.value();
        testing::expect_counts_add_up(result);
        EXPECT_EQ(result.format, c.format);
        EXPECT_EQ(result.counts.kept, c.kept);
        EXPECT_EQ(result.counts.skipped, c.skipped);
        // Counts the kept comments with placement p. Scroll is not checked directly; it takes
        // whatever the other three leave.
        const auto count = [&](Placement p) {
            return static_cast<std::size_t>(std::count_if(result.comments.begin(), result.comments.end(),
                                                          [p](const ImportedComment& x) { return x.placement == p; }));
        };
        EXPECT_EQ(count(Placement::Top), c.top);
        EXPECT_EQ(count(Placement::Bottom), c.bottom);
        EXPECT_EQ(count(Placement::Reverse), c.reverse);
        ASSERT_FALSE(result.comments.empty());
        EXPECT_LT(result.comments.front().time, 2.0);
        EXPECT_GT(result.comments.back().time, 30.0);
        EXPECT_LT(result.comments.back().time, 60.0);
        // With < as the comparator, equal neighbouring times still count as sorted, so comments
        // sharing a time pass.
        EXPECT_TRUE(std::is_sorted(result.comments.begin(), result.comments.end(),
                                   [](const auto& a, const auto& b) { return a.time < b.time; }));
    }
}

}  // namespace
}  // namespace ribbonfall::import
