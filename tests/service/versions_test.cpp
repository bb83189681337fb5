#include <gtest/gtest.h>

#include "service/versions.hpp"

namespace ribbonfall::service {
namespace {

struct VersionCase {
    const char* a;
    const char* b;
    int expected;
};

TEST(CompareVersions, Table) {
    const VersionCase cases[] = {
        {"0.1.1", "0.1.0", 1},
        {"0.1", "0.1.0", 0},
        {"0.0.9", "0.1.0", -1},
        {"0.1.0", "0.1.0", 0},
        {"1.0.0-beta", "0.1.0", 1},  // "0-beta" dropped: 1.0
        {"v0.2.0", "0.1.0", 1},      // "v0" dropped: 2.0
        {"", "0.1.0", -1},
        {"", "", 0},
        {"+1", "1", 0},
        {"++1", "1", -1},          // not a number: nothing left
        {"4294967296.0", "0", 0},  // above 2^32 - 1: dropped
        {"4294967295", "4294967294", 1},
        {"-1", "0", 0},      // negative: dropped
        {"1. 2", "1.0", 0},  // blank inside a piece: dropped
        {"1..2", "1.2", 0},  // empty piece: dropped
        {"0.10", "0.9", 1},  // numbers, not text
        {"007", "7", 0},
        {"1.0.0.1", "1", 1},
        {"2.0", "10.0", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compare_versions(c.a, c.b), c.expected) << '"' << c.a << "\" vs \"" << c.b << '"';
        EXPECT_EQ(compare_versions(c.b, c.a), -c.expected) << '"' << c.b << "\" vs \"" << c.a << '"';
    }
}

}  // namespace
}  // namespace ribbonfall::service
