#pragma once
// Where the title drawer gets its shapers. The render module takes them from
// the fonts module, so that a render holds one copy of the fonts code, the
// one its layout measured with; tests and benchmarks link the fonts code in.
// Each way is a library of its own that defines this function.

#include <memory>
#include <string>

#include "fonts/text_shaper.hpp"
#include "ribbonfall/result.hpp"

namespace ribbonfall::render {

// A shaper for the family (null when no font can be loaded), or why none could be had.
Result<std::unique_ptr<fonts::TextShaper>> open_title_shaper(const std::string& family);

}  // namespace ribbonfall::render
