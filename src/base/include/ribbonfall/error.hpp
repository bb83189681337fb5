#pragma once
// The one error every layer reports: a kind and a message, with the system's
// error number for I/O and, for a request, the field at fault.

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace ribbonfall {

class Error {
public:
    enum class Kind : std::uint8_t {
        Failed,         // displayed as its message alone
        Io,             // the system refused; os_error() holds errno
        Json,           // JSON text or a value of the wrong kind
        InvalidConfig,  // a request outside its rules
        Cancelled,      // the caller stopped the run
    };
    // For a request's field: what is wrong with its value.
    enum class Fault : std::uint8_t {
        Other,       // a wrong kind, an unknown word, a missing key, ...
        OutOfRange,  // a number outside the field's limits (or not finite)
        Order,       // the two numbers of a pair in the wrong order
    };

    // A plain failure: the message is the whole display text. Implicit, so a
    // message can be returned where a Result is expected.
    Error(std::string message) : message_(std::move(message)) {}
    Error(const char* message) : message_(message) {}

    static Error io(int os_error) { return Error(Kind::Io, std::strerror(os_error), os_error); }
    // With what was being done in place of the bare reason, such as
    // "cannot write out.otio in /srv/ro: Permission denied".
    static Error io(int os_error, std::string message) { return Error(Kind::Io, std::move(message), os_error); }
    static Error json(std::string message) { return Error(Kind::Json, std::move(message), 0); }
    static Error invalid_config(std::string message) { return Error(Kind::InvalidConfig, std::move(message), 0); }
    // A request's value refused: the field as the request names it
    // ("frame_rate", "layout.area"), empty when no one field is at fault.
    static Error refused(std::string message, std::string field = {}, Fault fault = Fault::Other) {
        return with_field(Kind::InvalidConfig, std::move(message), std::move(field), fault);
    }
    // A request's value of the wrong kind, or a missing field.
    static Error malformed(std::string message, std::string field = {}, Fault fault = Fault::Other) {
        return with_field(Kind::Json, std::move(message), std::move(field), fault);
    }
    // The caller stopped the run; displayed as "已取消".
    static Error cancelled() { return Error(Kind::Cancelled, "已取消", 0); }

    Kind kind() const { return kind_; }
    const std::string& message() const { return message_; }
    int os_error() const { return os_error_; }
    // Empty unless one field of a request is at fault.
    const std::string& field() const { return field_; }
    Fault fault() const { return fault_; }

    // "IO error: No such file or directory (os error 2)",
    // "Invalid configuration: Output path is required", or the message alone.
    std::string display() const {
        switch (kind_) {
        case Kind::Io: return "IO error: " + message_ + " (os error " + std::to_string(os_error_) + ")";
        case Kind::Json: return "JSON error: " + message_;
        case Kind::InvalidConfig: return "Invalid configuration: " + message_;
        case Kind::Failed:
        case Kind::Cancelled: return message_;
        }
        return message_;
    }

private:
    Error(Kind kind, std::string message, int os_error)
        : kind_(kind), message_(std::move(message)), os_error_(os_error) {}
    static Error with_field(Kind kind, std::string message, std::string field, Fault fault) {
        Error error(kind, std::move(message), 0);
        error.field_ = std::move(field);
        error.fault_ = fault;
        return error;
    }

    Kind kind_ = Kind::Failed;
    std::string message_;
    int os_error_ = 0;
    std::string field_;
    Fault fault_ = Fault::Other;
};

}  // namespace ribbonfall
