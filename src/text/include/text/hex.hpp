#pragma once

namespace ribbonfall::text {

// Lower-case hexadecimal digits by value.
inline constexpr char hex_digits[] = "0123456789abcdef";

}  // namespace ribbonfall::text
