#include "render/compositor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "render/frame_rate.hpp"

namespace ribbonfall::render {
namespace {

TEST(FrameRate, RatesAsExactFractions) {
    struct Case {
        double fps;
        FrameRate rate;
    };
    const Case cases[] = {
        {25, {25, 1}},
        {50, {50, 1}},
        {30, {30, 1}},
        {1000, {1000, 1}},
        {29.97, {30000, 1001}},
        {23.976, {24000, 1001}},
        {59.94, {60000, 1001}},
        {119.88, {120000, 1001}},
        {29.97002997, {30000, 1001}},
        {12.5, {25, 2}},
        {7.5, {15, 2}},
        {0, {0, 1}},
        {-25, {0, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(exact_frame_rate(c.fps), c.rate) << c.fps;
    EXPECT_EQ(exact_frame_rate(std::numeric_limits<double>::quiet_NaN()), (FrameRate{0, 1}));
    EXPECT_EQ(exact_frame_rate(std::numeric_limits<double>::infinity()), (FrameRate{0, 1}));
}

TEST(Placement, CentreFollowsPanAndTilt) {
    danmaku::PlacedTitle title;
    title.start_frame = 10;
    title.duration_frames = 20;
    title.pan_entry = 0.5;
    title.pan_exit = -0.5;
    title.tilt = 0.25;
    struct Case {
        std::int64_t frame;
        double x;
    };
    // 1920 wide: from the right edge (pan 0.5) to the left edge (pan -0.5).
    for (const Case& c : {Case{10, 1920}, Case{20, 960}, Case{25, 480}, Case{30, 0}}) {
        const Point centre = title_centre(title, c.frame, 1920, 1080);
        EXPECT_DOUBLE_EQ(centre.x, c.x) << c.frame;
        EXPECT_DOUBLE_EQ(centre.y, 540 - 270) << c.frame;  // tilt up is y up
    }
    title.start_frame = -10;  // started before the timeline: already under way at frame 0
    EXPECT_DOUBLE_EQ(title_centre(title, 0, 1920, 1080).x, 960);
}

TEST(Placement, QuarterPixels) {
    struct Case {
        double position;
        std::int64_t whole;
        int quarter;
    };
    const Case cases[] = {{10.0, 10, 0}, {10.1, 10, 0}, {10.13, 10, 1}, {10.6, 10, 2}, {10.9, 11, 0},
                          {-0.1, 0, 0},  {-0.2, -1, 3}, {-1.0, -1, 0},  {-1.5, -2, 2}, {0.875, 1, 0}};
    for (const Case& c : cases) {
        const QuarterPixel q = quarter_pixel(c.position);
        EXPECT_EQ(q.whole, c.whole) << c.position;
        EXPECT_EQ(q.quarter, c.quarter) << c.position;
    }
}

TEST(TimeIndex, AliveFromStartUntilTheFrameAfterTheLast) {
    std::vector<danmaku::PlacedTitle> titles(4);
    titles[0].start_frame = 0, titles[0].duration_frames = 64;     // ends on a bucket edge
    titles[1].start_frame = 63, titles[1].duration_frames = 2;     // spans two buckets
    titles[2].start_frame = -30, titles[2].duration_frames = 40;   // began before the video
    titles[3].start_frame = 190, titles[3].duration_frames = 100;  // runs past the end
    const TimeIndex index(titles, 200);
    struct Case {
        std::int64_t frame;
        std::vector<std::uint32_t> alive;
    };
    const Case cases[] = {
        {0, {0, 2}}, {9, {0, 2}}, {10, {0}},  {63, {0, 1}}, {64, {1}}, {65, {}},
        {189, {}},   {190, {3}},  {199, {3}}, {200, {}},    {-1, {}},  {1000, {}},
    };
    std::vector<std::uint32_t> alive;
    for (const Case& c : cases) {
        index.alive_at(c.frame, alive);
        EXPECT_EQ(alive, c.alive) << c.frame;
    }
}

TEST(Compositing, PremultipliedOver) {
    struct Case {
        std::uint32_t source, destination, result;
    };
    const Case cases[] = {
        {0x00000000, 0xff102030, 0xff102030},  // nothing over anything
        {0xffff0000, 0xff00ff00, 0xffff0000},  // opaque over anything
        {0x80808080, 0x00000000, 0x80808080},  // half white over nothing
        {0x80808080, 0xff000000, 0xff808080},  // half white over black: grey
        {0x80000000, 0xffffffff, 0xff7f7f7f},  // half black over white
    };
    for (const Case& c : cases) EXPECT_EQ(over(c.source, c.destination), c.result) << std::hex << c.source;
}

TEST(Compositing, StraightAlphaForTheVideo) {
    std::vector<std::uint32_t> pixels{0x80808080, 0x00000000, 0xffff8000, 0x40400000, 0x01010101, 0x80404040};
    unpremultiply(pixels.data(), pixels.size());
    // Half-covered white stays white; a bare colour stays itself; grey at half is mid grey.
    const std::vector<std::uint32_t> expected{0x80ffffff, 0x00000000, 0xffff8000, 0x40ff0000, 0x01ffffff, 0x80808080};
    EXPECT_EQ(pixels, expected);
}

TEST(Compositing, CoverageToPremultipliedPixels) {
    struct Case {
        std::uint32_t colour, alpha, fill, pixel;
    };
    const Case cases[] = {
        {0xff8000, 255, 255, 0xffff8000},  // all fill: the colour
        {0xff8000, 255, 0, 0xff000000},    // all outline: black
        {0xff8000, 128, 128, 0x80804000},  // half-covered fill: colour times a half
        {0xffffff, 200, 100, 0xc8646464},  // fill over part of the outline's edge
        {0x123456, 0, 0, 0x00000000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(covered_pixel(c.colour, c.alpha, c.fill), c.pixel) << std::hex << c.colour << " " << c.alpha;
    }
}

TEST(Compositing, HorizontalPlaceInWholePixelsAndFractions) {
    struct Case {
        double centre;
        int origin;
        std::int64_t left;
        int shift;
    };
    const Case cases[] = {{100.0, 10, 90, 0},  {100.5, 10, 90, 128}, {100.25, 10, 90, 64},
                          {5.75, 10, -5, 192}, {9.5, 10, -1, 128},   {100.9999, 10, 91, 0}};
    for (const Case& c : cases) {
        const HorizontalPlace place = horizontal_place(c.centre, c.origin);
        EXPECT_EQ(place.left, c.left) << c.centre;
        EXPECT_EQ(place.shift, c.shift) << c.centre;
    }
}

// A 3x3 raster: white fill in the middle, outline around it.
TitleRaster ringed_dot() {
    TitleRaster raster;
    raster.width = 3;
    raster.height = 3;
    raster.colour = 0x0000ff;
    raster.coverage.assign(9, TitleRaster::cover(255, 0));
    raster.coverage[4] = TitleRaster::cover(255, 255);
    return raster;
}

TEST(Compositing, RasterClippedToTheFrameAndTheBand) {
    const TitleRaster raster = ringed_dot();
    const int width = 4;
    // Rows 2..3 of a 4x4 frame; the raster's top-left at (-1, 1): its middle lands on (0, 2).
    std::vector<std::uint32_t> band(static_cast<std::size_t>(width) * 2, 0);
    composite(band.data(), width, 2, 2, raster, -1, 0, 1);
    const std::vector<std::uint32_t> expected{0xff0000ff, 0xff000000, 0, 0,   // row 2
                                              0xff000000, 0xff000000, 0, 0};  // row 3
    EXPECT_EQ(band, expected);
    // Wholly outside: nothing drawn, nothing written past the band.
    std::vector<std::uint32_t> untouched(static_cast<std::size_t>(width) * 2, 0);
    composite(untouched.data(), width, 2, 2, raster, 4, 0, 2);
    composite(untouched.data(), width, 2, 2, raster, 0, 0, -3);
    composite(untouched.data(), width, 2, 2, raster, 0, 0, 4);
    composite(untouched.data(), width, 2, 2, raster, -4, 128, 2);  // its shifted column ends at -1
    EXPECT_EQ(untouched, std::vector<std::uint32_t>(8, 0));
}

TEST(Compositing, HalfPixelShiftSharesEachColumnWithTheNext) {
    TitleRaster raster;
    raster.width = 1;
    raster.height = 1;
    raster.colour = 0xffffff;
    raster.coverage = {TitleRaster::cover(255, 255)};
    std::vector<std::uint32_t> row(4, 0);
    composite(row.data(), 4, 0, 1, raster, 1, 128, 0);
    // Half of the white pixel on column 1, half on column 2, premultiplied.
    EXPECT_EQ(row, (std::vector<std::uint32_t>{0, 0x80808080, 0x80808080, 0}));
    // Over what is already there, and the last column clipped.
    std::vector<std::uint32_t> edge(2, 0xff000000);
    composite(edge.data(), 2, 0, 1, raster, 1, 64, 0);
    EXPECT_EQ(edge, (std::vector<std::uint32_t>{0xff000000, 0xffbfbfbf}));  // three quarters of 255
}

// A picture kept as full-colour pixels (a title with emoji) lands where, and
// as, the same picture kept as coverage does: at whole pixels and between
// them, clipped at every edge, over what is there.
TEST(Compositing, ColourPicturesPlacedAsCoverageOnes) {
    TitleRaster coverage;
    coverage.width = 5;
    coverage.height = 3;
    coverage.colour = 0x40c0ff;
    for (std::uint32_t i = 0; i < 15; ++i) coverage.coverage.push_back(TitleRaster::cover(i * 17, i * 11));
    coverage.coverage[0] = coverage.coverage[9] = TitleRaster::cover(0, 0);
    coverage.find_spans();
    TitleRaster colour = coverage;
    for (const std::uint16_t c : coverage.coverage) colour.pixels.push_back(covered_pixel(0x40c0ff, c & 0xff, c >> 8));
    const int width = 6;
    for (const int shift : {0, 1, 77, 128, 255}) {
        for (const std::int64_t left : {-5, -2, 0, 1, 3, 6}) {
            for (const std::int64_t top : {-2, 0, 1}) {
                std::vector<std::uint32_t> wanted(static_cast<std::size_t>(width) * 2, 0x80102030);
                std::vector<std::uint32_t> got = wanted;
                composite(wanted.data(), width, 0, 2, coverage, left, shift, top);
                composite(got.data(), width, 0, 2, colour, left, shift, top);
                // Mixing colours rather than coverages rounds differently: by one at most.
                int most = 0;
                for (std::size_t i = 0; i < got.size(); ++i) {
                    for (int bits = 0; bits < 32; bits += 8) {
                        most = std::max(most, std::abs(static_cast<int>((got[i] >> bits) & 0xff) -
                                                       static_cast<int>((wanted[i] >> bits) & 0xff)));
                    }
                }
                EXPECT_LE(most, 1) << "shift " << shift << " at " << left << "," << top;
            }
        }
    }
}

}  // namespace
}  // namespace ribbonfall::render
