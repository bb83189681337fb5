// Each editor target drawn by a renderer we did not write (libass through
// FFmpeg's ass filter, MLT's melt with its qtext filter) against our own
// overlay video of the same request and seed: at chosen frames, the ink of
// one lies where the other has ink, both ways.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "../render/video_reading.hpp"

namespace {

namespace fs = std::filesystem;

const std::string program = RIBBONFALL_PROGRAM;
const std::string examples = EXAMPLES_DIR;

constexpr int width = 960;
constexpr int height = 540;

int run(const std::string& command) { return std::system(command.c_str()); }

std::string quoted(const std::string& s) { return "'" + s + "'"; }

class Scratch {
public:
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "ribbonfall-targets-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~Scratch() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Ink: pixels at least half opaque.
std::vector<bool> ink(const render_test::Picture& picture) {
    std::vector<bool> mask(static_cast<std::size_t>(picture.width * picture.height));
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            mask[static_cast<std::size_t>(y * picture.width + x)] = picture.at(x, y).a >= 128;
        }
    }
    return mask;
}

std::size_t count(const std::vector<bool>& mask) {
    return static_cast<std::size_t>(std::count(mask.begin(), mask.end(), true));
}

// The share of a's ink within `reach` pixels of b's ink.
double share_near(const std::vector<bool>& a, const std::vector<bool>& b, int reach) {
    std::size_t near = 0, total = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!a[static_cast<std::size_t>(y * width + x)]) continue;
            ++total;
            bool found = false;
            for (int dy = -reach; dy <= reach && !found; ++dy) {
                for (int dx = -reach; dx <= reach && !found; ++dx) {
                    const int u = x + dx, v = y + dy;
                    found = u >= 0 && v >= 0 && u < width && v < height && b[static_cast<std::size_t>(v * width + u)];
                }
            }
            near += found ? 1 : 0;
        }
    }
    return total == 0 ? 1.0 : static_cast<double>(near) / static_cast<double>(total);
}

// MLT's Qt module (qtext, qtblend) refuses to start unless DISPLAY or
// WAYLAND_DISPLAY is set, even on Qt's offscreen platform, which never
// contacts a display; without them melt leaves the titles' transition out,
// writes transparent frames and still ends with 0. With both set no X server
// is needed. Its messages go to melt.log, and a service it could not load
// fails the run.
::testing::AssertionResult melt(const fs::path& dir, const std::string& file, const std::string& frames) {
    const std::string log = "melt-" + frames + ".log";
    const int status = run("cd " + quoted(dir.string()) + " && QT_QPA_PLATFORM=offscreen DISPLAY=:0 timeout 120 melt " +
                           quoted(file) + " -consumer avformat:" + quoted(frames + "/%05d.png") +
                           " vcodec=png pix_fmt=rgba mlt_image_format=rgba >/dev/null 2>" + quoted(log));
    std::ifstream in(dir / log);
    const std::string messages((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (status != 0) return ::testing::AssertionFailure() << "melt ended with " << status << ": " << messages;
    if (const std::size_t at = messages.find("failed to load"); at != std::string::npos) {
        return ::testing::AssertionFailure() << "melt " << messages.substr(at, messages.find('\n', at) - at);
    }
    return ::testing::AssertionSuccess();
}

// A renderer that drew nothing would agree with any picture's ink one way:
// every comparison first asks for ink of its own.
constexpr std::size_t least_ink = 500;

render_test::Picture read_png(const fs::path& path) {
    render_test::Video video = render_test::read_video(path.string());
    if (!video.error.empty() || video.frames.empty()) return {};
    return video.frames.front();
}

struct Case {
    const char* name;
    std::string request;  // generate's options but -o
    double seconds;       // the timeline's length
    const char* rate;     // FFmpeg's spelling of the rate
    std::vector<int> frames;
};

std::vector<Case> cases() {
    const std::string common = "--font 'Noto Sans CJK SC' --frame 960x540 --text-scale 1.5 --seed 7 ";
    return {
        // Several titles entering (partly off the right edge), crossing and leaving.
        {"random",
         common + "--level3 " + quoted(examples + "/level3.txt") + " --count 6 --duration 3 --fps 25",
         3,
         "25",
         {12, 30, 60}},
        {"lanes_packed_ntsc",
         common + "--level3 " + quoted(examples + "/level3.txt") +
             " --count 8 --duration 3 --fps 29.97 --layout lanes --tracks packed --cross-seconds 2",
         3,
         "30000/1001",
         {10, 40, 70}},
        // An import with fixed (top) titles, colours and sizes of its own.
        {"import_fixed",
         common + "--import " + quoted(examples + "/comments.csv") + " --duration 6 --cross-seconds 2 --fps 25",
         6,
         "25",
         {50, 70, 100}},
    };
}

class RenderCompare : public ::testing::TestWithParam<Case> {};

// The overlay video of `request` in own/, and the same request as ASS drawn
// by libass in ass/ and as MLT drawn by melt in mlt/, on a transparent canvas.
void draw_three_ways(const fs::path& dir, const std::string& request, const std::string& rate, double seconds) {
    ASSERT_EQ(
        run(program + " render " + request + " --format png -o " + quoted((dir / "own").string()) + " >/dev/null 2>&1"),
        0);
    ASSERT_EQ(run(program + " generate " + request + " -o " + quoted((dir / "d.ass").string()) + " >/dev/null 2>&1"),
              0);
    ASSERT_EQ(run(program + " generate " + request + " -o " + quoted((dir / "d.mlt").string()) + " >/dev/null 2>&1"),
              0);
    fs::create_directory(dir / "ass");
    fs::create_directory(dir / "mlt");
    const std::string canvas = "color=c=black@0.0:s=" + std::to_string(width) + "x" + std::to_string(height) +
                               ":r=" + rate + ":d=" + std::to_string(seconds) + ",format=rgba";
    ASSERT_EQ(run("cd " + quoted(dir.string()) + " && timeout 120 ffmpeg -v error -f lavfi -i '" + canvas +
                  "' -vf ass=d.ass:alpha=1 ass/%05d.png"),
              0);
    ASSERT_TRUE(melt(dir, "d.mlt", "mlt"));
}

// At each frame, both readers drew ink, and over 90 % of each side's ink is
// within 3 px of the other's.
void expect_same_ink(const fs::path& dir, const std::vector<int>& frames) {
    for (const int frame : frames) {
        char own_name[32], other_name[32];
        std::snprintf(own_name, sizeof own_name, "own_%06d.png", frame + 1);
        std::snprintf(other_name, sizeof other_name, "%05d.png", frame + 1);
        const render_test::Picture own = read_png(dir / "own" / own_name);
        ASSERT_EQ(own.width, width) << own_name;
        const std::vector<bool> own_ink = ink(own);
        ASSERT_GT(count(own_ink), least_ink) << "frame " << frame << " shows no title";
        for (const char* target : {"ass", "mlt"}) {
            const render_test::Picture other = read_png(dir / target / other_name);
            ASSERT_EQ(other.width, width) << target << " frame " << frame;
            const std::vector<bool> other_ink = ink(other);
            ASSERT_GT(count(other_ink), least_ink) << target << " drew nothing at frame " << frame;
            EXPECT_GT(share_near(own_ink, other_ink, 3), 0.9) << target << " frame " << frame << ": ours not in theirs";
            EXPECT_GT(share_near(other_ink, own_ink, 3), 0.9) << target << " frame " << frame << ": theirs not in ours";
        }
    }
}

TEST_P(RenderCompare, LibassAndMeltDrawEveryTitleWhereTheOverlayVideoDoesAtChosenFrames) {
    const Case& c = GetParam();
    const Scratch scratch;
    const fs::path dir = scratch.path();
    ASSERT_NO_FATAL_FAILURE(draw_three_ways(dir, c.request, c.rate, c.seconds));
    expect_same_ink(dir, c.frames);
}

INSTANTIATE_TEST_SUITE_P(Requests, RenderCompare, ::testing::ValuesIn(cases()),
                         [](const auto& param) { return std::string(param.param.name); });

// One comment alone, so that its ink is compared with nothing else's.
struct Title {
    const char* name;
    const char* family;
    const char* mode;  // the table's mode column
    std::string text;
};

void PrintTo(const Title& title, std::ostream* out) { *out << title.name; }

std::string csv_cell(const std::string& text) {
    std::string cell = "\"";
    for (const char c : text) cell += c == '"' ? std::string("\"\"") : std::string(1, c);
    return cell + "\"";
}

class OneTitle : public ::testing::TestWithParam<Title> {};

TEST_P(OneTitle, LibassAndMeltDrawItWhereTheOverlayVideoDoes) {
    const Title& t = GetParam();
    const Scratch scratch;
    const fs::path dir = scratch.path();
    std::ofstream(dir / "comment.csv") << "time,mode,text\n0," << t.mode << "," << csv_cell(t.text) << "\n";
    const std::string request = "--font " + quoted(t.family) +
                                " --frame 960x540 --text-scale 1.5 --seed 7 --duration 5 --cross-seconds 3 --fps 10 "
                                "--import " +
                                quoted((dir / "comment.csv").string());
    ASSERT_NO_FATAL_FAILURE(draw_three_ways(dir, request, "10", 5));
    expect_same_ink(dir, {12, 20});
}

std::vector<Title> titles() {
    // A family without Hebrew and Arabic letters, so that a line of them
    // falls into runs of two faces, and whose fallback for them, DejaVu Sans,
    // has its line height: libass sizes each face by its own line height,
    // where the video draws every face at the title's em.
    const char* rtl = "DejaVu Serif";
    const char* cjk = "Noto Sans CJK SC";
    return {
        // Right-to-left text in the bidirectional algorithm's visual order.
        {"hebrew", rtl, "top", "אני אוהב שוקולד מריר"},
        {"arabic", rtl, "top", "مرحبا بالعالم"},
        {"hebrew_among_latin_and_digits", rtl, "top", "abc שלום 123"},
        {"arabic_scrolling_with_digits", rtl, "scroll", "مرحبا 2024 بالعالم"},
        {"override", rtl, "top", "ab \u202Eiii MMMMM\u202C"},
        // Every line break is a new line.
        {"line_separator", cjk, "top", "ls\u2028sep"},
        {"paragraph_separator_and_nel", cjk, "scroll", "one\u2029two\u0085three"},
        // Titles of several lines stand where the video puts their block.
        {"two_lines_top", cjk, "top", "two\nlines"},
        {"two_lines_bottom", cjk, "bottom", "two\nlines"},
        {"three_lines_top", cjk, "top", "three\nlines\nhigh"},
        {"three_lines_bottom", cjk, "bottom", "three\nlines\nhigh"},
    };
}

INSTANTIATE_TEST_SUITE_P(Comments, OneTitle, ::testing::ValuesIn(titles()),
                         [](const auto& param) { return std::string(param.param.name); });

// One comment as the subtitles write it, drawn by libass against the overlay
// video of the text they write. A family that is not installed (the default)
// is measured with the stand-in, whose glyphs the file then carries: libass
// is given no fonts of the machine's, so it can draw only with those. Emoji
// left out or named show as the text without them.
struct Written {
    const char* name;
    const char* family;  // empty: the default, which is not installed
    const char* mode;
    std::string typed;
    const char* option;
    std::string shown;  // what the overlay video is asked to draw
    bool file_fonts_only;
};

void PrintTo(const Written& written, std::ostream* out) { *out << written.name; }

class SubtitlesWrite : public ::testing::TestWithParam<Written> {};

TEST_P(SubtitlesWrite, LibassDrawsTheTitleWhereTheOverlayVideoDrawsWhatTheFileWrites) {
    const Written& t = GetParam();
    const Scratch scratch;
    const fs::path dir = scratch.path();
    std::ofstream(dir / "typed.csv") << "time,mode,text\n0," << t.mode << "," << csv_cell(t.typed) << "\n";
    std::ofstream(dir / "shown.csv") << "time,mode,text\n0," << t.mode << "," << csv_cell(t.shown) << "\n";
    const std::string family = *t.family ? "--font " + quoted(t.family) + " " : "";
    const std::string common =
        family + "--frame 960x540 --text-scale 1.5 --seed 7 --duration 5 --cross-seconds 3 --fps 10 --import ";
    ASSERT_EQ(run(program + " render " + common + quoted((dir / "shown.csv").string()) + " --format png -o " +
                  quoted((dir / "own").string()) + " >/dev/null 2>&1"),
              0);
    ASSERT_EQ(run(program + " generate " + common + quoted((dir / "typed.csv").string()) + " " + t.option + " -o " +
                  quoted((dir / "d.ass").string()) + " >/dev/null 2>&1"),
              0);
    std::ifstream in(dir / "d.ass");
    const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(script.find("\n[Fonts]\n") != std::string::npos, t.file_fonts_only);
    // A fontconfig setup of no fonts: libass finds none but the file's.
    std::string environment;
    if (t.file_fonts_only) {
        std::ofstream(dir / "fonts.conf") << "<?xml version=\"1.0\"?><fontconfig><cachedir>" << (dir / "cache").string()
                                          << "</cachedir></fontconfig>\n";
        environment = "FONTCONFIG_FILE=" + quoted((dir / "fonts.conf").string()) + " ";
    }
    fs::create_directory(dir / "ass");
    ASSERT_EQ(run("cd " + quoted(dir.string()) + " && " + environment +
                  "timeout 120 ffmpeg -v error -f lavfi -i 'color=c=black@0.0:s=960x540:r=10:d=5,format=rgba' "
                  "-vf ass=d.ass:alpha=1 ass/%05d.png"),
              0);
    for (const int frame : {12, 20}) {
        char own_name[32], other_name[32];
        std::snprintf(own_name, sizeof own_name, "own_%06d.png", frame + 1);
        std::snprintf(other_name, sizeof other_name, "%05d.png", frame + 1);
        const render_test::Picture own = read_png(dir / "own" / own_name);
        ASSERT_EQ(own.width, width) << own_name;
        const std::vector<bool> own_ink = ink(own);
        ASSERT_GT(count(own_ink), least_ink) << "frame " << frame << " shows no title";
        const render_test::Picture other = read_png(dir / "ass" / other_name);
        ASSERT_EQ(other.width, width) << "frame " << frame;
        const std::vector<bool> other_ink = ink(other);
        ASSERT_GT(count(other_ink), least_ink) << "libass drew nothing at frame " << frame;
        EXPECT_GT(share_near(own_ink, other_ink, 3), 0.9) << "frame " << frame << ": ours not in libass's";
        EXPECT_GT(share_near(other_ink, own_ink, 3), 0.9) << "frame " << frame << ": libass's not in ours";
    }
}

std::vector<Written> written() {
    const char* cjk = "Noto Sans CJK SC";
    return {
        // Latin titles a fallback draws up to half again as tall or wide.
        {"carried_font_latin", "", "top", "ABCDEFGHIJ", "", "ABCDEFGHIJ", true},
        {"carried_font_scrolling", "", "scroll", "GG gg 弹幕 123", "", "GG gg 弹幕 123", true},
        {"carried_font_always", cjk, "top", "Always 一直", "--embed-font always", "Always 一直", true},
        {"emoji_dropped", cjk, "top", "ok\U0001F44D\U0001F389 fine", "--emoji drop", "ok fine", false},
        {"emoji_named", cjk, "top", "ok\U0001F44D\U0001F389", "--emoji text", "ok:thumbsup::tada:", false},
    };
}

INSTANTIATE_TEST_SUITE_P(Comments, SubtitlesWrite, ::testing::ValuesIn(written()),
                         [](const auto& param) { return std::string(param.param.name); });

// Typed comments may hold noncharacters (U+FFFE, U+FFFF, ...), which XML
// cannot carry and melt's XML reader refuses, drawing nothing. Left out of the
// file, the titles draw as those of the same comments without them.
TEST(MeltDraws, TitlesWithNoncharactersAsThoseWithout) {
    const Scratch scratch;
    const fs::path dir = scratch.path();
    const std::string texts[] = {"\xEF\xBF\xBEmixed\xEF\xBF\xBF \xE5\xBC\xB9\xEF\xB7\x90\xE5\xB9\x95\xF0\x9F\xBF\xBF",
                                 "mixed \xE5\xBC\xB9\xE5\xB9\x95"};
    const char* names[] = {"odd", "plain"};
    for (int k = 0; k < 2; ++k) {
        std::ofstream(dir / (std::string(names[k]) + ".txt")) << texts[k] << "\n";
        const std::string request =
            "--font 'Noto Sans CJK SC' --frame 960x540 --seed 7 --count 3 --duration 2 "
            "--fps 25 --level3 " +
            quoted((dir / (std::string(names[k]) + ".txt")).string());
        ASSERT_EQ(run(program + " generate " + request + " -o " + quoted((dir / names[k]).string() + ".mlt") +
                      " >/dev/null 2>&1"),
                  0);
        fs::create_directory(dir / names[k]);
        ASSERT_TRUE(melt(dir, std::string(names[k]) + ".mlt", names[k]));
    }
    for (const int frame : {12, 30}) {
        char name[32];
        std::snprintf(name, sizeof name, "%05d.png", frame + 1);
        const render_test::Picture odd = read_png(dir / "odd" / name);
        const render_test::Picture plain = read_png(dir / "plain" / name);
        ASSERT_EQ(odd.width, width) << "melt drew no frame " << frame << " of the file with noncharacters";
        ASSERT_EQ(plain.width, width) << frame;
        const std::vector<bool> odd_ink = ink(odd), plain_ink = ink(plain);
        ASSERT_GT(count(odd_ink), least_ink) << "frame " << frame << " of the file with noncharacters shows no title";
        ASSERT_GT(count(plain_ink), least_ink) << "frame " << frame << " shows no title";
        EXPECT_GT(share_near(odd_ink, plain_ink, 3), 0.9) << "frame " << frame;
        EXPECT_GT(share_near(plain_ink, odd_ink, 3), 0.9) << "frame " << frame;
    }
}

}  // namespace
