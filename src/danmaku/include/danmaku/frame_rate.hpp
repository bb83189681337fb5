#pragma once
// A frame rate as an exact fraction: containers and editors count time in
// whole units, and 29.97 is really 30000/1001.

#include <cstdint>

namespace ribbonfall::danmaku {

struct FrameRate {
    std::int64_t num = 0;
    std::int64_t den = 1;

    double value() const { return static_cast<double>(num) / static_cast<double>(den); }
    friend bool operator==(const FrameRate&, const FrameRate&) = default;
};

// Whole rates as n/1; the NTSC rates (23.976, 29.97, 47.952, 59.94, 119.88)
// as n·1000/1001; any other the simplest fraction within a millionth of a
// frame per second. {0, 1} for a rate that is not positive and finite.
FrameRate exact_frame_rate(double fps);

}  // namespace ribbonfall::danmaku
