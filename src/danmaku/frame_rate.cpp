#include "danmaku/frame_rate.hpp"

#include <cmath>
#include <numeric>

namespace ribbonfall::danmaku {

namespace {

constexpr double tolerance = 1e-6;
// The denominators tried for rates that are neither whole nor NTSC.
constexpr std::int64_t max_denominator = 1000;

}  // namespace

FrameRate exact_frame_rate(double fps) {
    if (!std::isfinite(fps) || fps <= 0 || fps > 1e9) return {0, 1};
    const double whole = std::round(fps);
    if (std::abs(fps - whole) < tolerance) return {static_cast<std::int64_t>(whole), 1};
    // NTSC: a whole rate slowed by 1000/1001, written with three decimals (29.97)
    // or more (29.97002997).
    const double ntsc = std::round(fps * 1.001);
    if (ntsc >= 1 && std::abs(fps - ntsc * 1000.0 / 1001.0) < fps * 1e-5) {
        return {static_cast<std::int64_t>(ntsc) * 1000, 1001};
    }
    for (std::int64_t den = 2; den <= max_denominator; ++den) {
        const double num = std::round(fps * static_cast<double>(den));
        if (std::abs(num / static_cast<double>(den) - fps) < tolerance) {
            const auto n = static_cast<std::int64_t>(num);
            const std::int64_t g = std::gcd(n, den);
            return {n / g, den / g};
        }
    }
    const auto num = static_cast<std::int64_t>(std::round(fps * 1e6));
    const std::int64_t g = std::gcd(num, std::int64_t{1'000'000});
    return {num / g, 1'000'000 / g};
}

}  // namespace ribbonfall::danmaku
