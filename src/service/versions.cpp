/*
 * Compares dotted version texts by splitting each on "." into unsigned 32-bit numbers, then
 * comparing them place by place.
 */
#include "service/versions.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace ribbonfall::service {
namespace {

// One or more decimal digits, optionally after a single "+", at most 2^32 - 1.
std::optional<std::uint32_t> parse_piece(std::string_view piece) {
    if (piece.starts_with('+')) piece.remove_prefix(1);
    if (piece.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : piece) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after every digit, so value stays at most 2^32 - 1 before the next multiply and
        // cannot overflow 64 bits; "4294967296" fails at its last digit.
        if (value > UINT32_MAX) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::vector<std::uint32_t> numbers_of(std::string_view version) {
    std::vector<std::uint32_t> numbers;
    while (true) {
        const auto dot = version.find('.');
        // A bad piece is dropped rather than counted as 0, so later pieces move up: "1.x.2" gives
        // {1, 2}.
        if (auto n = parse_piece(version.substr(0, dot))) numbers.push_back(*n);
        if (dot == std::string_view::npos) break;
        version.remove_prefix(dot + 1);
    }
    return numbers;
}

}  // namespace

int compare_versions(std::string_view a, std::string_view b) {
    const auto left = numbers_of(a);
    const auto right = numbers_of(b);
    const auto length = std::max(left.size(), right.size());
    // Missing places count as 0: "1.2" equals "1.2.0", and "1.2.1" is newer than both.
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint32_t x = i < left.size() ? left[i] : 0;
        const std::uint32_t y = i < right.size() ? right[i] : 0;
        if (x != y) return x > y ? 1 : -1;
    }
    return 0;
}

}  // namespace ribbonfall::service
