#pragma once
// A Status as the text its caller shows: nothing when it passed.

#include <optional>
#include <string>

#include "ribbonfall/result.hpp"

inline std::optional<std::string> failure_text(const ribbonfall::Status& status) {
    if (status) return std::nullopt;
    return status.error().display();
}
