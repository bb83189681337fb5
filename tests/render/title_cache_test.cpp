// The cache of drawn titles: pictures kept within the budget, the oldest let
// go first, a held picture valid after it is let go, one drawing per look.

#include "render/title_cache.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace ribbonfall::render {
namespace {

// A picture of `side`² pixels whose colour names its look.
TitleRaster square(std::uint32_t look, int side) {
    TitleRaster raster;
    raster.width = raster.height = side;
    raster.colour = look;
    raster.coverage.assign(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), 0xffff);
    return raster;
}

struct Counting {
    std::vector<std::atomic<int>> drawn;
    explicit Counting(std::size_t looks) : drawn(looks) {}
    TitleCache::Draw draw(int side) {
        return [this, side](std::uint32_t look) {
            ++drawn[look];
            return Result<TitleRaster>::success(square(look, side));
        };
    }
};

TEST(TitleCache, KeepsWithinTheBudgetLettingTheLeastRecentlyUsedGo) {
    const std::size_t one = TitleCache::bytes_of(square(0, 100));
    Counting counting(4);
    TitleCache cache(4, 2 * one, counting.draw(100));
    auto first = cache.get(0);
    ASSERT_TRUE(first);
    ASSERT_TRUE(cache.get(1));
    ASSERT_TRUE(cache.get(0));  // 0 is now the more recent
    ASSERT_TRUE(cache.get(2));  // over the budget: 1 goes
    EXPECT_EQ(cache.kept_bytes(), 2 * one);
    ASSERT_TRUE(cache.get(0));
    ASSERT_TRUE(cache.get(1));
    EXPECT_EQ(counting.drawn[0], 1) << "kept, not drawn again";
    EXPECT_EQ(counting.drawn[1], 2) << "let go, then drawn again";
    EXPECT_LE(cache.kept_bytes(), 2 * one);

    // A picture let go stays whole for whoever still holds it.
    cache.release(0);
    EXPECT_EQ(first.value()->colour, 0u);
    EXPECT_EQ(first.value()->coverage.size(), 10000u);
    cache.release(1);
    cache.release(2);
    cache.release(3);  // never drawn
    EXPECT_EQ(cache.kept_bytes(), 0u);
}

TEST(TitleCache, APictureLargerThanTheBudgetIsStillGiven) {
    Counting counting(2);
    TitleCache cache(2, 10, counting.draw(50));
    auto picture = cache.get(1);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture.value()->width, 50);
    ASSERT_TRUE(cache.get(0));
    EXPECT_EQ(cache.kept_bytes(), TitleCache::bytes_of(square(0, 50))) << "only the newest is kept";
}

TEST(TitleCache, DrawingErrorsReachTheCaller) {
    TitleCache cache(1, 1 << 20, [](std::uint32_t) {
        return Result<TitleRaster>::failure("title too large to draw: “x” at 40000 px");
    });
    auto picture = cache.get(0);
    ASSERT_FALSE(picture);
    EXPECT_EQ(picture.error().display(), "title too large to draw: “x” at 40000 px");
    EXPECT_EQ(cache.kept_bytes(), 0u);
}

TEST(TitleCache, ThreadsAskingForOneLookDrawItOnce) {
    Counting counting(3);
    TitleCache cache(3, 1 << 20, counting.draw(20));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&cache] {
            for (int round = 0; round < 50; ++round) {
                for (std::uint32_t look = 0; look < 3; ++look) {
                    auto picture = cache.get(look);
                    ASSERT_TRUE(picture);
                    ASSERT_EQ(picture.value()->colour, look);
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (std::uint32_t look = 0; look < 3; ++look) EXPECT_EQ(counting.drawn[look], 1) << look;
}

}  // namespace
}  // namespace ribbonfall::render
