#pragma once
// Strict decoding of a generation request from JSON: the object form keyed by
// field name, or the array form with the nine values in declared order.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "danmaku/limits.hpp"
#include "danmaku/types.hpp"
#include "ribbonfall/result.hpp"

namespace ribbonfall::danmaku {

// On failure (kind Json, with the field at fault), the decoder's message, e.g. "missing field `frame_rate`" or
// "invalid type: floating point `200.5`, expected u64". An object with an
// "import" key needs only output_path, outside_stroke_enabled and frame_rate
// (duration_seconds may be given); the fields that draw comments are not read.
// Neither "layout" nor "import" is read here: see decode_request.
Result<DanmakuConfig> decode_config(const nlohmann::json& value);

// The request's "import" object, with its values checked; the error names the
// option and the value, e.g. "import.offset must be a finite number of
// seconds, got string \"5\"".
Result<ImportSource> decode_import(const nlohmann::json& value);

// A whole request: the fields' kinds, then in the object form "layout",
// "seed", "output_format" and "import" (each value checked, numbers against
// limits.hpp; other keys at the top are ignored, unknown keys inside
// "layout" and "import" refused), then check_request: what it answers is a
// valid request but for the output path, whose rules depend on where it is
// written (validate_output_path). With an import the layout's mode defaults
// to lanes and its tracks to packed. A field of the wrong kind or missing is
// refused as Json, a value outside its rules as InvalidConfig; either names
// the field at fault where one is.
Result<DanmakuConfig> decode_request(const nlohmann::json& value);

// The rules over a whole request, in this order: drawn comments need a level
// text; an import names its file (no NUL); the duration (unless the timeline
// ends with its last title) and the frame rate within their limits, and for
// drawn comments how many the request makes; a finite colourful ratio; no
// typed comment past the length cap. decode_request applies them, so a
// decoded request passes; the generator applies them to a request made in code.
Status check_request(const DanmakuConfig& config);

// A file name holds a NUL: the system would read it only up to the NUL and
// open (or write) another file.
bool holds_nul(std::string_view name);

// How a JSON value is named in decoding messages: "integer `-1`", "string \"x\"", "map".
std::string describe_json(const nlohmann::json& value);

}  // namespace ribbonfall::danmaku
