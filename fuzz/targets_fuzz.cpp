// Every file format written for a comment of any text: nothing crashes, the
// XML formats parse and give the text back (less the control characters XML
// cannot carry), the timeline parses as JSON, and the subtitle line stays one
// line whose text opens no override block and breaks only where the text does.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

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

void check_xml_text(const std::string& document, const char* query, const std::string& expected) {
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

    std::string xml_text;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r') xml_text += c;
    }
    check_xml_text(fcpxml, "//title/text/text-style", xml_text);
    check_xml_text(mlt, "//filter/property[@name='argument']", xml_text);
    check_ass(ass, text);
    if (!nlohmann::json::accept(otio)) std::abort();
    return 0;
}
