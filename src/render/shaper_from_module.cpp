// Shapers from the fonts module, the one the layout measured with.

#include "fonts/module.hpp"
#include "shaper_source.hpp"

namespace ribbonfall::render {

Result<std::unique_ptr<fonts::TextShaper>> open_title_shaper(const std::string& family) {
    return fonts::load_text_shaper(family);
}

}  // namespace ribbonfall::render
