// Shapers from the fonts code linked into the program (tests and benchmarks).

#include "shaper_source.hpp"

namespace ribbonfall::render {

Result<std::unique_ptr<fonts::TextShaper>> open_title_shaper(const std::string& family) {
    return Result<std::unique_ptr<fonts::TextShaper>>::success(fonts::TextShaper::open(family));
}

}  // namespace ribbonfall::render
