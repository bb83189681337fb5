#pragma once
// Strict decoding of a generation request from JSON: the object form keyed by
// field name, or the array form with the nine values in declared order.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "danmaku/limits.hpp"
#include "danmaku/types.hpp"
#include "ribbonfall/result.hpp"

namespace danmaku {

using ribbonfall::Result;

// On failure, the decoder's message, e.g. "missing field `frame_rate`" or
// "invalid type: floating point `200.5`, expected u64". An object with an
// "import" key needs only output_path, outside_stroke_enabled and frame_rate
// (duration_seconds may be given); the fields that draw comments are not read.
// Neither "layout" nor "import" is read here: see decode_request.
Result<DanmakuConfig, std::string> decode_config(const nlohmann::json& value);

// The request's "import" object, with its values checked; the error names the
// option and the value, e.g. "import.offset must be a finite number of
// seconds, got string \"5\"".
Result<ImportSource, FieldError> decode_import(const nlohmann::json& value);

struct RequestError {
    enum class Part : std::uint8_t {
        Fields,   // the nine fields' kinds: decode_config's message
        Options,  // "layout", "import", "seed" or a number out of its limits: the key and its value
    };
    Part part;
    std::string message;
    // The key at fault as the request names it ("frame_rate", "layout.area");
    // empty when no one field is.
    std::string field = {};
    FieldError::Fault fault = FieldError::Fault::Other;
};

// A whole request: the fields (numbers within their limits: see limits.hpp),
// then in the object form "layout", "seed" and "import". With an import the
// layout's mode defaults to lanes and its tracks to packed.
Result<DanmakuConfig, RequestError> decode_request(const nlohmann::json& value);

// The request's numbers against their limits: the duration (unless the
// timeline ends with its last title), the frame rate and, for drawn comments,
// how many the request makes. decode_request checks them; so does the
// generator, for a request made in code.
std::optional<FieldError> check_limits(const DanmakuConfig& config);

// How a JSON value is named in decoding messages: "integer `-1`", "string \"x\"", "map".
std::string describe_json(const nlohmann::json& value);

}  // namespace danmaku
