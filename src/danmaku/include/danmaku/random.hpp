#pragma once
// The one source of randomness for a generation. Seeded from the operating
// system's entropy by default; an explicit seed reproduces a whole schedule.
// The draws are defined here rather than by <random>'s distributions so a
// seed gives the same file with any standard library.

#include <cstdint>
#include <random>

namespace ribbonfall::danmaku {

class Random {
public:
    static Random from_entropy();
    explicit Random(std::uint64_t seed) : engine_(seed) {}

    // Uniform integer in [lo, hi], both ends included.
    std::int64_t uniform_int(std::int64_t lo, std::int64_t hi);
    // Uniform in [0, 1).
    double unit();
    // Uniform in [lo, hi], both ends included.
    double uniform_closed(double lo, double hi);
    // Uniform in [lo, hi); hi must be above lo.
    double uniform_half_open(double lo, double hi);

private:
    std::uint64_t below(std::uint64_t bound);  // uniform in [0, bound)
    std::mt19937_64 engine_;
};

}  // namespace ribbonfall::danmaku
