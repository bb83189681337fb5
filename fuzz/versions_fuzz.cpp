// Version comparison on three texts split from the input at line breaks: the
// result is -1, 0 or 1, a text equals itself, swapping the two sides negates
// the result, and the order is transitive.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "service/versions.hpp"

using ribbonfall::service::compare_versions;

namespace {

std::string_view next_line(std::string_view& rest) {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const std::string_view a = next_line(rest);
    const std::string_view b = next_line(rest);
    const std::string_view c = rest;

    const int ab = compare_versions(a, b);
    if (ab < -1 || ab > 1) std::abort();
    if (compare_versions(b, a) != -ab) std::abort();
    if (compare_versions(a, a) != 0) std::abort();
    const int bc = compare_versions(b, c);
    const int ac = compare_versions(a, c);
    if (ab >= 0 && bc >= 0 && ac < 0) std::abort();
    if (ab <= 0 && bc <= 0 && ac > 0) std::abort();
    return 0;
}
