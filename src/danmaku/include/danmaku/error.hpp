#pragma once
// The generator's error and its one-line display text.

#include <string>

namespace danmaku {

class DanmakuError {
public:
    enum class Kind { Io, Json, InvalidConfig, Cancelled };

    static DanmakuError io(int os_error);
    // With what was being done in place of the bare reason, such as
    // "cannot write out.otio in /srv/ro: Permission denied".
    static DanmakuError io(int os_error, std::string message);
    static DanmakuError json(std::string message);
    static DanmakuError invalid_config(std::string message);
    // The caller stopped the run; displayed as "已取消".
    static DanmakuError cancelled();

    Kind kind() const { return kind_; }
    int os_error() const { return os_error_; }
    const std::string& message() const { return message_; }

    // "IO error: No such file or directory (os error 2)",
    // "Invalid configuration: Output path is required", ...
    std::string display() const;

private:
    DanmakuError(Kind kind, std::string message, int os_error)
        : kind_(kind), message_(std::move(message)), os_error_(os_error) {}

    Kind kind_;
    std::string message_;
    int os_error_ = 0;
};

}  // namespace danmaku
