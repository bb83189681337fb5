#include "cli/cli.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "cli/comment_lines.hpp"
#include "commands/commands.hpp"
#include "commands/render.hpp"
#include "danmaku/decode.hpp"
#include "danmaku/defaults.hpp"
#include "danmaku/limits.hpp"
#include "danmaku/random.hpp"
#include "danmaku/targets.hpp"
#include "text/files.hpp"
#include "text/json_text.hpp"
#include "text/unicode_text.hpp"

namespace ribbonfall::cli {

namespace {

// The output path that means standard output.
constexpr std::string_view standard_output = "-";

struct ReadError {
    std::string message;
};

// Level files and requests are text: capped, and refused at a NUL byte.
std::string read_all(const std::string& path) {
    const text::ReadLimits text_file{.max_bytes = 256 * text::mebibyte, .refuse_nul = true};
    auto content = path == "-" ? text::read_descriptor(STDIN_FILENO, "standard input", text_file)
                               : text::read_file(path, text_file);
    if (!content) throw ReadError{content.error().display()};
    return std::move(content).value();
}

std::vector<std::string> read_comments(const std::string& path) {
    if (path.empty()) return {};
    auto lines = read_comment_lines(read_all(path), path == "-" ? "standard input" : path);
    if (!lines) throw ReadError{lines.error().display()};
    return std::move(lines).value();
}

struct Options {
    std::string config_file;
    std::string level_files[3];
    std::uint64_t count = danmaku::request_defaults.total_danmaku;
    double duration = danmaku::request_defaults.duration_seconds;
    double fps = danmaku::request_defaults.frame_rate;
    double colorful = danmaku::request_defaults.colorful_ratio;
    bool no_stroke = false;
    std::string output;
    std::optional<std::uint64_t> seed;
    nlohmann::json layout = nlohmann::json::object();  // the layout flags given
    std::vector<std::string> import_files;             // --import, in order
    std::vector<std::string> block;                    // --block entries, in order
    nlohmann::json import = nlohmann::json::object();  // the import flags given but the file
    bool duration_given = false;
    // The request keys the flags given set, with the option that set each.
    std::map<std::string, const CLI::Option*, std::less<>> keys_from_flags;
    std::string to;  // generate's --to: the file format
};

// A request key a flag sets; `parts` names the two numbers of a pair flag,
// `order` the rule between them.
struct FlagKey {
    std::string_view key;
    std::string_view flag;
    std::string_view parts = {};
    std::string_view order = {};
};

constexpr FlagKey flag_keys[] = {
    {"total_danmaku", "--count"},
    {"duration_seconds", "--duration"},
    {"frame_rate", "--fps"},
    {"colorful_ratio", "--colorful"},
    {"layout.frame", "--frame", "width and height"},
    {"layout.speed", "--speed"},
    {"layout.cross_seconds", "--cross-seconds"},
    {"layout.area", "--area", "top and bottom", "top must be below bottom"},
    {"layout.font_sizes", "--sizes", "MIN and MAX", "MIN must be at most MAX"},
    {"layout.text_scale", "--text-scale"},
    {"layout.font", "--font"},
    {"layout.line_spacing", "--line-spacing"},
    {"layout.gap", "--gap"},
    {"layout.max_delay", "--max-delay"},
    {"import.path", "--import"},
    {"import.offset", "--offset"},
    {"import.range", "--range", "A and B", "B must be after A"},
    {"import.block", "--block"},
    {"import.block_file", "--block-file"},
    {"import.merge_seconds", "--merge"},
    {"import.max_per_second", "--max-per-second"},
    {"import.min_weight", "--min-weight"},
};

// The refusal in the words of the flag the user typed, when a flag set the
// field at fault: "--duration must be greater than 0, got -5",
// "--area: top must be below bottom, got 0.6:0.4". Nothing for a field that
// came from --config: its message names the JSON key.
std::optional<std::string> flag_refusal(const Options& flags, const Error& error) {
    const auto given = flags.keys_from_flags.find(error.field());
    if (given == flags.keys_from_flags.end()) return std::nullopt;
    const CLI::Option& option = *given->second;
    const auto* known = std::find_if(std::begin(flag_keys), std::end(flag_keys),
                                     [&](const FlagKey& f) { return f.key == error.field(); });
    if (known == std::end(flag_keys)) return std::nullopt;
    const std::string flag(known->flag);
    const std::string typed = option.results().empty() ? std::string() : option.results().back();
    using Fault = Error::Fault;
    if (error.fault() == Fault::Order && !known->order.empty()) {
        return flag + ": " + std::string(known->order) + ", got " + typed;
    }
    if (error.fault() == Fault::OutOfRange) {
        // The bounds that speak to the value typed (its first number, for a pair).
        char* end = nullptr;
        const double value = std::strtod(typed.c_str(), &end);
        const danmaku::FieldLimit& limit = danmaku::field_limit(error.field());
        const std::string range = end != typed.c_str() ? limit.range_for(value) : limit.range();
        if (known->parts.empty()) return flag + " must be " + range + ", got " + typed;
        return flag + ": " + std::string(known->parts) + " must be " + range + ", got " + typed;
    }
    // Other refusals name the key first: put the flag in its place.
    if (error.message().starts_with(error.field())) return flag + error.message().substr(error.field().size());
    return std::nullopt;
}

// "1920x1080", or a preset: 1080p, 4k, vertical.
nlohmann::json frame_size(const std::string& text) {
    if (text == "1080p") return {1920, 1080};
    if (text == "4k" || text == "4K") return {3840, 2160};
    if (text == "vertical") return {1080, 1920};
    const auto x = text.find_first_of("xX");
    int width = 0, height = 0;
    const char* end = text.data() + text.size();
    if (x != std::string::npos) {
        const auto w = std::from_chars(text.data(), text.data() + x, width);
        const auto h = std::from_chars(text.data() + x + 1, end, height);
        if (w.ec == std::errc() && w.ptr == text.data() + x && h.ec == std::errc() && h.ptr == end) {
            return {width, height};
        }
    }
    throw CLI::ValidationError("--frame",
                               "must be WIDTHxHEIGHT (such as 1920x1080) or 1080p, 4k, vertical, got " + text);
}

// "A:B" as two numbers.
nlohmann::json number_pair(const std::string& option, const std::string& text) {
    const auto colon = text.find(':');
    double a = 0, b = 0;
    const char* end = text.data() + text.size();
    if (colon != std::string::npos) {
        const auto first = std::from_chars(text.data(), text.data() + colon, a);
        const auto second = std::from_chars(text.data() + colon + 1, end, b);
        if (first.ec == std::errc() && first.ptr == text.data() + colon && second.ec == std::errc() &&
            second.ptr == end) {
            return {a, b};
        }
    }
    throw CLI::ValidationError(option, "must be two numbers as A:B, got " + text);
}

// A request for the comments of a file: no level texts, and a duration only when given.
nlohmann::json import_config(const Options& flags) {
    nlohmann::json config;
    if (!flags.layout.empty()) config["layout"] = flags.layout;
    config["import"] = flags.import;
    if (flags.import_files.size() == 1) {
        config["import"]["path"] = flags.import_files.front();
    } else {
        config["import"]["files"] = flags.import_files;
    }
    if (!flags.block.empty()) config["import"]["block"] = flags.block;
    config["output_path"] = flags.output;
    config["outside_stroke_enabled"] = !flags.no_stroke;
    if (flags.duration_given) config["duration_seconds"] = flags.duration;
    config["frame_rate"] = flags.fps;
    return config;
}

nlohmann::json config_from_flags(const Options& flags) {
    if (!flags.import_files.empty()) return import_config(flags);
    // The page's form record, with the page's defaults.
    nlohmann::json config;
    if (!flags.layout.empty()) config["layout"] = flags.layout;
    config["output_path"] = flags.output;
    config["total_danmaku"] = flags.count;
    config["colorful_ratio"] = flags.colorful;
    config["outside_stroke_enabled"] = !flags.no_stroke;
    config["duration_seconds"] = flags.duration;
    config["frame_rate"] = flags.fps;
    config["level1_texts"] = read_comments(flags.level_files[0]);
    config["level2_texts"] = read_comments(flags.level_files[1]);
    config["level3_texts"] = read_comments(flags.level_files[2]);
    return config;
}

nlohmann::json config_from_file(const std::string& path) {
    std::string text = read_all(path);
    auto parsed = text::parse_json(text);
    if (!parsed)
        throw ReadError{(path == "-" ? std::string("standard input") : path) +
                        " is not JSON: " + parsed.error().display()};
    return std::move(parsed).value();
}

// The request the options describe; nullopt (the error printed) when a file cannot be read.
std::optional<nlohmann::json> request_config(const Options& flags) {
    nlohmann::json config;
    try {
        config = flags.config_file.empty() ? config_from_flags(flags) : config_from_file(flags.config_file);
        // Layout flags given with --config change the request's layout.
        if (!flags.config_file.empty() && !flags.layout.empty() && config.is_object()) {
            nlohmann::json& layout = config["layout"];
            if (!layout.is_object()) layout = nlohmann::json::object();
            layout.update(flags.layout);
        }
    } catch (const ReadError& e) {
        std::cerr << "error: " << e.message << "\n";
        return std::nullopt;
    }
    return config;
}

// More tracks than this and an editor opens the timeline slowly, if at all.
constexpr std::uint64_t many_tracks = 500;

// The summary line and what to do about what did not fit, on standard error.
void tell_placed(const commands::PlacedSummary& placed, bool timeline) {
    if (placed.line) std::cerr << *placed.line << "\n";
    const auto dropped = placed.counts.value("dropped", std::uint64_t{0});
    if (dropped > 0 && !placed.imported) {
        const auto total = placed.counts.value("placed", std::uint64_t{0}) + dropped;
        std::cerr << "warning: " << dropped << " of " << total
                  << " comments did not fit; try --duration, --speed, --area or --overflow overlap\n";
    }
    const auto tracks = placed.counts.value("tracks", std::uint64_t{0});
    if (timeline && !placed.packed && tracks > many_tracks) {
        std::cerr << "warning: the timeline has " << tracks
                  << " video tracks; --tracks packed puts them on as few as are on screen at once\n";
    }
}

// The lower-case extension of the path's last name ("mov"); empty for none
// and for a name that ends in a slash.
std::string extension_of(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return {};
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// The file format --to names, or the output path's extension; refused
// (false, the error printed) when the two disagree, or when the extension is
// none of the formats' and nothing else names one. Nothing: the request's own.
bool choose_output_format(const Options& flags, nlohmann::json& config) {
    std::string path = flags.output;
    if (!flags.config_file.empty() && config.is_object() && config.contains("output_path") &&
        config["output_path"].is_string()) {
        path = config["output_path"].get<std::string>();
    }
    // Formats by name ("" for none): the extension's and the one chosen.
    std::string_view extension;
    if (path != standard_output) {
        if (const auto format = danmaku::output_format_of_path(path)) {
            extension = danmaku::output_format_name(*format);
        } else if (const std::string other = extension_of(path);
                   !other.empty() && flags.to.empty() && !(config.is_object() && config.contains("output_format"))) {
            std::cerr << "error: generate writes .otio, .fcpxml, .mlt and .ass files, not ." << other.substr(0, 40)
                      << " (-o " << path << "); or give --to\nRun with --help for more information.\n";
            return false;
        }
    }
    const std::string_view chosen = flags.to.empty() ? extension : std::string_view(flags.to);
    if (!flags.to.empty() && !extension.empty() && extension != chosen) {
        std::cerr << "error: --to " << flags.to << " contradicts the extension of " << path << " (" << extension
                  << ")\nRun with --help for more information.\n";
        return false;
    }
    if (!chosen.empty() && config.is_object() && (chosen != "otio" || config.contains("output_format"))) {
        config["output_format"] = chosen;
    }
    return true;
}

// Set by SIGINT or SIGTERM while a generate or a render runs: the run stops
// and removes its unfinished output.
std::atomic<bool> stop_requested{false};
volatile std::sig_atomic_t stop_signal = 0;

class StopOnSignals {
public:
    StopOnSignals() {
        struct sigaction action {};
        action.sa_handler = [](int signal) {
            stop_signal = signal;
            stop_requested.store(true);
        };
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &old_interrupt_);
        sigaction(SIGTERM, &action, &old_terminate_);
    }
    ~StopOnSignals() {
        sigaction(SIGINT, &old_interrupt_, nullptr);
        sigaction(SIGTERM, &old_terminate_, nullptr);
    }
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;

private:
    struct sigaction old_interrupt_ {};
    struct sigaction old_terminate_ {};
};

// A stopped run's line, in the command line's language, and its status as the
// shell reports a process the signal ended; nullopt when no signal stopped it.
std::optional<int> stopped_by_signal(const commands::Reply& reply) {
    if (reply.ok || stop_signal == 0) return std::nullopt;
    std::cerr << "cancelled\n";
    return 128 + stop_signal;
}

int generate(const Options& flags) {
    nlohmann::json args;
    auto config = request_config(flags);
    if (!config) return 1;
    if (!choose_output_format(flags, *config)) return 2;
    args["config"] = std::move(*config);
    // --seed wins over a "seed" in the request; with neither the schedule is random.
    std::optional<danmaku::Random> seeded;
    if (flags.seed) seeded.emplace(*flags.seed);
    const bool to_stdout = flags.config_file.empty() && flags.output == standard_output;
    commands::GenerateSettings settings;
    if (seeded) settings.random = &*seeded;
    if (to_stdout) settings.output_fd = STDOUT_FILENO;
    settings.notice = [](const std::string& remark) { std::cerr << "note: " << remark << "\n"; };
    std::optional<std::string> in_flag_words;
    settings.refused = [&](const Error& error) { in_flag_words = flag_refusal(flags, error); };
    stop_requested = false;
    stop_signal = 0;
    danmaku::RunControl control({}, &stop_requested);
    settings.control = &control;
    commands::GenerateReply outcome;
    {
        const StopOnSignals stop_on_signals;
        outcome = commands::generate_timeline(args, settings);
    }
    const commands::Reply& reply = outcome.reply;
    if (const std::optional<int> status = stopped_by_signal(reply)) return *status;
    if (!reply.ok && in_flag_words) {
        std::cerr << "error: " << *in_flag_words << "\n";
        return 1;
    }
    const std::string text = reply.value.is_string() ? reply.value.get<std::string>() : text::dump_json(reply.value);
    // With the timeline on standard output, the success line must not join it.
    if (reply.ok) {
        (to_stdout ? std::cerr : std::cout) << text << "\n";
    } else {
        std::cerr << "error: " << text << "\n";
    }
    if (reply.ok) tell_placed(outcome.placed, true);
    return reply.ok ? 0 : 1;
}

// "rendering 42% (123/300 frames, 57.3 fps)": rewritten in place on a
// terminal, else one line each time it is shown.
class ProgressLine {
public:
    explicit ProgressLine(bool terminal) : terminal_(terminal) {}
    void start(std::int64_t frames) {
        frames_ = frames;
        began_ = std::chrono::steady_clock::now();
    }
    void show(double fraction) {
        const auto done = static_cast<std::int64_t>(std::llround(fraction * static_cast<double>(frames_)));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began_).count();
        char line[160];
        std::snprintf(line, sizeof line, "rendering %d%% (%lld/%lld frames, %.1f fps)",
                      static_cast<int>(std::floor(fraction * 100.0)), static_cast<long long>(done),
                      static_cast<long long>(frames_), seconds > 0 ? static_cast<double>(done) / seconds : 0.0);
        if (terminal_) {
            std::cerr << "\r" << line << "\x1b[K" << std::flush;
            open_ = true;
        } else {
            std::cerr << line << "\n";
        }
    }
    void end() {
        if (open_) std::cerr << "\n";
        open_ = false;
    }

private:
    bool terminal_;
    bool open_ = false;
    std::int64_t frames_ = 0;
    std::chrono::steady_clock::time_point began_ = std::chrono::steady_clock::now();
};

// The video format for `path`: --format's when given (refused when the name
// says another), else the one its extension names. The error text otherwise.
Result<std::string> format_for(const std::string& path, const std::optional<std::string>& given) {
    using Answer = Result<std::string>;
    const std::string extension = extension_of(path);
    const std::string named = extension == "mov"    ? "prores"
                              : extension == "webm" ? "webm"
                              : extension.empty()   ? "png"
                                                    : "";
    if (!given) {
        if (!named.empty()) return Answer::success(named);
        return Answer::failure("no format writes ." + extension + " files (-o " + path +
                               "): .mov is prores, .webm is webm, a name without an extension is a png folder; or "
                               "give --format");
    }
    // A name without an extension fits every format; a folder of images has no video's extension.
    const bool fits = extension.empty() || (extension == "mov" && (*given == "prores" || *given == "qtrle")) ||
                      (extension == "webm" && *given == "webm") ||
                      (*given == "png" && extension != "mov" && extension != "webm");
    if (fits) return Answer::success(*given);
    const std::string writes = *given == "webm" ? ".webm files" : *given == "png" ? "a folder of images" : ".mov files";
    return Answer::failure("--format " + *given + " writes " + writes + ", not ." + extension + " (-o " + path + ")");
}

int render(const Options& flags, const std::optional<std::string>& given_format) {
    if (flags.config_file.empty() && flags.output == standard_output) {
        std::cerr << "error: render writes a file (a folder for png), not standard output\n"
                  << "Run with --help for more information.\n";
        return 2;
    }
    auto config = request_config(flags);
    if (!config) return 1;
    std::string format = given_format.value_or("prores");
    if (const auto path = config->is_object() ? config->find("output_path") : config->end();
        config->is_object() && path != config->end() && path->is_string()) {
        auto chosen = format_for(path->get<std::string>(), given_format);
        if (!chosen) {
            std::cerr << "error: " << chosen.error().display() << "\nRun with --help for more information.\n";
            return 2;
        }
        format = chosen.value();
    }
    std::optional<danmaku::Random> seeded;
    if (flags.seed) seeded.emplace(*flags.seed);
    commands::RenderSettings settings;
    if (seeded) settings.generate.random = &*seeded;
    settings.generate.notice = [](const std::string& remark) { std::cerr << "note: " << remark << "\n"; };
    std::optional<std::string> in_flag_words;
    settings.generate.refused = [&](const Error& error) { in_flag_words = flag_refusal(flags, error); };
    std::optional<commands::PlacedSummary> placed;
    settings.placed = [&placed](const commands::PlacedSummary& summary) { placed = summary; };
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    ProgressLine line(terminal);
    stop_requested = false;
    stop_signal = 0;
    danmaku::RunControl control([&line](double fraction) { line.show(fraction); }, &stop_requested,
                                terminal ? std::chrono::milliseconds(100) : std::chrono::milliseconds(5000));
    settings.control = &control;
    settings.started = [&line](std::int64_t frames) { line.start(frames); };
    commands::Reply reply;
    {
        const StopOnSignals stop_on_signals;
        reply = commands::render_video({{"config", std::move(*config)}, {"format", format}}, settings);
    }
    line.end();
    if (const std::optional<int> status = stopped_by_signal(reply)) return *status;
    if (!reply.ok && in_flag_words) {
        std::cerr << "error: " << *in_flag_words << "\n";
        return 1;
    }
    const std::string text = reply.value.is_string() ? reply.value.get<std::string>() : text::dump_json(reply.value);
    if (reply.ok) {
        std::cout << text << "\n";
    } else {
        std::cerr << "error: " << text << "\n";
    }
    if (reply.ok && placed) tell_placed(*placed, false);
    return reply.ok ? 0 : 1;
}

// A whole number as the option's type holds it, refused when parsing rather
// than wrapped ("-5") or saturated by the conversion.
CLI::Validator whole_number() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            std::uint64_t value = 0;
            const char* end = text.data() + text.size();
            const auto [stop, error] = std::from_chars(text.data(), end, value);
            if (error == std::errc::result_out_of_range) return "is too large, got " + text;
            if (text.empty() || error != std::errc() || stop != end)
                return "must be a whole number of 0 or more, got " + text;
            return {};
        },
        "", "whole number");
}

// The options that describe a request, shared by generate and render, by name.
struct RequestOptions {
    CLI::Option* config = nullptr;
    // The page's form.
    CLI::Option* level1 = nullptr;
    CLI::Option* level2 = nullptr;
    CLI::Option* level3 = nullptr;
    CLI::Option* count = nullptr;
    CLI::Option* duration = nullptr;
    CLI::Option* fps = nullptr;
    CLI::Option* colorful = nullptr;
    CLI::Option* no_stroke = nullptr;
    CLI::Option* output = nullptr;
    // A comment file instead of the level files.
    CLI::Option* import = nullptr;
    CLI::Option* import_format = nullptr;
    CLI::Option* import_format_alias = nullptr;  // generate's earlier name for it, --format
    CLI::Option* offset = nullptr;
    CLI::Option* range = nullptr;
    CLI::Option* block = nullptr;
    CLI::Option* block_file = nullptr;
    CLI::Option* merge = nullptr;
    CLI::Option* merge_count = nullptr;
    CLI::Option* max_per_second = nullptr;
    CLI::Option* min_weight = nullptr;

    std::vector<CLI::Option*> form() const {
        return {level1, level2, level3, count, duration, fps, colorful, no_stroke, output};
    }
    // What only an import reads.
    std::vector<CLI::Option*> import_flags() const {
        std::vector<CLI::Option*> flags{import_format, offset,      range,          block,     block_file,
                                        merge,         merge_count, max_per_second, min_weight};
        if (import_format_alias) flags.push_back(import_format_alias);
        return flags;
    }
};

// The page's form: level files, numbers, outline and output; then --seed.
void add_form_options(CLI::App* command, Options& flags, const std::string& output_help, RequestOptions& set) {
    set.level1 = command->add_option("--level1", flags.level_files[0], "File of level-1 comments (each occurs once)");
    set.level2 =
        command->add_option("--level2", flags.level_files[1], "File of level-2 comments (each occurs 7 times)");
    set.level3 =
        command->add_option("--level3", flags.level_files[2], "File of level-3 comments (share the rest of --count)");
    set.count = command->add_option("-n,--count", flags.count, "Number of comments wanted")
                    ->check(whole_number())
                    ->capture_default_str();
    set.duration = command
                       ->add_option("-d,--duration", flags.duration,
                                    "Seconds over which the comments fly; with --import, the timeline's length "
                                    "(default: up to its last title)")
                       ->capture_default_str();
    set.fps = command->add_option("--fps", flags.fps, "Frame rate of the timeline")->capture_default_str();
    set.colorful =
        command->add_option("--colorful", flags.colorful, "Share of comments drawn in a random light colour (0 to 1)")
            ->capture_default_str();
    set.no_stroke = command->add_flag("--no-stroke", flags.no_stroke, "Draw the text without its black outline");
    set.output = command->add_option("-o,--output", flags.output, output_help);
    // Keep the help to the value each option takes (CLI11 would list the exclusions too).
    for (CLI::Option* level : {set.level1, set.level2, set.level3}) level->option_text("FILE");
    set.count->option_text("N [" + std::to_string(danmaku::request_defaults.total_danmaku) + "]");
    set.duration->option_text("SECONDS [" + danmaku::shortest(danmaku::request_defaults.duration_seconds) + "]");
    set.fps->option_text("FPS [" + danmaku::shortest(danmaku::request_defaults.frame_rate) + "]");
    set.colorful->option_text("SHARE [" + danmaku::shortest(danmaku::request_defaults.colorful_ratio) + "]");
    set.no_stroke->option_text(" ");
    set.output->option_text("PATH");
    command->add_option("--seed", flags.seed, "Seed for a reproducible schedule (default: random)")
        ->check(whole_number());
}

// The comment formats --import-format names.
const std::vector<std::string> comment_format_names{"bilibili", "bilibili-protobuf", "bilibili-json",
                                                    "niconico", "nicojson",          "youtube",
                                                    "twitch",   "dandanplay",        "table"};

// Import: the comments of a video instead of the three level files. Each flag
// sets one key of the request's "import" object, checked there.
void add_import_options(CLI::App* command, Options& flags, RequestOptions& set) {
    auto set_import = [&flags](const char* key) {
        return [&flags, key](const std::string& value) { flags.import[key] = value; };
    };
    auto set_import_number = [&flags](const char* key) {
        return [&flags, key](double value) { flags.import[key] = value; };
    };
    set.import = command
                     ->add_option("--import", flags.import_files,
                                  "A comment file to place at its own times (see below); given again, the files "
                                  "are read as one")
                     ->option_text("FILE")
                     ->allow_extra_args(false);
    set.import_format =
        command
            ->add_option_function<std::string>("--import-format", set_import("format"),
                                               "Read FILE as bilibili, bilibili-protobuf, bilibili-json, niconico, "
                                               "nicojson, youtube, twitch, dandanplay or table (default: from its "
                                               "content)")
            ->check(CLI::IsMember(comment_format_names))
            ->option_text("FORMAT");
    set.offset = command
                     ->add_option_function<double>("--offset", set_import_number("offset"),
                                                   "Move every comment by S seconds (negative: earlier; those before "
                                                   "0 are left out)")
                     ->option_text("S");
    set.range = command
                    ->add_option_function<std::string>(
                        "--range",
                        [&flags](const std::string& value) { flags.import["range"] = number_pair("--range", value); },
                        "Keep the comments from A to B seconds (after --offset); A becomes the timeline's start")
                    ->option_text("A:B");
    set.block = command
                    ->add_option("--block", flags.block,
                                 "Leave out comments containing WORD (ASCII case ignored), or matching /regex/ or "
                                 "/regex/i; may be given again")
                    ->option_text("WORD")
                    ->allow_extra_args(false);
    set.block_file = command
                         ->add_option_function<std::string>("--block-file", set_import("block_file"),
                                                            "Block entries, one per line (# starts a comment line)")
                         ->option_text("F");
    set.merge = command
                    ->add_option_function<double>("--merge", set_import_number("merge_seconds"),
                                                  "Fold the same text repeated within S seconds into its first comment")
                    ->option_text("S");
    set.merge_count = command
                          ->add_flag_function(
                              "--merge-count", [&flags](std::int64_t) { flags.import["merge_count_suffix"] = true; },
                              "With --merge: mark a folded comment with its count, as in text×3")
                          ->option_text(" ");
    set.max_per_second =
        command
            ->add_option_function<std::uint64_t>(
                "--max-per-second", [&flags](std::uint64_t value) { flags.import["max_per_second"] = value; },
                "At most K comments starting in each second; the earliest are kept")
            ->check(whole_number())
            ->option_text("K");
    set.min_weight = command
                         ->add_option_function<std::uint64_t>(
                             "--min-weight", [&flags](std::uint64_t value) { flags.import["min_weight"] = value; },
                             "Leave out comments whose weight (Bilibili's block level, 0-10) is below W; comments "
                             "without a weight are kept")
                         ->check(CLI::Range(0, 10))
                         ->option_text("W");
    set.import->group("Import");
    for (CLI::Option* flag : set.import_flags()) flag->group("Import");
}

// --sizes MIN:MAX as two whole numbers of points.
nlohmann::json font_sizes(const std::string& text) {
    nlohmann::json sizes = nlohmann::json::array();
    for (const auto& size : number_pair("--sizes", text)) {
        const double points = size.get<double>();
        if (!std::isfinite(points) || points != std::floor(points)) {
            throw CLI::ValidationError("--sizes", "must be two whole numbers as MIN:MAX, got " + text);
        }
        // Far out of range stays a number for the layout's own refusal.
        if (std::abs(points) < 1e15) {
            sizes.push_back(static_cast<std::int64_t>(points));
        } else {
            sizes.push_back(points);
        }
    }
    return sizes;
}

// Each layout flag sets one key of the request's "layout" object, checked
// there. They also apply on top of --config.
auto layout_text(Options& flags, const char* key) {
    return [&flags, key](const std::string& value) { flags.layout[key] = value; };
}
auto layout_number(Options& flags, const char* key) {
    return [&flags, key](double value) { flags.layout[key] = value; };
}

// What the lanes layout alone reads.
void add_lanes_options(CLI::App* command, Options& flags) {
    const danmaku::LayoutOptions layout_defaults;
    command
        ->add_option_function<double>("--speed", layout_number(flags, "speed"),
                                      "Lanes: every title moves at this many pixels per second (default: the frame "
                                      "width per " +
                                          danmaku::shortest(danmaku::default_cross_width_seconds) + " s)")
        ->option_text("PX")
        ->group("Layout");
    command
        ->add_option_function<double>("--cross-seconds", layout_number(flags, "cross_seconds"),
                                      "Lanes: every title takes this long to cross the frame (longer titles move "
                                      "faster)")
        ->option_text("S")
        ->group("Layout");
    command
        ->add_option_function<std::string>(
            "--area", [&flags](const std::string& value) { flags.layout["area"] = number_pair("--area", value); },
            "Lanes: the band of the frame height scrolling titles use, as fractions from the top (default " +
                danmaku::shortest(layout_defaults.area_top) + ":" + danmaku::shortest(layout_defaults.area_bottom) +
                ")")
        ->option_text("TOP:BOTTOM")
        ->group("Layout");
    command
        ->add_option_function<std::string>("--overflow", layout_text(flags, "overflow"),
                                           "Lanes: a comment with no free lane waits (delay, default), is dropped "
                                           "(drop, default with --import), or overlaps the lane that frees first "
                                           "(overlap)")
        ->check(CLI::IsMember({"delay", "drop", "overlap"}))
        ->option_text("POLICY")
        ->group("Layout");
    command
        ->add_option_function<double>("--line-spacing", layout_number(flags, "line_spacing"),
                                      "Lanes: room between rows, as a fraction of the text's em (default " +
                                          danmaku::shortest(layout_defaults.line_spacing) + ")")
        ->option_text("EM")
        ->group("Layout");
    command
        ->add_option_function<double>("--gap", layout_number(flags, "gap"),
                                      "Lanes: least room between two titles in a row, in em (default " +
                                          danmaku::shortest(layout_defaults.gap) + ")")
        ->option_text("EM")
        ->group("Layout");
    command
        ->add_option_function<double>("--max-delay", layout_number(flags, "max_delay"),
                                      "Lanes with --overflow delay: the longest a comment waits for room, in "
                                      "seconds (default " +
                                          danmaku::shortest(layout_defaults.max_delay) + ")")
        ->option_text("S")
        ->group("Layout");
}

void add_layout_options(CLI::App* command, Options& flags) {
    const danmaku::LayoutOptions layout_defaults;
    command
        ->add_option_function<std::string>("--layout", layout_text(flags, "mode"),
                                           "random (default) or lanes (default with --import): see below")
        ->check(CLI::IsMember({"random", "lanes"}))
        ->option_text("MODE")
        ->group("Layout");
    command
        ->add_option_function<std::string>(
            "--frame", [&flags](const std::string& value) { flags.layout["frame"] = frame_size(value); },
            "Frame size: WIDTHxHEIGHT, 1080p (default), 4k or vertical (1080x1920)")
        ->option_text("SIZE")
        ->group("Layout");
    add_lanes_options(command, flags);
    command
        ->add_option_function<std::string>("--tracks", layout_text(flags, "tracks"),
                                           "per-comment (one video track each; the default) or packed (as few "
                                           "tracks as titles on screen at once; the default with --import)")
        ->check(CLI::IsMember({"per-comment", "packed"}))
        ->option_text("KIND")
        ->group("Layout");
    command
        ->add_option_function<std::string>(
            "--font", layout_text(flags, "font"),
            "Font family written into the titles and used to measure them (default '" + layout_defaults.font + "')")
        ->option_text("NAME")
        ->group("Layout");
    command
        ->add_option_function<std::string>(
            "--sizes", [&flags](const std::string& value) { flags.layout["font_sizes"] = font_sizes(value); },
            "Font sizes in points drawn for each comment (default " + std::to_string(layout_defaults.font_min) + ":" +
                std::to_string(layout_defaults.font_max) +
                "); with --import, their middle is a comment's standard size")
        ->option_text("MIN:MAX")
        ->group("Layout");
    command
        ->add_option_function<double>("--text-scale", layout_number(flags, "text_scale"),
                                      "Pixels per point on a 1080-pixel-high frame, to match an editor (default " +
                                          danmaku::shortest(layout_defaults.text_scale) + ")")
        ->option_text("X")
        ->group("Layout");
}

RequestOptions add_request_options(CLI::App* command, Options& flags, const std::string& output_help) {
    RequestOptions set;
    set.config = command
                     ->add_option("--config", flags.config_file,
                                  "A whole request as JSON (the page's generate_danmaku config; - reads standard "
                                  "input). Replaces the options below.")
                     ->option_text("FILE");
    add_form_options(command, flags, output_help, set);
    add_import_options(command, flags, set);
    add_layout_options(command, flags);
    for (CLI::Option* replaced : set.form()) set.config->excludes(replaced);
    set.config->excludes(set.import);
    for (CLI::Option* replaced : set.import_flags()) set.config->excludes(replaced);
    return set;
}

// A request from flags needs somewhere to go and comments to place.
std::optional<int> missing_part(const RequestOptions& set) {
    if (set.config->count() > 0) return std::nullopt;
    const char* missing = nullptr;
    if (set.output->count() == 0) {
        missing = "-o/--output PATH is required (or a whole request with --config FILE)";
    } else if (set.import->count() == 0 && set.level1->count() + set.level2->count() + set.level3->count() == 0) {
        missing = "no comments: give --level1, --level2 or --level3 FILE, or --import FILE (or --config FILE)";
    }
    if (!missing) return std::nullopt;
    std::cerr << "error: " << missing << "\nRun with --help for more information.\n";
    return 2;
}

// Combinations that parsing cannot refuse on its own; the exit status when refused.
std::optional<int> refused_combination(const RequestOptions& set, Options& flags) {
    if (set.import->count() > 0) {
        // The comments, their number and colours come from the file.
        for (const CLI::Option* drawn : {set.level1, set.level2, set.level3, set.count, set.colorful}) {
            if (drawn->count() > 0) {
                std::cerr << "error: " << drawn->get_name() << " cannot be used with --import: the comments, "
                          << "their number and their colours come from the file\n"
                          << "Run with --help for more information.\n";
                return 2;
            }
        }
        if (std::any_of(flags.import_files.begin(), flags.import_files.end(),
                        [](const auto& f) { return f.empty(); })) {
            std::cerr << "error: --import needs a file name\nRun with --help for more information.\n";
            return 2;
        }
        flags.duration_given = set.duration->count() > 0;
    } else {
        for (const CLI::Option* flag : set.import_flags()) {
            if (flag->count() > 0) {
                // Named as typed: CLI11 gives hidden options no name of their own.
                std::cerr << "error: --" << flag->get_lnames().front() << " needs --import FILE\n"
                          << "Run with --help for more information.\n";
                return 2;
            }
        }
    }
    if (set.merge_count->count() > 0 && set.merge->count() == 0) {
        std::cerr << "error: --merge-count needs --merge S\nRun with --help for more information.\n";
        return 2;
    }
    return std::nullopt;
}

// Edits (insert, delete, replace) that turn one word into the other.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The name nearest to `typed` and how many edits away it is.
std::pair<std::string, std::size_t> nearest_name(std::string_view typed, const std::vector<std::string>& names) {
    std::string nearest;
    std::size_t best = std::numeric_limits<std::size_t>::max();
    for (const std::string& name : names) {
        const std::size_t distance = edit_distance(typed, name);
        if (distance < best) {
            best = distance;
            nearest = name;
        }
    }
    return {nearest, best};
}

// "; did you mean NAME?" when at most half the typed letters would change.
std::string suggestion(std::string_view typed, const std::vector<std::string>& names) {
    // Names are at most a few dozen letters: a longer word is shown, not compared.
    if (typed.size() > 64) return {};
    const auto [nearest, distance] = nearest_name(typed, names);
    const std::size_t start = typed.find_first_not_of('-');
    const std::size_t letters = start == std::string_view::npos ? 0 : typed.size() - start;
    if (nearest.empty() || distance * 2 > letters) return {};
    return "; did you mean " + nearest + "?";
}

// "unknown command generte; did you mean generate?" for a first word that
// names no subcommand.
std::optional<std::string> unknown_command(const CLI::App& app, const std::vector<std::string>& left_over) {
    if (left_over.empty() || left_over.front().starts_with('-')) return std::nullopt;
    std::vector<std::string> names;
    for (const CLI::App* command : app.get_subcommands({})) names.push_back(command->get_name());
    const std::string& typed = left_over.front();
    return "unknown command " + typed.substr(0, 200) + suggestion(typed, names);
}

// "unknown option --colour; did you mean --colorful?" for the first word left
// over that looks like an option; the suggestion only when one of the
// command's options is near (at most half the word's letters changed).
std::optional<std::string> unknown_option(const CLI::App& command, const std::vector<std::string>& left_over) {
    const auto word = std::find_if(left_over.begin(), left_over.end(),
                                   [](const std::string& w) { return w.size() > 1 && w[0] == '-'; });
    if (word == left_over.end()) return std::nullopt;
    // Options are at most a few dozen letters: a longer word is shown, not compared.
    const std::string typed = word->substr(0, word->find('='));
    std::vector<std::string> names;
    for (const CLI::Option* option : command.get_options()) {
        if (option->get_group().empty()) continue;  // hidden: kept for scripts, not offered
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    }
    return "unknown option " + typed + suggestion(typed, names);
}

// What `generate --help` and `render --help` end with.
constexpr const char* generate_footer =
    "Comment files hold one comment per line (UTF-8); blank lines are skipped.\n"
    "Level 1 comments occur once, level 2 comments seven times, and level 3\n"
    "comments share the rest of --count evenly.\n\n"
    "Examples:\n"
    "  ribbonfall generate --level3 comments.txt -o out.otio\n"
    "  ribbonfall generate --level1 rare.txt --level2 common.txt --level3 fill.txt \\\n"
    "      --count 500 --duration 20 --fps 25 --colorful 0.5 --seed 7 -o out.otio\n"
    "  ribbonfall generate --config request.json\n"
    "  ribbonfall generate --level3 comments.txt --layout lanes --tracks packed -o out.otio\n"
    "  ribbonfall generate --level3 comments.txt -o - | gzip > out.otio.gz\n"
    "  ribbonfall generate --import video.xml --block-file blocked.txt --merge 3 --merge-count \\\n"
    "      -o out.otio\n\n"
    "Importing comment files:\n"
    "  --import FILE places the comments of a video at their own times instead of\n"
    "  drawing them from level files: a Bilibili XML file (also as saved by live\n"
    "  recorders), a NicoNico XML file, or a CSV/TSV table with the columns time and\n"
    "  text, and optionally mode (scroll, top, bottom, reverse), colour and size.\n"
    "  Also read, each found from its content: bilibili-protobuf (the .pb/.bin\n"
    "  segments of Bilibili's API, one or more in a file), bilibili-json (those\n"
    "  segments dumped to JSON), nicojson (NicoNico's comment API answer or\n"
    "  yt-dlp's list of its comments), youtube (yt-dlp's live_chat.json), twitch\n"
    "  (a chat downloader's JSON) and dandanplay (DanDanPlay's JSON). --import\n"
    "  given again reads several files as one: merged by time, a comment with the\n"
    "  time, text and sender of one in an earlier file is left out and counted.\n"
    "  Each title starts on the first frame at or after its comment's time, keeps\n"
    "  its colour, and has the middle font size times the comment's relative size.\n"
    "  Top and bottom comments stand still for 4 s; reverse ones scroll left to\n"
    "  right. The lanes layout, --overflow drop and --tracks packed are the\n"
    "  defaults here. Without --duration the timeline ends with its last title;\n"
    "  with it, titles that cannot end in time are dropped. --level1/2/3, --count\n"
    "  and --colorful do not apply. A summary line on standard error counts what\n"
    "  was read, kept, left out and why:\n"
    "    read 60, kept 52; skipped: scripted 2; filtered: blocked 3, merged 2;\n"
    "    layout: placed 50, dropped 2, delayed 0; 9 tracks\n\n"
    "Layouts:\n"
    "  random  Each comment gets a random height and travel time, as the original\n"
    "          generator did. Titles may cover each other; nothing is measured.\n"
    "  lanes   Each title is measured with its font and placed in a band of rows\n"
    "          where no other title touches it, entering fully outside the right\n"
    "          edge and leaving fully outside the left one. A comment with no room\n"
    "          waits, is dropped or overlaps (--overflow); a summary line on\n"
    "          standard error counts them.\n\n"
    "Editors and players (--to, or the extension of -o):\n"
    "  otio    OpenTimelineIO timeline: DaVinci Resolve 18.5 and later (the default,\n"
    "          and for standard output)\n"
    "  fcpxml  FCPXML 1.10: Final Cut Pro 10.6 and later, DaVinci Resolve 18 and later\n"
    "  mlt     MLT XML: Shotcut, Kdenlive and melt\n"
    "  ass     ASS subtitles: players (mpv, VLC) and subtitle tracks\n"
    "  Every format places every title at the same pixel at every frame.\n\n"
    "On success the line \"Successfully generated N danmaku items\" goes to standard\n"
    "output (to standard error with -o -) and the exit status is 0. Comments that\n"
    "did not fit, and a timeline of more than 500 tracks, add a warning line on\n"
    "standard error. On failure the error goes to standard error, naming the\n"
    "option as typed, and the exit status is 1. A wrong option, no -o, or no comment\n"
    "file ends with status 2, as does an -o extension no format has (without --to).\n"
    "Ctrl-C (or SIGTERM) stops the run and removes what it wrote: \"cancelled\" and\n"
    "status 130 (143).";

constexpr const char* render_footer =
    "The titles are those generate places for the same options and --seed, drawn\n"
    "where the timeline puts them, in their colours and sizes, with the black\n"
    "outline unless --no-stroke, on a transparent background. The video has the\n"
    "timeline's frames: --duration at --fps (29.97 is written exactly as\n"
    "30000/1001), or with --import up to the end of the last title. Formats:\n"
    "  prores  ProRes 4444 with alpha, in a .mov file\n"
    "  png     a folder of numbered RGBA images: NAME/NAME_000001.png, ...\n"
    "  qtrle   QuickTime Animation (RGB with alpha), in a .mov file\n"
    "  webm    VP9 with alpha, in a .webm file\n"
    "Without --format the output's name decides: .mov is prores, .webm is webm,\n"
    "a name without an extension (or ending in /) is png; another extension, or\n"
    "a name the given --format does not write, is refused with status 2.\n"
    "The output is put in place only once complete; an existing png folder is\n"
    "replaced only when it is empty or holds an earlier render's images. See\n"
    "`ribbonfall generate --help` for the request's options.\n\n"
    "Examples:\n"
    "  ribbonfall render --level3 comments.txt --seed 7 -o overlay.mov\n"
    "  ribbonfall render --import video.xml --frame 4k --fps 29.97 --format webm -o overlay.webm\n"
    "  ribbonfall render --config request.json --format png -o frames\n\n"
    "Progress goes to standard error (\"rendering 42% (123/300 frames, 57.3 fps)\").\n"
    "On success \"Successfully rendered N frames to PATH\" goes to standard output,\n"
    "generate's summary and warnings to standard error, and the exit status is 0;\n"
    "on failure the error goes to standard error and the status is 1. Ctrl-C (or\n"
    "SIGTERM) stops the render and removes what it wrote: status 130 (143). A\n"
    "wrong option ends with status 2.";

// A subcommand and the options it was given.
struct Command {
    CLI::App* app = nullptr;
    Options options;
    RequestOptions set;
};

void add_generate(CLI::App& app, Command& generate) {
    generate.app = app.add_subcommand(
        "generate",
        "Place comments, drawn at random or read from a comment file, and write one timeline (.otio, "
        ".fcpxml, .mlt) or subtitle (.ass) file");
    generate.app->footer(generate_footer);
    generate.set = add_request_options(
        generate.app, generate.options,
        "The timeline (.otio, .fcpxml, .mlt) or subtitle (.ass) file to write, replaced only once complete; "
        "- writes the timeline to standard output and the success line to standard error");
    // The comment format's earlier name here, kept for scripts; not in the help.
    generate.set.import_format_alias =
        generate.app
            ->add_option_function<std::string>(
                "--format", [&flags = generate.options](const std::string& value) { flags.import["format"] = value; },
                "")
            ->check(CLI::IsMember(comment_format_names))
            ->group("");
    generate.set.config->excludes(generate.set.import_format_alias);
    generate.app
        ->add_option("--to", generate.options.to,
                     "The file's format: otio, fcpxml, mlt or ass (default: from the extension of -o, else otio)")
        ->check(CLI::IsMember({"otio", "fcpxml", "mlt", "ass"}))
        ->option_text("FORMAT");
}

// render: the same request, drawn as a video; --format is the video's here.
CLI::Option* add_render(CLI::App& app, Command& render, std::string& video_format) {
    render.app = app.add_subcommand(
        "render", "Place comments as generate does and draw them on transparent frames as an overlay video");
    render.app->footer(render_footer);
    render.set = add_request_options(
        render.app, render.options, "The video file to write, or the folder for png (put in place only once complete)");
    return render.app
        ->add_option("--format", video_format,
                     "The video's format: prores, png, qtrle or webm (default: from the output's name: .mov is "
                     "prores, .webm is webm, a name without an extension is png)")
        ->check(CLI::IsMember({"prores", "png", "qtrle", "webm"}))
        ->option_text("FORMAT");
}

// The exit status when parsing ends the run: help, version, or a wrong word.
std::optional<int> parse(CLI::App& app, const Command& generate_command, const Command& render_command, int argc,
                         char** argv) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::ExtrasError& e) {
        if (!generate_command.app->parsed() && !render_command.app->parsed()) {
            if (auto unknown = unknown_command(app, app.remaining(true))) {
                std::cerr << "error: " << *unknown << "\nRun with --help for more information.\n";
                return 2;
            }
        }
        if (auto unknown = unknown_option(render_command.app->parsed() ? *render_command.app : *generate_command.app,
                                          app.remaining(true))) {
            std::cerr << "error: " << *unknown << "\nRun with --help for more information.\n";
            return 2;
        }
        app.exit(e);
        return 2;
    } catch (const CLI::ParseError& e) {
        // Help and version end with 0; any wrong or unknown word with 2.
        const int status = app.exit(e);
        return status == 0 ? 0 : 2;
    }
    if (!generate_command.app->parsed() && !render_command.app->parsed()) {
        std::cerr << "error: a subcommand is required: generate or render\nRun with --help for more information.\n";
        return 2;
    }
    return std::nullopt;
}

// Which request keys the flags given set, so a refusal can name the flag.
void note_flag_keys(Command& command) {
    for (const FlagKey& f : flag_keys) {
        const CLI::Option* option = command.app->get_option_no_throw(std::string(f.flag));
        if (option && option->count() > 0) command.options.keys_from_flags[std::string(f.key)] = option;
    }
}

}  // namespace

int run_cli(int argc, char** argv) {
    CLI::App app{"Ribbonfall " + std::string(app_version) +
                 " - bullet comments (danmaku) as an OpenTimelineIO timeline for DaVinci Resolve.\n"
                 "Without arguments the desktop window opens; `generate` writes a timeline from the command line,\n"
                 "`render` the same titles as a transparent overlay video."};
    app.set_version_flag("-V,--version", "ribbonfall " + std::string(app_version));
    // Every refusal of the words typed starts as the program's other refusals do.
    app.failure_message([](const CLI::App*, const CLI::Error& e) {
        return "error: " + std::string(e.what()) + "\nRun with --help for more information.\n";
    });
    // At most one; that there is one is checked after parsing, so that an
    // unknown word is named ("rendr") rather than reported as no subcommand.
    app.require_subcommand(0, 1);
    Command generate_command;
    Command render_command;
    std::string video_format = "prores";
    add_generate(app, generate_command);
    const CLI::Option* format_opt = add_render(app, render_command, video_format);
    if (auto status = parse(app, generate_command, render_command, argc, argv)) return *status;

    const bool rendering = render_command.app->parsed();
    Command& given = rendering ? render_command : generate_command;
    if (auto status = refused_combination(given.set, given.options)) return *status;
    if (auto status = missing_part(given.set)) return *status;
    note_flag_keys(given);
    if (!rendering) return generate(given.options);
    return render(given.options, format_opt->count() > 0 ? std::optional<std::string>(video_format) : std::nullopt);
}

}  // namespace ribbonfall::cli
