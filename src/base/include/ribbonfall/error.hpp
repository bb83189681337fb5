#pragma once
// The one error every layer reports: a kind and a message, with the system's
// error number for I/O and, for a request, the field at fault. Beside the
// text it may carry what a reader words for itself: the value refused, the
// file and the line or byte where the fault lies, and a short name of its cause.

#include <cstdint>
#include <cstring>
#include <optional>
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
    // The kind as the page's answers name it: "failed", "io", "json", "invalid_config", "cancelled".
    static const char* kind_name(Kind kind) {
        switch (kind) {
        case Kind::Io: return "io";
        case Kind::Json: return "json";
        case Kind::InvalidConfig: return "invalid_config";
        case Kind::Cancelled: return "cancelled";
        case Kind::Failed: break;
        }
        return "failed";
    }
    // "other", "out_of_range", "order".
    static const char* fault_name(Fault fault) {
        switch (fault) {
        case Fault::OutOfRange: return "out_of_range";
        case Fault::Order: return "order";
        case Fault::Other: break;
        }
        return "other";
    }
    const std::string& message() const { return message_; }
    int os_error() const { return os_error_; }
    // Empty unless one field of a request is at fault.
    const std::string& field() const { return field_; }
    Fault fault() const { return fault_; }

    // The value at fault as the request gave it ("-5", "[0.6,0.4]"); empty when not known.
    const std::string& value() const { return value_; }
    // The outside file at fault, as it was named; empty when none is.
    const std::string& file() const { return file_; }
    // Where in file(): its 1-based line, or the byte offset for binary files.
    std::optional<std::uint64_t> line() const { return line_; }
    std::optional<std::uint64_t> byte() const { return byte_; }
    // A short, stable name of the cause ("empty_file", "not_text", "no_texts", ...) where one is
    // known; empty otherwise. Never shown: for those who word the error themselves.
    const std::string& cause() const { return cause_; }
    // The system's error number behind a failure of another kind (0: none); os_error() for Io.
    int system_error() const { return os_error_; }

    // Setters of the detail above; display() is unchanged by them.
    Error& with_value(std::string value) {
        value_ = std::move(value);
        return *this;
    }
    Error& in_file(std::string file) {
        file_ = std::move(file);
        return *this;
    }
    Error& at_line(std::uint64_t line) {
        line_ = line;
        return *this;
    }
    Error& at_byte(std::uint64_t offset) {
        byte_ = offset;
        return *this;
    }
    Error& because(std::string cause) {
        cause_ = std::move(cause);
        return *this;
    }
    Error& with_system_error(int os_error) {
        os_error_ = os_error;
        return *this;
    }
    // Takes the detail of `inner` (field, fault, value, place, cause, system error) where this
    // error has none, for an error that words `inner` again.
    Error& keeping(const Error& inner) {
        if (field_.empty()) {
            field_ = inner.field_;
            fault_ = inner.fault_;
        }
        if (value_.empty()) value_ = inner.value_;
        if (file_.empty()) {
            file_ = inner.file_;
            line_ = inner.line_;
            byte_ = inner.byte_;
        }
        if (cause_.empty()) cause_ = inner.cause_;
        if (os_error_ == 0) os_error_ = inner.os_error_;
        return *this;
    }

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
    std::string value_;
    std::string file_;
    std::optional<std::uint64_t> line_;
    std::optional<std::uint64_t> byte_;
    std::string cause_;
};

}  // namespace ribbonfall
