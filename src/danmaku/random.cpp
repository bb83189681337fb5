/*
 * Turns the 64-bit draws of the seeded engine_ into unbiased integers below a bound or in a signed
 * range, and into doubles with 53 random bits in half-open or closed intervals. Each result uses
 * one engine draw, except when below() redraws.
 */
#include "danmaku/random.hpp"

#include <cmath>
#include <limits>

namespace ribbonfall::danmaku {

Random Random::from_entropy() {
    std::random_device device;
    std::uint64_t seed = (std::uint64_t{device()} << 32) ^ device();
    return Random(seed);
}

std::uint64_t Random::below(std::uint64_t bound) {
    // Lemire's multiply-and-reject: unbiased, one draw in the common case.
    std::uint64_t x = engine_();
    __uint128_t m = static_cast<__uint128_t>(x) * bound;
    auto low = static_cast<std::uint64_t>(m);
    if (low < bound) {
        // -bound % bound is 2^64 mod bound. Only products whose low half falls under it would bias
        // the result, so only those are redrawn.
        std::uint64_t threshold = -bound % bound;
        while (low < threshold) {
            x = engine_();
            m = static_cast<__uint128_t>(x) * bound;
            low = static_cast<std::uint64_t>(m);
        }
    }
    return static_cast<std::uint64_t>(m >> 64);
}

std::int64_t Random::uniform_int(std::int64_t lo, std::int64_t hi) {
    auto span = static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo);
    // Unsigned subtraction gives hi - lo without signed overflow. A span of 2^64-1 covers every
    // value, and span + 1 would wrap to 0, so that case takes a raw draw.
    if (span == std::numeric_limits<std::uint64_t>::max()) {
        return static_cast<std::int64_t>(engine_());
    }
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(lo) + below(span + 1));
}

double Random::unit() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }

double Random::uniform_closed(double lo, double hi) {
    // 53 random bits scaled so that both 0 and 1 can come out.
    double u = static_cast<double>(engine_() >> 11) / static_cast<double>((std::uint64_t{1} << 53) - 1);
    return lo + (hi - lo) * u;
}

double Random::uniform_half_open(double lo, double hi) {
    double x = lo + (hi - lo) * unit();
    return x < hi ? x : std::nextafter(hi, lo);  // rounding can reach hi
}

}  // namespace ribbonfall::danmaku
