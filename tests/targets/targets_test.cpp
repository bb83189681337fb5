// The FCPXML, MLT and ASS writers read back: structure, exact times, key
// frames against the scene's motion, and hostile texts shown literally.

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "danmaku/decode.hpp"
#include "danmaku/targets.hpp"
#include "danmaku/timeline_writer.hpp"

namespace {

using ribbonfall::danmaku::OutputFormat;
using ribbonfall::danmaku::PlacedTitle;
using ribbonfall::danmaku::Scene;
using ribbonfall::danmaku::TitleKind;

// Every title gets size 60 and colour #80ff20, which the size, colour and markup checks below
// expect.
PlacedTitle title(std::string text, std::int64_t start, std::int64_t duration, TitleKind kind, std::uint64_t track,
                  double pan_entry = 0.6, double pan_exit = -0.55, double tilt = 0.2) {
    PlacedTitle t;
    t.text = std::move(text);
    t.start_frame = start;
    t.duration_frames = duration;
    t.kind = kind;
    t.track = track;
    t.pan_entry = pan_entry;
    // A fixed title's exit is set to its entry whatever is passed, so it has no horizontal travel.
    t.pan_exit = kind == TitleKind::Scrolling ? pan_exit : pan_entry;
    t.tilt = tilt;
    t.font_size = 60;
    t.colour = "#80ff20";
    return t;
}

// Scrolling titles (one starting before the timeline), fixed ones, packed on two tracks.
Scene sample_scene(double rate) {
    Scene scene;
    scene.frame_rate = rate;
    scene.frame_width = 1280;
    scene.frame_height = 720;
    scene.font_family = "Noto Sans CJK SC";
    // The first title starts at frame -7 and ends at 33, so each writer has to cut its first seven
    // frames off at frame 0.
    scene.titles = {
        title("先", -7, 40, TitleKind::Scrolling, 0),
        title("top", 50, 100, TitleKind::Top, 0, 0.0, 0.0, 0.4),
        title("走过", 3, 77, TitleKind::Scrolling, 1, 0.7, -0.62, -0.1),
        title("bottom", 90, 33, TitleKind::Bottom, 1, 0.05, 0.05, -0.4),
    };
    scene.track_count = 2;
    return scene;
}

// The centre the overlay video draws at a frame: pans and tilts of the frame.
ribbonfall::danmaku::PixelPoint expected_centre(const PlacedTitle& t, double frame, const Scene& scene) {
    // Pan is linear in the frame. For the first title at frame 0: progress 7 / 40 = 0.175, pan 0.6
    // − 1.15 × 0.175 = 0.39875, x = 1280 × 0.89875 = 1150.4; tilt 0.2 gives y = 720 × 0.3 = 216, a
    // positive tilt moving the title up.
    const double progress = (frame - static_cast<double>(t.start_frame)) / static_cast<double>(t.duration_frames);
    const double pan = t.pan_entry + (t.pan_exit - t.pan_entry) * progress;
    return {scene.frame_width * (0.5 + pan), scene.frame_height * (0.5 - t.tilt)};
}

std::string write(OutputFormat format, const Scene& scene, double pixels_per_point = 1.0) {
    ribbonfall::danmaku::text_form::StringSink sink;
    ribbonfall::danmaku::TargetSettings settings;
    settings.pixels_per_point = pixels_per_point;
    // The timeline is 200 frames long, which the FCPXML gap's duration is checked against.
    settings.frames = 200;
    // A failed write is reported, but the partial text is still returned to the caller.
    EXPECT_TRUE(ribbonfall::danmaku::write_target(format, scene, settings, sink));
    return sink.str();
}

// "n/ds" or "ns" as a fraction.
struct Rational {
    std::int64_t num = 0;
    std::int64_t den = 1;
};
Rational seconds(const std::string& text) {
    // Takes "1001/30000s" or "5s", with an optional sign on the numerator; a text that does not
    // match comes back as 0/1 after the failure is recorded.
    static const std::regex form(R"((-?\d+)(?:/(\d+))?s)");
    std::smatch m;
    EXPECT_TRUE(std::regex_match(text, m, form)) << text;
    if (m.empty()) return {};
    return {std::stoll(m[1]), m[2].matched ? std::stoll(m[2]) : 1};
}
// Whether a time is exactly `frames` frames at num/den frames per second.
bool is_frames(const Rational& r, std::int64_t frames, std::int64_t num, std::int64_t den) {
    // Cross-multiplied so no division rounds: 1001/30000 s is one frame at 30000/1001 because 1001
    // × 30000 == 1 × 1001 × 30000.
    return r.num * num == frames * den * r.den;
}

std::pair<double, double> point(const char* text) {
    double x = 0, y = 0;
    EXPECT_EQ(std::sscanf(text, "%lf %lf", &x, &y), 2) << text;
    return {x, y};
}

TEST(Fcpxml, FollowsTheDtdsOrderWithExactTimesAndKeyFramesOnTheScenesMotion) {
    for (const auto& [rate, num, den] : std::vector<std::tuple<double, std::int64_t, std::int64_t>>{
             {25, 25, 1}, {29.97, 30000, 1001}, {59.94, 60000, 1001}, {50, 50, 1}}) {
        SCOPED_TRACE(rate);
        const Scene scene = sample_scene(rate);
        // With 1.5 pixels per point the size of 60 points is written as 90.
        const std::string text = write(OutputFormat::Fcpxml, scene, 1.5);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(text.c_str())) << text;
        const pugi::xml_node root = doc.child("fcpxml");
        EXPECT_STREQ(root.attribute("version").value(), "1.10");
        const pugi::xml_node format = root.child("resources").child("format");
        EXPECT_TRUE(is_frames(seconds(format.attribute("frameDuration").value()), 1, num, den));
        EXPECT_EQ(format.attribute("width").as_int(), 1280);
        const pugi::xml_node sequence = root.child("library").child("event").child("project").child("sequence");
        EXPECT_STREQ(sequence.attribute("format").value(), format.attribute("id").value());
        const pugi::xml_node gap = sequence.child("spine").child("gap");
        EXPECT_TRUE(is_frames(seconds(gap.attribute("duration").value()), 200, num, den));

        std::size_t i = 0;
        for (const pugi::xml_node clip : gap.children("title")) {
            ASSERT_LT(i, scene.titles.size());
            const PlacedTitle& t = scene.titles[i++];
            // A title starting before the timeline begins its clip at frame 0 and loses the frames
            // before it: the first title's clip is 33 frames, not 40.
            const std::int64_t first = std::max<std::int64_t>(t.start_frame, 0);
            const std::int64_t end = t.start_frame + t.duration_frames;
            // Lanes count from 1: track 0 is lane 1.
            EXPECT_EQ(clip.attribute("lane").as_ullong(), t.track + 1);
            EXPECT_TRUE(is_frames(seconds(clip.attribute("offset").value()), first, num, den));
            EXPECT_TRUE(is_frames(seconds(clip.attribute("duration").value()), end - first, num, den));
            // Inside a title: parameters, then texts, then text style definitions, then the rest.
            std::string order;
            for (const pugi::xml_node child : clip.children()) {
                const std::string name = child.name();
                // Each child becomes one letter, so a single regex can check the order of the
                // whole list.
                order += name == "param" ? 'p' : name == "text" ? 't' : name == "text-style-def" ? 'd' : 'o';
            }
            EXPECT_TRUE(std::regex_match(order, std::regex("p*t*d*o*"))) << order;
            EXPECT_STREQ(clip.child("text").child("text-style").text().get(), t.text.c_str());
            const pugi::xml_node style = clip.child("text-style-def").child("text-style");
            EXPECT_STREQ(style.parent().attribute("id").value(),
                         clip.child("text").child("text-style").attribute("ref").value());
            EXPECT_DOUBLE_EQ(style.attribute("fontSize").as_double(), 90.0);
            // The colour's red byte 0x80 is 128 / 255 = 0.50196, written with three decimals; the
            // space parts it from the green component.
            EXPECT_EQ(std::string(style.attribute("fontColor").value()).substr(0, 6), "0.502 ");

            // Final Cut's Position: frame pixels from the centre, y up.
            const pugi::xml_node position = clip.find_child_by_attribute("param", "name", "Position");
            auto to_position = [&](ribbonfall::danmaku::PixelPoint p) {
                // A pixel at y 216 on a 720-high frame is at 360 − 216 = 144.
                return std::pair{p.x - scene.frame_width / 2.0, scene.frame_height / 2.0 - p.y};
            };
            const auto keys = position.child("keyframeAnimation").children("keyframe");
            if (t.moves()) {
                std::vector<std::pair<std::int64_t, std::pair<double, double>>> frames_and_values;
                for (const pugi::xml_node key : keys) {
                    EXPECT_STREQ(key.attribute("curve").value(), "linear");
                    const Rational at = seconds(key.attribute("time").value());
                    // Key times are whole frames of the clip.
                    ASSERT_EQ((at.num * num) % (at.den * den), 0);
                    // Key frames are counted from the clip's start, not from the timeline's.
                    frames_and_values.push_back({at.num * num / (at.den * den), point(key.attribute("value").value())});
                }
                ASSERT_EQ(frames_and_values.size(), 2u);
                // Every frame of the clip, linear between the keys, is where the scene puts it.
                for (std::int64_t f = first; f < end; ++f) {
                    const auto& [f0, v0] = frames_and_values[0];
                    const auto& [f1, v1] = frames_and_values[1];
                    // The clip-relative key frames are compared against the scene's absolute
                    // frame, hence f − first − f0.
                    const double k = static_cast<double>(f - first - f0) / static_cast<double>(f1 - f0);
                    const auto want = to_position(expected_centre(t, static_cast<double>(f), scene));
                    EXPECT_NEAR(v0.first + (v1.first - v0.first) * k, want.first, 0.01) << "frame " << f;
                    EXPECT_NEAR(v0.second + (v1.second - v0.second) * k, want.second, 0.01) << "frame " << f;
                }
            } else {
                // A title that does not move has a single static value and no key frames.
                EXPECT_TRUE(keys.begin() == keys.end());
                const auto value = point(position.attribute("value").value());
                const auto want =
                    to_position({scene.frame_width * (0.5 + t.pan_entry), scene.frame_height * (0.5 - t.tilt)});
                EXPECT_NEAR(value.first, want.first, 0.001);
                EXPECT_NEAR(value.second, want.second, 0.001);
            }
        }
        EXPECT_EQ(i, scene.titles.size());
    }
}

// One Dialogue line's fields.
struct Dialogue {
    int layer = 0;
    std::int64_t start_ms = 0;
    std::int64_t end_ms = 0;
    std::string text;
};
std::int64_t ass_ms(const std::string& time) {
    int h = 0, m = 0, s = 0, cs = 0;
    EXPECT_EQ(std::sscanf(time.c_str(), "%d:%d:%d.%d", &h, &m, &s, &cs), 4) << time;
    // The field after the point is centiseconds: "0:00:01.23" is 1230 ms.
    return ((h * 60LL + m) * 60 + s) * 1000 + cs * 10;
}
std::vector<Dialogue> dialogues(const std::string& script) {
    std::vector<Dialogue> lines;
    // Only events with the Danmaku style, zero margins and an empty effect match; Format, Style
    // and every other line are skipped. The groups are layer, start, end and text.
    static const std::regex form(R"(Dialogue: (\d+),([^,]+),([^,]+),Danmaku,,0,0,0,,(.*))");
    std::size_t at = 0;
    while (at < script.size()) {
        const std::size_t end = script.find('\n', at);
        const std::string line = script.substr(at, end - at);
        std::smatch m;
        if (std::regex_match(line, m, form)) lines.push_back({std::stoi(m[1]), ass_ms(m[2]), ass_ms(m[3]), m[4]});
        // A last line with no newline is still read, and then the loop ends.
        at = end == std::string::npos ? script.size() : end + 1;
    }
    return lines;
}

TEST(Ass, EveryTitleShowsOnExactlyItsFramesAndMovesThroughTheScenesPositions) {
    for (const auto& [rate, num, den] : std::vector<std::tuple<double, std::int64_t, std::int64_t>>{
             {25, 25, 1}, {24, 24, 1}, {29.97, 30000, 1001}, {50, 50, 1}, {59.94, 60000, 1001}, {60, 60, 1}}) {
        SCOPED_TRACE(rate);
        const Scene scene = sample_scene(rate);
        const std::vector<Dialogue> lines = dialogues(write(OutputFormat::Ass, scene));
        ASSERT_EQ(lines.size(), scene.titles.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const PlacedTitle& t = scene.titles[i];
            const Dialogue& line = lines[i];
            EXPECT_EQ(static_cast<std::uint64_t>(line.layer), t.track);
            const std::int64_t first = std::max<std::int64_t>(t.start_frame, 0);
            const std::int64_t end = t.start_frame + t.duration_frames;
            // Three frames on each side of the title are also checked, so a start or end one frame
            // off fails.
            for (std::int64_t f = std::max<std::int64_t>(first - 3, 0); f < end + 3; ++f) {
                // As FFmpeg hands frame times to libass: whole milliseconds, cut.
                const std::int64_t now = f * 1000 * den / num;
                EXPECT_EQ(line.start_ms <= now && now < line.end_ms, first <= f && f < end)
                    << "title " << i << " frame " << f;
                if (!t.moves() || f < first || f >= end) continue;
                std::smatch m;
                ASSERT_TRUE(std::regex_search(line.text, m,
                                              std::regex(R"(\\move\(([-\d.]+),([-\d.]+),([-\d.]+),([-\d.]+)\))")));
                const double k =
                    static_cast<double>(now - line.start_ms) / static_cast<double>(line.end_ms - line.start_ms);
                const double x = std::stod(m[1]) + (std::stod(m[3]) - std::stod(m[1])) * k;
                // Within what the millisecond cut off the frame's time moves the title.
                const double pixels_per_ms = std::abs(t.pan_exit - t.pan_entry) * scene.frame_width /
                                             static_cast<double>(t.duration_frames) * rate / 1000.0;
                const ribbonfall::danmaku::PixelPoint want = expected_centre(t, static_cast<double>(f), scene);
                EXPECT_NEAR(x, want.x, pixels_per_ms + 0.01) << "title " << i << " frame " << f;
                EXPECT_NEAR(std::stod(m[2]), want.y, 0.01);
            }
        }
    }
}

TEST(Ass, SizesColoursAndFixedTitlesFollowTheScene) {
    Scene scene = sample_scene(25);
    ribbonfall::danmaku::text_form::StringSink sink;
    ribbonfall::danmaku::TargetSettings settings;
    settings.pixels_per_point = 2.0;
    // Line height 1.25 em with 2 pixels per point gives 60 × 2 × 1.25 = 150, the \fs value
    // expected below.
    settings.line_height_em = 1.25;
    ASSERT_TRUE(ribbonfall::danmaku::write_ass(scene, settings, sink));
    const std::string script = sink.str();
    // The script's play resolution is the scene's frame.
    EXPECT_NE(script.find("PlayResX: 1280\nPlayResY: 720\n"), std::string::npos);
    EXPECT_NE(script.find("ScaledBorderAndShadow: yes"), std::string::npos);
    const std::vector<Dialogue> lines = dialogues(script);
    ASSERT_EQ(lines.size(), 4u);
    for (const Dialogue& line : lines) {
        // 60 points at 2 pixels each, a line 1.25 em high; #80ff20 as blue, green, red.
        EXPECT_NE(line.text.find("\\fs150\\c&H20FF80&}"), std::string::npos) << line.text;
    }
    // The top title hangs from its top, the bottom one stands on its bottom: half a line from the centre.
    EXPECT_NE(lines[1].text.find("\\an8\\pos(640,-3)"), std::string::npos) << lines[1].text;
    // Top title: x 1280 × 0.5 = 640, centre y 720 × (0.5 − 0.4) = 72, less half the 150-pixel line
    // is −3. Bottom title: x 1280 × 0.55 = 704, centre y 720 × 0.9 = 648, plus 75 is 723.
    EXPECT_NE(lines[3].text.find("\\an2\\pos(704,723)"), std::string::npos) << lines[3].text;
}

// What libass shows of a Text field: override blocks left out, \{ \} as braces,
// \N and (with WrapStyle 2) \n as line breaks, \h as a no-break space; the
// word joiner draws nothing.
std::string shown_by_libass(const std::string& field) {
    std::string shown;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const char c = field[i];
        const char next = i + 1 < field.size() ? field[i + 1] : '\0';
        // The whole block up to the next closing brace is skipped; one with no closing brace ends
        // the text with a marker that no expected text contains.
        if (c == '{') {
            const std::size_t close = field.find('}', i);
            if (close == std::string::npos) return shown + "<unclosed block>";
            i = close;
        } else if (c == '\\' && (next == '{' || next == '}')) {
            shown += next;
            ++i;
        } else if (c == '\\' && (next == 'N' || next == 'n')) {
            shown += '\n';
            ++i;
        } else if (c == '\\' && next == 'h') {
            shown += "\u00a0";
            ++i;
        } else if (field.compare(i, 3, "\u2060") == 0) {
            i += 2;
        } else {
            shown += c;
        }
    }
    return shown;
}

// Each text holds characters that are special to at least one target: XML markup and entities, ASS
// override braces and backslash escapes, a raw newline, joined emoji and right-to-left scripts.
const std::vector<std::string> hostile_texts = {
    "\"double\" and 'single' quotes",
    "a & b < c > d &amp; &#10;",
    "{\\b1}bold{\\N} and } alone {",
    "back\\slash \\n \\h \\N \\\\N \\{ end\\",
    "two\nlines",
    "emoji 😀👍🏽 and a family 👨‍👩‍👧",
    "right-to-left مرحبا بالعالم עברית",
    "]]> <!-- --> <?pi?> <![CDATA[x]]>",
};

TEST(HostileTexts, ShowLiterallyInEveryTarget) {
    Scene scene = sample_scene(25);
    scene.titles.clear();
    for (std::size_t i = 0; i < hostile_texts.size(); ++i) {
        // Each text gets its own track and a start five frames after the one before, 50 frames
        // long.
        scene.titles.push_back(title(hostile_texts[i], static_cast<std::int64_t>(i) * 5, 50, TitleKind::Scrolling, i));
    }
    scene.track_count = hostile_texts.size();

    std::vector<std::string> fcpxml, mlt, ass, otio;
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(write(OutputFormat::Fcpxml, scene).c_str()));
    for (const pugi::xpath_node node : doc.select_nodes("//title/text/text-style"))
        fcpxml.push_back(node.node().text().get());
    ASSERT_TRUE(doc.load_string(write(OutputFormat::Mlt, scene).c_str()));
    for (const pugi::xpath_node node : doc.select_nodes("//filter/property[@name='argument']")) {
        mlt.push_back(node.node().text().get());
    }
    // Each ASS text is compared as libass would show it, not as written, since the writer has to
    // escape it.
    for (const Dialogue& line : dialogues(write(OutputFormat::Ass, scene))) ass.push_back(shown_by_libass(line.text));
    const nlohmann::json timeline = nlohmann::json::parse(write(OutputFormat::Otio, scene));
    for (const auto& track : timeline["tracks"]["children"]) {
        for (const auto& clip : track["children"]) {
            if (clip["OTIO_SCHEMA"] != "Clip.1") continue;
            // The timeline's title is HTML markup, so it is compared with title_html of the text
            // rather than the text itself.
            otio.push_back(clip["media_reference"]["parameters"]["Resolve_OTIO"][0]["Parameters"][1]["Title HTML"]);
        }
    }
    ASSERT_EQ(otio.size(), hostile_texts.size());
    for (std::size_t i = 0; i < hostile_texts.size(); ++i) {
        const std::string& text = hostile_texts[i];
        EXPECT_EQ(fcpxml.at(i), text);
        EXPECT_EQ(mlt.at(i), text);
        EXPECT_EQ(ass.at(i), text);
        EXPECT_EQ(otio.at(i), ribbonfall::danmaku::title_html(text, 60, "#80ff20", scene.font_family));
    }
}

TEST(HostileTexts, ControlCharactersLeftOutOfSubtitlesJoinNoEscape) {
    Scene scene = sample_scene(25);
    scene.titles.resize(1);
    // A control character sits between each backslash and the letter after it; once they are left
    // out, the backslash and letter must not form \n, \h or \N, and they are to show as plain
    // characters.
    scene.titles[0].text = std::string("x\\\x01n\\\x02\x03h\\\rN");
    const std::vector<Dialogue> lines = dialogues(write(OutputFormat::Ass, scene));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(shown_by_libass(lines[0].text), "x\\n\\h\\N");
}

// Whether xmllint, a parser we did not write, reads the document without an error.
bool xmllint_reads(const std::string& document) {
    // The document goes to xmllint's standard input; if the command cannot be started the document
    // counts as not read.
    FILE* lint = ::popen("xmllint --noout -", "w");
    if (!lint) return false;
    const bool sent = std::fwrite(document.data(), 1, document.size(), lint) == document.size();
    const int status = ::pclose(lint);
    // Passes only when every byte was sent and xmllint exited normally with status 0.
    return sent && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The title texts of a document: every node the query selects.
std::vector<std::string> xml_texts(const std::string& document, const char* query) {
    pugi::xml_document doc;
    // parse_ws_pcdata keeps text nodes of blanks only, so a title whose text is only spaces is
    // still returned.
    EXPECT_TRUE(doc.load_string(document.c_str(), pugi::parse_default | pugi::parse_ws_pcdata));
    std::vector<std::string> texts;
    for (const pugi::xpath_node node : doc.select_nodes(query)) texts.push_back(node.node().text().get());
    return texts;
}

TEST(Noncharacters, LeftOutOfEveryXmlTargetAndTheTitleMarkupAndCounted) {
    struct Case {
        const char* name;
        std::string text;
        std::string kept;  // in the XML targets and the timeline's title markup
        std::uint64_t left_out;
    };
    // left_out is how many characters each target must drop and count; every other character, the
    // markup included, has to survive.
    const Case cases[] = {
        {"U+FFFE", "\xEF\xBF\xBE<first>", "<first>", 1},
        {"U+FFFF", "ok\xEF\xBF\xBF", "ok", 1},
        {"U+FDD0", "a\xEF\xB7\x90!", "a!", 1},
        {"U+1FFFF", "x\xF0\x9F\xBF\xBFy", "xy", 1},
        {"mixed with text and kept neighbours", "弹\xEF\xBF\xBF幕\xEF\xBC\x81 & \xF3\xBF\xBF\xBE<\xEF\xBF\xBD>",
         "弹幕\xEF\xBC\x81 & <\xEF\xBF\xBD>", 2},
        {"a noncharacter alone", "\xEF\xBF\xBF", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene = sample_scene(25);
        scene.titles.resize(1);
        scene.titles[0].text = c.text;
        for (const auto& [format, query] : {std::pair{OutputFormat::Fcpxml, "//title/text/text-style"},
                                            std::pair{OutputFormat::Mlt, "//filter/property[@name='argument']"}}) {
            SCOPED_TRACE(std::string(ribbonfall::danmaku::output_format_name(format)));
            const std::string document = write(format, scene);
            EXPECT_TRUE(xmllint_reads(document));
            const std::vector<std::string> texts = xml_texts(document, query);
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0], c.kept);
            // The count each writer reports must equal what it dropped.
            EXPECT_EQ(ribbonfall::danmaku::unrepresentable_characters(format, scene), c.left_out);
        }
        pugi::xml_document fcpxml;
        ASSERT_TRUE(fcpxml.load_string(write(OutputFormat::Fcpxml, scene).c_str()));
        // The FCPXML title's name attribute drops the same characters as its text.
        EXPECT_STREQ(fcpxml.select_node("//title").node().attribute("name").value(), c.kept.c_str());
        const nlohmann::json timeline = nlohmann::json::parse(write(OutputFormat::Otio, scene));
        std::vector<std::string> markups;
        for (const auto& clip : timeline["tracks"]["children"][0]["children"]) {
            if (clip["OTIO_SCHEMA"] != "Clip.1") continue;
            markups.push_back(clip["media_reference"]["parameters"]["Resolve_OTIO"][0]["Parameters"][1]["Title HTML"]);
        }
        ASSERT_EQ(markups.size(), 1u);
        EXPECT_EQ(markups[0], ribbonfall::danmaku::title_html(c.kept, 60, "#80ff20", scene.font_family));
        // title_html drops them itself, with or without a font family, so the typed text and the
        // kept text give the same markup.
        EXPECT_EQ(ribbonfall::danmaku::title_html(c.text, 60, "#80ff20"),
                  ribbonfall::danmaku::title_html(c.kept, 60, "#80ff20"));
        EXPECT_EQ(ribbonfall::danmaku::unrepresentable_characters(OutputFormat::Otio, scene), c.left_out);
        // The subtitles keep every one of these characters, so none is counted.
        EXPECT_EQ(ribbonfall::danmaku::unrepresentable_characters(OutputFormat::Ass, scene), 0u);
    }
}

TEST(Noncharacters, ControlCharactersCountOnlyWhereTheyAreLeftOut) {
    Scene scene = sample_scene(25);
    scene.titles.resize(1);
    // Two control characters and one noncharacter: the XML targets drop all three, while the tab
    // stays.
    scene.titles[0].text = "a\x01\x02\xEF\xBF\xBF\tb";
    EXPECT_EQ(ribbonfall::danmaku::unrepresentable_characters(OutputFormat::Fcpxml, scene), 3u);
    EXPECT_EQ(ribbonfall::danmaku::unrepresentable_characters(OutputFormat::Mlt, scene), 3u);
    // The timeline keeps control characters as JSON escapes.
    EXPECT_EQ(ribbonfall::danmaku::unrepresentable_characters(OutputFormat::Otio, scene), 1u);
    // A title of no frames is not written.
    scene.titles[0].duration_frames = 0;
    // Zero frames from frame 10: the title is not written, so nothing in it counts.
    scene.titles[0].start_frame = 10;
    EXPECT_EQ(ribbonfall::danmaku::unrepresentable_characters(OutputFormat::Mlt, scene), 0u);
}

TEST(Decimals, PlainWithTrailingZerosLeftOut) {
    // Each value is rounded to the given decimals, then trailing zeros and a bare point are
    // dropped; −0.0004 rounds to an unsigned "0", NaN gives "0", large values are written without
    // an exponent, and 1e300 comes out as 1 followed by 18 zeros.
    const std::vector<std::tuple<double, int, std::string>> cases = {{12.5, 3, "12.5"},
                                                                     {-3.0, 2, "-3"},
                                                                     {-0.0004, 3, "0"},
                                                                     {1152.00000000002, 3, "1152"},
                                                                     {0.50196, 4, "0.502"},
                                                                     {-1061.4999, 2, "-1061.5"},
                                                                     {7.0, 0, "7"},
                                                                     {2.5e15, 2, "2500000000000000"},
                                                                     {1e300, 1, "1000000000000000000"},
                                                                     {std::nan(""), 2, "0"}};
    for (const auto& [value, decimals, text] : cases) {
        char buf[48];
        EXPECT_EQ(std::string(buf, ribbonfall::danmaku::text_form::decimal_chars(value, decimals, buf)), text) << value;
    }
}

TEST(OutputFormats, NamesExtensionsAndTheRequestKey) {
    // Only the last path component's extension counts, in any letter case; a second extension, an
    // extension on a directory only, a name that is all extension, or "-" gives no format.
    const std::vector<std::pair<std::string, std::optional<OutputFormat>>> paths = {
        {"out.otio", OutputFormat::Otio}, {"a/b.FCPXML", OutputFormat::Fcpxml},
        {"x.mlt", OutputFormat::Mlt},     {"dir.ass/x.Ass", OutputFormat::Ass},
        {"x.ass.txt", std::nullopt},      {"dir.mlt/file", std::nullopt},
        {".ass", std::nullopt},           {"-", std::nullopt}};
    for (const auto& [path, format] : paths)
        EXPECT_EQ(ribbonfall::danmaku::output_format_of_path(path), format) << path;

    nlohmann::json request = {{"output_path", "x"},
                              {"total_danmaku", 1},
                              {"colorful_ratio", 0},
                              {"outside_stroke_enabled", true},
                              {"duration_seconds", 4},
                              {"frame_rate", 25},
                              {"level1_texts", {"a"}},
                              {"level2_texts", nlohmann::json::array()},
                              {"level3_texts", nlohmann::json::array()}};
    // A request without output_format decodes with no format set.
    EXPECT_FALSE(ribbonfall::danmaku::decode_request(request).value().output_format);
    for (const char* name : {"otio", "fcpxml", "mlt", "ass"}) {
        request["output_format"] = name;
        const auto decoded = ribbonfall::danmaku::decode_request(request);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(ribbonfall::danmaku::output_format_name(*decoded.value().output_format), name);
    }
    // In a request the name must match exactly, so "ASS" fails although extensions are matched in
    // any case; a number fails too.
    for (const nlohmann::json& wrong : {nlohmann::json("srt"), nlohmann::json("ASS"), nlohmann::json(1)}) {
        request["output_format"] = wrong;
        const auto decoded = ribbonfall::danmaku::decode_request(request);
        ASSERT_FALSE(decoded);
        // rfind from position 0 checks that the message starts with this text, whatever value
        // follows.
        EXPECT_EQ(decoded.error().message().rfind("output_format must be one of otio, fcpxml, mlt, ass, got ", 0), 0u);
    }
}

}  // namespace
