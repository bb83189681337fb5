/*
 * Shared helpers for the import tests. Expected describes one comment as a test wants it, and
 * expect_comments compares a result with a list of these, index by index. parse_ok and parse_error
 * run parse_comments on in-memory content named fixture, which is why error messages in the tests
 * start with "fixture". parse_ok also checks through expect_counts_add_up that every comment read
 * was either kept or counted under a reason.
 */
#pragma once
// Shared checks for the import suites.

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "import/comments.hpp"

namespace ribbonfall::import::testing {

struct Expected {
    std::string text;
    double time;
    double size_ratio;
    std::string colour;
    Placement placement;
};

// Adds up the values of a reason-to-count map; an empty map gives 0.
inline std::uint64_t sum(const std::map<std::string, std::uint64_t>& counts) {
    return std::accumulate(counts.begin(), counts.end(), std::uint64_t{0},
                           [](std::uint64_t total, const auto& entry) { return total + entry.second; });
}

// Every comment read is kept or counted under one reason.
inline void expect_counts_add_up(const ImportResult& result) {
    EXPECT_EQ(result.counts.kept, result.comments.size());
    // read must equal kept plus all skipped and filtered counts, so a comment dropped without a
    // reason breaks the sum.
    EXPECT_EQ(result.counts.read, result.counts.kept + sum(result.counts.skipped) + sum(result.counts.filtered));
}

inline void expect_comments(const ImportResult& result, const std::vector<Expected>& expected) {
    // On a size mismatch the ASSERT returns from this helper before the loop can index past either
    // list.
    ASSERT_EQ(result.comments.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const ImportedComment& got = result.comments[i];
        SCOPED_TRACE("comment " + std::to_string(i) + ": " + expected[i].text);
        EXPECT_EQ(got.text, expected[i].text);
        EXPECT_DOUBLE_EQ(got.time, expected[i].time);
        EXPECT_DOUBLE_EQ(got.size_ratio, expected[i].size_ratio);
        EXPECT_EQ(got.colour, expected[i].colour);
        EXPECT_EQ(placement_name(got.placement), placement_name(expected[i].placement));
    }
}

// Parses content that must read without error.
inline ImportResult parse_ok(std::string_view content, std::optional<Format> format = std::nullopt) {
    Result<ImportResult> result = parse_comments(content, "fixture", format);
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().display());
    // On failure the failure is already recorded and an empty result is returned, so the caller's
    // checks fail rather than reading a missing value.
    if (!result.ok()) return {};
    expect_counts_add_up(result.value());
    return std::move(result).value();
}

// The error of content that must not read.
inline std::string parse_error(std::string_view content, std::optional<Format> format = std::nullopt) {
    Result<ImportResult> result = parse_comments(content, "fixture", format);
    EXPECT_FALSE(result.ok()) << "read without error";
    return result.ok() ? std::string() : result.error().display();
}

}  // namespace ribbonfall::import::testing
