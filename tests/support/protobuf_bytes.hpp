#pragma once
// Protobuf wire bytes written by hand, for fixtures and benchmark inputs of the
// comment readers: varints, number fields and length-delimited fields.

#include <cstdint>
#include <string>
#include <string_view>

namespace ribbonfall::testing::protobuf {

inline std::string varint(std::uint64_t n) {
    std::string out;
    do {
        const auto low = static_cast<char>(n & 0x7F);
        n >>= 7;
        out += n ? static_cast<char>(low | 0x80) : low;
    } while (n);
    return out;
}

// Field `field` holding a varint.
inline std::string number_field(std::uint32_t field, std::uint64_t value) {
    return varint(std::uint64_t{field} << 3) + varint(value);
}

// Field `field` holding bytes (a text or a nested message).
inline std::string bytes_field(std::uint32_t field, std::string_view value) {
    return varint(std::uint64_t{field} << 3 | 2) + varint(value.size()) + std::string(value);
}

}  // namespace ribbonfall::testing::protobuf
