/*
 * Turns NicoNico XML into comments: each chat element directly under the root is checked for
 * deletion and script commands, then its vpos becomes the time and its mail attribute becomes a
 * style, and the result is offered to the Collector. style_from_mail reads the mail words one at a
 * time, so a later word overrides an earlier one of the same kind.
 */
#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "styles.hpp"
#include "xml_formats.hpp"

namespace ribbonfall::import::detail {
namespace {

struct NamedColour {
    std::string_view name;
    std::string_view hex;
};

// The standard colours and the premium ones, under both their names.
constexpr std::array<NamedColour, 27> named_colours = {{
    {"white", "#ffffff"},          {"red", "#ff0000"},         {"pink", "#ff8080"},      {"orange", "#ffc000"},
    {"yellow", "#ffff00"},         {"green", "#00ff00"},       {"cyan", "#00ffff"},      {"blue", "#0000ff"},
    {"purple", "#c000ff"},         {"black", "#000000"},       {"white2", "#cccc99"},    {"niconicowhite", "#cccc99"},
    {"red2", "#cc0033"},           {"truered", "#cc0033"},     {"pink2", "#ff33cc"},     {"orange2", "#ff6600"},
    {"passionorange", "#ff6600"},  {"yellow2", "#999900"},     {"madyellow", "#999900"}, {"green2", "#00cc66"},
    {"elementalgreen", "#00cc66"}, {"cyan2", "#00cccc"},       {"blue2", "#3399ff"},     {"marineblue", "#3399ff"},
    {"purple2", "#6633cc"},        {"nobleviolet", "#6633cc"}, {"black2", "#666666"},
}};

// Only lowercase letters pass; style_from_mail lowers each word first, so "#FFAA00" is accepted as
// "#ffaa00".
bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

Style style_from_mail(std::string_view mail) {
    Style style;
    while (!mail.empty()) {
        // Words are split on ASCII white space, and runs of it are skipped.
        const std::size_t start = mail.find_first_not_of(" \t\n\r");
        if (start == std::string_view::npos) break;
        mail.remove_prefix(start);
        const std::size_t end = std::min(mail.find_first_of(" \t\n\r"), mail.size());
        std::string word(mail.substr(0, end));
        mail.remove_prefix(end);
        // Lowered so that "UE" or "Big" match the commands.
        for (char& c : word) c = ascii_lower(c);

        if (word == "ue") {
            style.placement = Placement::Top;
        } else if (word == "shita") {
            style.placement = Placement::Bottom;
        } else if (word == "naka") {
            style.placement = Placement::Scroll;
        } else if (word == "big") {
            // Ratios are relative to medium's 1.0, and the last size word wins: "big small" gives
            // 0.64.
            style.size_ratio = 1.44;
        } else if (word == "medium") {
            style.size_ratio = 1.0;
        } else if (word == "small") {
            style.size_ratio = 0.64;
        } else if (word.size() == 7 && word[0] == '#' &&
                   std::all_of(word.begin() + 1, word.end(), [](char c) { return is_hex_digit(c); })) {
            style.colour = std::move(word);
        } else {
            // A word that is neither a command nor a 7-character hex colour is looked up by name;
            // a word with no match changes nothing.
            for (const NamedColour& named : named_colours) {
                if (word == named.name) style.colour = named.hex;
            }
        }
    }
    return style;
}

namespace {

// deleted="1" (or any value other than "0" and "") marks a removed comment.
bool is_deleted(pugi::xml_node chat) {
    // Without the attribute the comment stands. The value is trimmed, so " 1 " marks a deletion,
    // while "00" or "  " does not.
    const pugi::xml_attribute deleted = chat.attribute("deleted");
    if (!deleted) return false;
    const std::string_view value = trim_ascii(deleted.value());
    return !value.empty() && value.find_first_not_of('0') != std::string_view::npos;
}

void read_chat(pugi::xml_node chat, Collector& out) {
    // The checks run in order (deletion, script command, time); a failure is counted under its
    // skip reason and nothing is offered.
    if (is_deleted(chat)) return out.skip("deleted");
    const std::string text = element_text(chat);
    // "/nicoad ...", "/vote ...": owner script commands, not comments.
    if (text.starts_with('/')) return out.skip("scripted");
    // The vpos is divided by 100 to give the time: vpos "1234" gives 12.34.
    const std::optional<double> vpos = parse_decimal(trim_ascii(chat.attribute("vpos").value()));
    if (!vpos) return out.skip("bad time");
    Style style = style_from_mail(chat.attribute("mail").value());
    out.offer(text, *vpos / 100, style.size_ratio, std::move(style.colour), style.placement);
}

}  // namespace

void read_niconico(pugi::xml_node root, Collector& out) {
    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
        // Only element children named chat are read; other nodes under the root are passed over
        // without being counted.
        if (child.type() == pugi::node_element && std::string_view(child.name()) == "chat") read_chat(child, out);
    }
}

}  // namespace ribbonfall::import::detail
