/*
 * Builds the pieces of a text title as json::Value trees: the title HTML string, a random light
 * colour, and a generator reference holding a rich text effect and a stroke effect.
 * build_generator_reference takes HTML such as title_html returns and wraps it with
 * rich_text_settings and outline_settings under the metadata from generator_metadata. title_html
 * inserts the text and colour exactly as given, with no escaping.
 */
#include "danmaku/title.hpp"

#include "text/hex.hpp"

namespace danmaku {

namespace {

constexpr std::string_view html_head =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\">\n"
    "<html><head><meta name=\"qrichtext\" content=\"1\" /><style type=\"text/css\">\n"
    "p, li { white-space: pre-wrap; }\n"
    "</style></head><body style=\" font-family:'.AppleSystemUIFont'; font-size:13pt; font-weight:400; "
    "font-style:normal;\">\n"
    "<p align=\"center\" style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; "
    "-qt-block-indent:0; text-indent:0px; line-height:0; -qt-line-height-type: line-distance;\">"
    "<span style=\" font-family:'OPPO Sans 4.0'; font-size:";
constexpr std::string_view html_after_size = "pt; font-weight:200; color:";
constexpr std::string_view html_after_colour = ";\">";
constexpr std::string_view html_tail = "</span></p></body></html>";

// Every channel drawn from 128–255 has a high hex digit of index 8 or more, which keeps colours
// light.
constexpr std::int64_t light_channel_min = 128;
constexpr std::int64_t light_channel_max = 255;

json::Object generator_metadata() { return {{"Resolve_OTIO", json::Object{{"Generator Type", "Rich"}}}}; }

json::Value rich_text_settings(std::string title_html) {
    json::Object style{
        {"Default Parameter Value", "Title"},
        {"Parameter ID", "rich text"},
        {"Parameter Value", "Title"},
        {"Variant Type", "String"},
    };
    json::Object blob{
        {"Parameter ID", "title blob"},
        {"Title HTML", std::move(title_html)},
    };
    return json::Object{
        {"Effect Name", "Rich Text"},
        {"Enabled", true},
        {"Name", "Rich Text"},
        {"Type", 24},
        {"Parameters", json::array(std::move(style), std::move(blob))},
    };
}

json::Value outline_settings(bool enabled) {
    json::Object colour{
        {"Default Parameter Value", "#000000"},
        {"Parameter ID", "strokeColor"},
        {"Parameter Value", "#000000"},
        {"Variant Type", "Color"},
    };
    json::Object size{
        {"Default Parameter Value", 1},
        {"Parameter ID", "strokeSize"},
        {"Parameter Value", enabled ? 1 : 0},
        {"Variant Type", "Int"},
        {"maxValue", 16.0},
        {"minValue", 0.0},
    };
    json::Object outside_only{
        {"Default Parameter Value", false},
        {"Parameter ID", "strokeOutsideOnly"},
        {"Parameter Value", enabled},
        {"Variant Type", "Bool"},
    };
    return json::Object{
        {"Effect Name", "Stroke"},
        {"Enabled", enabled},
        {"Name", "Stroke"},
        {"Type", 28},
        {"Parameters", json::array(std::move(colour), std::move(size), std::move(outside_only))},
    };
}

}  // namespace

std::string colour_text(const DanmakuItem& item, Random& random) {
    // Non-colourful items are always white. Each colourful one draws three fresh channels, so two
    // calls for the same item can differ.
    if (!item.is_colorful) return "#ffffff";
    std::string colour = "#";
    for (int channel = 0; channel < 3; ++channel) {
        auto v = random.uniform_int(light_channel_min, light_channel_max);
        // Two digits per channel, high nibble first; a value of 200 indexes hex_digits at 12, then
        // at 8.
        colour += ribbonfall::text::hex_digits[v >> 4];
        colour += ribbonfall::text::hex_digits[v & 15];
    }
    return colour;
}

std::string title_html(std::string_view text, std::uint32_t font_size, std::string_view colour) {
    std::string size = std::to_string(font_size);
    std::string html;
    // Reserves the exact final size, so the appends below never reallocate.
    html.reserve(html_head.size() + size.size() + html_after_size.size() + colour.size() + html_after_colour.size() +
                 text.size() + html_tail.size());
    html += html_head;
    html += size;
    html += html_after_size;
    html += colour;
    html += html_after_colour;
    html += text;
    html += html_tail;
    return html;
}

json::Value build_generator_reference(std::string title_html, bool outside_stroke_enabled) {
    // Order is fixed: the rich text effect first, then the stroke.
    json::Array settings =
        json::array(rich_text_settings(std::move(title_html)), outline_settings(outside_stroke_enabled));
    return json::Object{
        {"OTIO_SCHEMA", "GeneratorReference.1"},
        {"name", "Text"},
        {"generator_kind", "Rich"},
        {"metadata", generator_metadata()},
        {"parameters", json::Object{{"Resolve_OTIO", std::move(settings)}}},
    };
}

}  // namespace danmaku
