#pragma once
// The timeline as a value tree built the plain way, object by object, and its
// text: the reference that the streaming writer must equal byte for byte.

#include <string>

#include "danmaku/scene.hpp"
#include "danmaku/text_form.hpp"
#include "json_value.hpp"

namespace ribbonfall::danmaku::oracle {

json::Value build_timeline(const Scene& scene);

// Writes `value` at nesting `depth` (indentation of the first line is the caller's).
void write_value(const json::Value& value, text_form::Sink& out, int depth = 0);
std::string to_text(const json::Value& value);

}  // namespace ribbonfall::danmaku::oracle
