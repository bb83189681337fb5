#pragma once
// Strict decoding of a generation request from JSON: the object form keyed by
// field name, or the array form with the nine values in declared order.

#include <string>

#include <nlohmann/json.hpp>

#include "danmaku/types.hpp"
#include "ribbonfall/result.hpp"

namespace danmaku {

using ribbonfall::Result;

// On failure, the decoder's message, e.g. "missing field `frame_rate`" or
// "invalid type: floating point `200.5`, expected u64".
Result<DanmakuConfig, std::string> decode_config(const nlohmann::json& value);

// How a JSON value is named in decoding messages: "integer `-1`", "string \"x\"", "map".
std::string describe_json(const nlohmann::json& value);

}  // namespace danmaku
