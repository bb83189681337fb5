#pragma once
#include <string_view>
namespace ribbonfall::danmaku {
// A title's ink-independent box in pixels: advance width of its widest line and the height of its lines.
struct TextBox {
    double width = 0;
    double height = 0;
};
// Measures comment texts for layouts that need widths. Implementations cache.
class TextMetrics {
public:
    virtual ~TextMetrics() = default;
    virtual TextBox measure(std::string_view utf8_text, double pixel_size) = 0;
};
}  // namespace ribbonfall::danmaku
