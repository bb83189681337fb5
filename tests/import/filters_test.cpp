/*
 * Tests apply_filters, which changes an ImportResult in place, and read_block_file, which turns a
 * text file into block entries. comments_at builds twelve sample comments with two skipped ones
 * already counted. Each table case runs one set of filters on them and compares the texts and
 * times left, and the reasons counted under filtered. The last case shows the order the filters
 * run in: offset, range, block, merge, then the per-second limit. Bad settings must fail before
 * anything is changed.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "import/filters.hpp"
#include "import_test_support.hpp"

namespace ribbonfall::import {
namespace {

namespace fs = std::filesystem;

// Adds two skipped comments to read as well as to skipped, so expect_counts_add_up holds before
// filtering and later proves that every removal is counted under filtered.
ImportResult comments_at(const std::vector<std::pair<std::string, double>>& texts_and_times) {
    ImportResult result;
    result.format = Format::Table;
    for (const auto& [text, time] : texts_and_times) {
        ImportedComment comment;
        comment.text = text;
        comment.time = time;
        result.comments.push_back(comment);
    }
    result.counts.read = result.counts.kept = result.comments.size();
    result.counts.skipped["empty text"] = 2;  // filters leave the readers' counts alone
    result.counts.read += 2;
    return result;
}

std::vector<std::pair<std::string, double>> texts_and_times(const ImportResult& result) {
    std::vector<std::pair<std::string, double>> out;
    for (const ImportedComment& c : result.comments) out.emplace_back(c.text, c.time);
    return out;
}

// Twelve comments sorted by time. 草 at 1.0, 1.5, 3.9 and 4.0 and hello at 2.2 and 6.0 are the
// repeats the merge cases group; LOL and lol differ only in case.
const std::vector<std::pair<std::string, double>> sample = {
    {"intro", 0.5}, {"草", 1.0},  {"草", 1.5},  {"Spam 123", 2.0},  {"hello", 2.2}, {"草", 3.9},
    {"草", 4.0},    {"LOL", 4.2}, {"lol", 4.3}, {"弹幕 time", 4.5}, {"hello", 6.0}, {"outro", 9.0},
};

TEST(ImportFilters, Table) {
    using Times = std::vector<std::pair<std::string, double>>;
    using Counts = std::map<std::string, std::uint64_t>;
    struct Case {
        std::string_view name;
        ImportFilters filters;
        Times kept;
        Counts filtered;
    };
    // Starts from a default ImportFilters and lets the lambda set only the fields a case needs.
    const auto filters = [](auto configure) {
        ImportFilters f;
        configure(f);
        return f;
    };
    const Case cases[] = {
        {"nothing", {}, sample, {}},
        {"offset forward",
         filters([](ImportFilters& f) { f.offset = 10; }),
         {{"intro", 10.5},
          {"草", 11},
          {"草", 11.5},
          {"Spam 123", 12},
          {"hello", 12.2},
          {"草", 13.9},
          {"草", 14},
          {"LOL", 14.2},
          {"lol", 14.3},
          {"弹幕 time", 14.5},
          {"hello", 16},
          {"outro", 19}},
         {}},
        {"offset back drops what lands before 0",
         filters([](ImportFilters& f) { f.offset = -4; }),
         {{"草", 0}, {"LOL", 0.2}, {"lol", 0.3}, {"弹幕 time", 0.5}, {"hello", 2}, {"outro", 5}},
         {{"before 0 after offset", 6}}},
        {"range keeps [in, out] and starts it at 0",
         filters([](ImportFilters& f) {
             // Both ends are kept: 1.5 through 4.2 stay and six fall outside. Then 1.5 is
             // subtracted, so 4.2 becomes 2.7.
             f.range = {{1.5, 4.2}};
         }),
         {{"草", 0}, {"Spam 123", 0.5}, {"hello", 0.7}, {"草", 2.4}, {"草", 2.5}, {"LOL", 2.7}},
         {{"outside range", 6}}},
        {"range applies after the offset",
         filters([](ImportFilters& f) {
             // Offset -1 moves intro to -0.5, so it is dropped before the range is applied. 草 at
             // 1.0 becomes 0 and is kept, and of the rest only 0.5 and 1 fall in [0, 1]; the other
             // eight are outside.
             f.offset = -1;
             f.range = {{0, 1}};
         }),
         {{"草", 0}, {"草", 0.5}, {"Spam 123", 1}},
         {{"before 0 after offset", 1}, {"outside range", 8}}},
        {"words ignore ASCII case, patterns match code points",
         filters([](ImportFilters& f) {
             // Plain words match regardless of ASCII case, so lol blocks both LOL and lol. The /i
             // pattern blocks Spam 123 and /[幕]/ blocks the text holding that character, four in
             // all.
             f.block = {"lol", "  ", "/^spam \\d+$/i", "/[幕]/"};
         }),
         {{"intro", 0.5}, {"草", 1}, {"草", 1.5}, {"hello", 2.2}, {"草", 3.9}, {"草", 4}, {"hello", 6}, {"outro", 9}},
         {{"blocked", 4}}},
        {"patterns keep their case without /i",
         filters([](ImportFilters& f) {
             // Without /i, /spam/ misses Spam 123 and /LOL/ blocks only the upper-case LOL.
             f.block = {"/spam/", "/LOL/"};
         }),
         {{"intro", 0.5},
          {"草", 1},
          {"草", 1.5},
          {"Spam 123", 2},
          {"hello", 2.2},
          {"草", 3.9},
          {"草", 4},
          {"lol", 4.3},
          {"弹幕 time", 4.5},
          {"hello", 6},
          {"outro", 9}},
         {{"blocked", 1}}},
        {"merge within the window of a group's first comment",
         filters([](ImportFilters& f) { f.merge_seconds = 2.95; }),
         {{"intro", 0.5},
          {"草", 1},
          {"Spam 123", 2},
          {"hello", 2.2},
          {"草", 4.0},
          {"LOL", 4.2},
          {"lol", 4.3},
          {"弹幕 time", 4.5},
          {"hello", 6},
          {"outro", 9}},
         {{"merged", 2}}},
        {"merge with a count",
         filters([](ImportFilters& f) {
             // The window runs from a group's first comment: 1.0 + 2.95 = 3.95 takes 草 at 1.5 and
             // 3.9 but not 4.0, which starts a new group. hello at 2.2 and 6.0 are 3.8 apart, so
             // they stay separate. The suffix marks the first comment, which is the one kept, with
             // its group's size: 草×3.
             f.merge_seconds = 2.95;
             f.merge_count_suffix = true;
         }),
         {{"intro", 0.5},
          {"草×3", 1},
          {"Spam 123", 2},
          {"hello", 2.2},
          {"草", 4.0},
          {"LOL", 4.2},
          {"lol", 4.3},
          {"弹幕 time", 4.5},
          {"hello", 6},
          {"outro", 9}},
         {{"merged", 2}}},
        {"a window just wide enough reaches the last repeat",
         filters([](ImportFilters& f) {
             // A window of 4 reaches 5.0, so 草 at 4.0 joins the first group. hello at 6.0 joins
             // the one from 2.2, since 2.2 + 4 = 6.2. That makes 3 + 1 = 4 merged.
             f.merge_seconds = 4;
             f.merge_count_suffix = true;
         }),
         {{"intro", 0.5},
          {"草×4", 1},
          {"Spam 123", 2},
          {"hello×2", 2.2},
          {"LOL", 4.2},
          {"lol", 4.3},
          {"弹幕 time", 4.5},
          {"outro", 9}},
         {{"merged", 4}}},
        {"at most two starting in each whole second",
         filters([](ImportFilters& f) { f.max_per_second = 2; }),
         {{"intro", 0.5},
          {"草", 1},
          {"草", 1.5},
          {"Spam 123", 2},
          {"hello", 2.2},
          {"草", 3.9},
          {"草", 4},
          {"LOL", 4.2},
          {"hello", 6},
          {"outro", 9}},
         {{"over max per second", 2}}},
        {"every filter, in order",
         filters([](ImportFilters& f) {
             // Offset and range give the times in the comment below. Intro lands exactly on 0, so
             // nothing counts as before 0, but the range then drops intro, hello and outro. The
             // word spam blocks Spam 123 regardless of case.
             f.offset = -0.5;
             f.range = {{0.5, 5}};
             f.block = {"spam"};
             f.merge_seconds = 10;
             f.merge_count_suffix = true;
             // A window of 10 merges 草 at 0, 0.5, 2.9 and 3 into 草×4. With at most one per whole
             // second, LOL, lol and 弹幕 all start in second 3, so only LOL stays and two are
             // dropped.
             f.max_per_second = 1;
         }),
         // After offset and range: 草 0, 草 0.5, Spam 1, hello 1.2, 草 2.9, 草 3, LOL 3.2, lol 3.3, 弹幕 3.5.
         {{"草×4", 0}, {"hello", 1.2}, {"LOL", 3.2}},
         {{"before 0 after offset", 0},
          {"outside range", 3},
          {"blocked", 1},
          {"merged", 3},
          {"over max per second", 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        ImportResult result = comments_at(sample);
        Result<std::monostate> applied = apply_filters(result, c.filters);
        ASSERT_TRUE(applied.ok()) << applied.error().display();
        const Times got = texts_and_times(result);
        // Sizes are asserted first so the loop below never indexes past either list.
        ASSERT_EQ(got.size(), c.kept.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].first, c.kept[i].first) << i;
            // Compared within a tolerance because subtracting offsets and range starts, as in 4.2
            // - 1.5, leaves rounding error.
            EXPECT_NEAR(got[i].second, c.kept[i].second, 1e-9) << i;
        }
        Counts expected_filtered;
        // Zero counts in a case only name a reason that removed nothing. They are left out here
        // because filtered must hold no reason with a zero count.
        for (const auto& [reason, count] : c.filtered) {
            if (count) expected_filtered[reason] = count;
        }
        EXPECT_EQ(result.counts.filtered, expected_filtered);
        // Filters leave the readers' own skipped counts as they were.
        EXPECT_EQ(result.counts.skipped.at("empty text"), 2u);
        testing::expect_counts_add_up(result);
    }
}

// Each bad setting must fail with an error that starts with the given text. It must also leave the
// comments and filtered counts exactly as comments_at made them.
TEST(ImportFilters, BadFiltersChangeNothing) {
    const double nan = std::nan("");
    struct Case {
        ImportFilters filters;
        std::string error_start;
    };
    const auto with = [](auto configure) {
        ImportFilters f;
        configure(f);
        return f;
    };
    const Case cases[] = {
        {with([nan](ImportFilters& f) { f.offset = nan; }), "the offset must be"},
        {with([](ImportFilters& f) {
             f.range = {{5, 2}};
         }),
         "the range must end after it starts"},
        {with([](ImportFilters& f) {
             // A range that ends where it starts is refused, just like one that ends before it.
             f.range = {{3, 3}};
         }),
         "the range must end after it starts"},
        {with([](ImportFilters& f) {
             f.range = {{-1, 2}};
         }),
         "the range must be two times of 0 seconds or more"},
        {with([](ImportFilters& f) { f.merge_seconds = -1; }), "the merge window must be"},
        {with([](ImportFilters& f) { f.max_per_second = 0; }), "the most comments per second must be at least 1"},
        {with([](ImportFilters& f) {
             // The valid first entry is not applied when a later entry fails, so nothing is
             // blocked.
             f.block = {"fine", "/(unclosed/"};
         }),
         "bad block pattern \"/(unclosed/\": "},
        {with([](ImportFilters& f) { f.block = {"/(a)\\1/"}; }), "bad block pattern \"/(a)\\1/\": "},
        {with([](ImportFilters& f) { f.block = {"//"}; }), "block pattern \"//\" is empty"},
        {with([](ImportFilters& f) { f.block = {"//i"}; }), "block pattern \"//i\" is empty"},
        {with([](ImportFilters& f) { f.block = {"/" + std::string(max_block_pattern_bytes + 1, 'a') + "/"}; }),
         "block pattern \"/aaaa"},
        {with([](ImportFilters& f) { f.block = {"bad \xFF"}; }), "block entry is not valid UTF-8"},
    };
    for (const Case& c : cases) {
        ImportResult result = comments_at(sample);
        Result<std::monostate> applied = apply_filters(result, c.filters);
        ASSERT_FALSE(applied.ok()) << c.error_start;
        // rfind from position 0 only matches at the start, so this checks that the message begins
        // with error_start.
        EXPECT_EQ(applied.error().display().rfind(c.error_start, 0), 0u) << applied.error().display();
        EXPECT_EQ(texts_and_times(result), sample);
        EXPECT_TRUE(result.counts.filtered.empty());
    }
}

TEST(ImportFilters, PatternsThatBacktrackElsewhereStillMatch) {
    // (a+)+$ takes exponential time in a backtracking matcher on a long run
    // of a's that fails at the end; here it is an ordinary pattern.
    ImportResult result = comments_at({{std::string(5000, 'a') + "!", 1}, {std::string(40, 'a'), 2}});
    // The long text ends in '!', so $ cannot match and that comment stays. The 40 a's match, so
    // the comment at time 2 is blocked and only the one at time 1 is left.
    ImportFilters filters;
    filters.block = {"/(a+)+$/"};
    ASSERT_TRUE(apply_filters(result, filters).ok());
    ASSERT_EQ(result.comments.size(), 1u);
    EXPECT_EQ(result.comments[0].time, 1);
}

TEST(BlockFile, OneEntryPerLine) {
    // The directory name includes the process id, so separate test processes write separate files.
    const fs::path dir = fs::temp_directory_path() / ("ribbonfall-block-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "block.txt";
    // Covers a byte order mark, CRLF endings, lines starting with # even after spaces, a blank
    // line, padded entries and a last line with no newline. Four trimmed entries remain.
    std::ofstream(file, std::ios::binary) << "\xEF\xBB\xBF# spoilers\r\n"
                                             "  ending  \r\n"
                                             "\r\n"
                                             "/boss (dies|wins)/i\r\n"
                                             "   # indented note\n"
                                             "\xE7\xBB\x93\xE5\xB1\x80\n"  // 结局
                                             "last";
    Result<std::vector<std::string>> entries = read_block_file(file);
    ASSERT_TRUE(entries.ok()) << entries.error().display();
    const std::vector<std::string> expected = {"ending", "/boss (dies|wins)/i", "结局", "last"};
    EXPECT_EQ(entries.value(), expected);

    std::ofstream(file, std::ios::binary) << "fine\n\n/[unclosed/\n";
    entries = read_block_file(file);
    ASSERT_FALSE(entries.ok());
    EXPECT_EQ(entries.error().display().rfind(file.string() + ":3: bad block pattern \"/[unclosed/\": ", 0), 0u)
        << entries.error().display();

    std::ofstream(file, std::ios::binary) << "fine\nbad \xC3\n";
    entries = read_block_file(file);
    ASSERT_FALSE(entries.ok());
    EXPECT_EQ(entries.error().display(), file.string() + ":2: not valid UTF-8");

    entries = read_block_file(dir / "missing.txt");
    ASSERT_FALSE(entries.ok());
    // A missing file gives the path followed by the system's error text.
    EXPECT_EQ(entries.error().display(),
              "cannot read " + (dir / "missing.txt").string() + ": No such file or directory");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace ribbonfall::import
