#include <algorithm>
#include <array>
#include <string_view>

#include "xml_formats.hpp"

namespace ribbonfall::import::detail {
namespace {

// Elements of live-stream recordings that are paid events rather than comments.
constexpr std::array<std::string_view, 5> paid_elements = {"gift", "sc", "guard", "toast", "superchat"};

// Sizes above this are no font size anyone sends; such a comment is malformed.
constexpr double max_font_size = 1000;
constexpr double standard_font_size = 25;

// The first n comma-separated fields of p, trimmed; false when p has fewer.
template <std::size_t N>
bool leading_fields(std::string_view p, std::array<std::string_view, N>& fields) {
    for (std::size_t i = 0; i < N; ++i) {
        const std::size_t comma = p.find(',');
        if (comma == std::string_view::npos && i + 1 < N) return false;
        fields[i] = trim_ascii(p.substr(0, comma));
        p = comma == std::string_view::npos ? std::string_view() : p.substr(comma + 1);
    }
    return true;
}

// The 9-field form's weight (0-10); nullopt for the 4- and 8-field forms or a
// weight that is no whole number.
std::optional<std::uint32_t> weight_of(std::string_view p, std::string_view& sender) {
    std::array<std::string_view, 9> fields;
    if (!leading_fields(p, fields)) {
        std::array<std::string_view, 7> up_to_sender;
        if (leading_fields(p, up_to_sender)) sender = up_to_sender[6];
        return std::nullopt;
    }
    sender = fields[6];
    const std::optional<std::uint64_t> weight = parse_unsigned(fields[8]);
    if (!weight) return std::nullopt;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(*weight, 10));
}

void read_d(pugi::xml_node d, Collector& out) {
    std::array<std::string_view, 4> fields;  // time, mode, size, colour
    const std::string_view p = d.attribute("p").value();
    const std::optional<std::uint64_t> mode = leading_fields(p, fields) ? parse_unsigned(fields[1]) : std::nullopt;
    if (!mode || *mode < 1 || *mode > 9) return out.skip("bad attributes");
    // 7 positioned, 8 code, 9 BAS: drawn by a script, not a line of text.
    if (*mode >= 7) return out.skip("scripted");
    const std::optional<double> time = parse_decimal(fields[0]);
    if (!time) return out.skip("bad time");
    const std::optional<double> size = parse_decimal(fields[2]);
    const std::optional<std::uint64_t> colour = parse_unsigned(fields[3]);
    if (!size || !(*size > 0) || *size > max_font_size || !colour || *colour > 0xFFFFFF) {
        return out.skip("bad attributes");
    }
    Placement placement = Placement::Scroll;
    if (*mode == 4) placement = Placement::Bottom;
    if (*mode == 5) placement = Placement::Top;
    if (*mode == 6) placement = Placement::Reverse;
    std::string_view sender;
    const std::optional<std::uint32_t> weight = weight_of(p, sender);
    out.offer(element_text(d), *time, *size / standard_font_size, colour_hex(static_cast<std::uint32_t>(*colour)),
              placement, weight, std::string(sender));
}

}  // namespace

std::string element_text(pugi::xml_node element) {
    std::string text;
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
    }
    return text;
}

void read_bilibili(pugi::xml_node root, Collector& out) {
    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        const std::string_view name = child.name();
        if (name == "d") {
            read_d(child, out);
        } else if (std::find(paid_elements.begin(), paid_elements.end(), name) != paid_elements.end()) {
            out.skip("gift or super chat");
        }
    }
}

}  // namespace ribbonfall::import::detail
