/*
 * Builds DanmakuError values of four kinds and renders them as text. IO errors keep the OS error
 * number and, unless given a message, take the system's description of it; the other kinds keep
 * zero. display() prefixes each message with its kind, except for a cancellation.
 */
#include "danmaku/error.hpp"

#include <cstring>

namespace danmaku {

DanmakuError DanmakuError::io(int os_error) { return DanmakuError(Kind::Io, std::strerror(os_error), os_error); }

DanmakuError DanmakuError::io(int os_error, std::string message) {
    return DanmakuError(Kind::Io, std::move(message), os_error);
}

DanmakuError DanmakuError::json(std::string message) { return DanmakuError(Kind::Json, std::move(message), 0); }

DanmakuError DanmakuError::invalid_config(std::string message) {
    return DanmakuError(Kind::InvalidConfig, std::move(message), 0);
}

DanmakuError DanmakuError::cancelled() { return DanmakuError(Kind::Cancelled, "已取消", 0); }

std::string DanmakuError::display() const {
    switch (kind_) {
    case Kind::Io: return "IO error: " + message_ + " (os error " + std::to_string(os_error_) + ")";
    case Kind::Json: return "JSON error: " + message_;
    case Kind::InvalidConfig: return "Invalid configuration: " + message_;
    case Kind::Cancelled: return message_;
    }
    // Reached only for a kind outside the four cases above.
    return message_;
}

}  // namespace danmaku
