// Every file format written for a comment of any text: nothing crashes, the
// XML formats are well-formed to libxml2 (which, unlike pugixml, checks that
// every character is one XML 1.0 allows) and give the text back less the
// characters they leave out (control characters XML cannot carry and
// noncharacters), the timeline parses as JSON and its title markup holds no
// noncharacter, and the subtitle line stays one line whose text opens no
// override block and breaks only where the text does.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <libxml/parser.h>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "danmaku/targets.hpp"
#include "text/unicode_text.hpp"

namespace {

std::string written(ribbonfall::danmaku::OutputFormat format, const ribbonfall::danmaku::Scene& scene) {
    ribbonfall::danmaku::text_form::StringSink sink;
    if (!ribbonfall::danmaku::write_target(format, scene, {}, sink)) std::abort();
    return sink.str();
}

// The code points of valid UTF-8 text.
std::u32string code_points(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = n == 1 ? lead : lead & (0xFF >> (n + 1));
        for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out += c;
        i += n;
    }
    return out;
}

bool noncharacter(char32_t c) { return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE; }

// What the XML formats keep of a valid UTF-8 text.
std::string xml_kept(std::string_view text) {
    std::string kept;
    std::size_t i = 0;
    for (const char32_t c : code_points(text)) {
        const std::size_t n = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        if ((c >= 0x20 || c == '\t' || c == '\n' || c == '\r') && !noncharacter(c)) kept += text.substr(i, n);
        i += n;
    }
    return kept;
}

// libxml2's parser refuses a document with a character XML 1.0 does not allow.
void check_well_formed(const std::string& document) {
    const xmlDocPtr doc = xmlReadMemory(document.data(), static_cast<int>(document.size()), "fuzz.xml", nullptr,
                                        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) std::abort();
    xmlFreeDoc(doc);
}

// The value of every "Title HTML" member.
void title_markups(const nlohmann::json& value, std::string& all) {
    if (value.is_object()) {
        for (const auto& [key, member] : value.items()) {
            if (key == "Title HTML" && member.is_string()) all += member.get<std::string>();
            title_markups(member, all);
        }
    } else if (value.is_array()) {
        for (const auto& element : value) title_markups(element, all);
    }
}

void check_xml_text(const std::string& document, const char* query, const std::string& expected) {
    check_well_formed(document);
    pugi::xml_document doc;
    if (!doc.load_string(document.c_str(), pugi::parse_default | pugi::parse_ws_pcdata)) std::abort();
    const pugi::xpath_node node = doc.select_node(query);
    if (!node || node.node().text().get() != expected) std::abort();
}

void check_ass(const std::string& script, std::string_view text) {
    const std::size_t at = script.find("\nDialogue: ");
    if (at == std::string::npos || script.find("\nDialogue: ", at + 1) != std::string::npos) std::abort();
    const std::string line = script.substr(at + 1, script.find('\n', at + 1) - at - 1);
    const std::string field = line.substr(line.find('}') + 1);
    std::size_t breaks = 0;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '{' || field[i] == '}') std::abort();  // unescaped: an override block
        if (field[i] != '\\' || i + 1 == field.size()) continue;
        const char next = field[i + 1];
        if (next == 'N') ++breaks;
        if (next == 'n' || next == 'h') std::abort();
        if (next == '{' || next == '}' || next == 'N') ++i;
    }
    if (breaks != static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 4096) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    ribbonfall::danmaku::Scene scene;
    scene.frame_rate = data[0] & 1 ? 29.97 : 50;
    scene.outline = (data[0] & 2) != 0;
    scene.font_family = "Noto Sans CJK SC";
    ribbonfall::danmaku::PlacedTitle title;
    title.text = std::string(text);
    title.start_frame = (data[0] >> 4) - 4;
    title.duration_frames = 5 + (data[0] >> 2 & 3) * 40;  // ends after frame 0: always shown
    title.kind = static_cast<ribbonfall::danmaku::TitleKind>((data[0] >> 2) % 3);
    title.colour = "#12abEF";
    title.pan_entry = 0.6;
    title.pan_exit = title.moves() ? -0.6 : 0.6;
    scene.titles.push_back(title);
    scene.track_count = 1;

    const std::string fcpxml = written(ribbonfall::danmaku::OutputFormat::Fcpxml, scene);
    const std::string mlt = written(ribbonfall::danmaku::OutputFormat::Mlt, scene);
    const std::string ass = written(ribbonfall::danmaku::OutputFormat::Ass, scene);
    const std::string otio = written(ribbonfall::danmaku::OutputFormat::Otio, scene);
    if (!ribbonfall::text::is_valid_utf8(text)) return 0;  // no reader hands the writers such text

    const std::string xml_text = xml_kept(text);
    check_xml_text(fcpxml, "//title/text/text-style", xml_text);
    check_xml_text(mlt, "//filter/property[@name='argument']", xml_text);
    check_ass(ass, text);
    const nlohmann::json timeline = nlohmann::json::parse(otio, nullptr, false);
    if (timeline.is_discarded()) std::abort();
    std::string markup;
    title_markups(timeline, markup);
    if (markup.empty() || std::ranges::any_of(code_points(markup), noncharacter)) std::abort();
    return 0;
}
