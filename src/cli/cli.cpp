#include "cli/cli.hpp"

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "commands/commands.hpp"
#include "commands/render.hpp"
#include "danmaku/fields.hpp"
#include "danmaku/random.hpp"
#include "danmaku/targets.hpp"
#include "help_text.hpp"
#include "output_choice.hpp"
#include "request_flags.hpp"
#include "request_options.hpp"
#include "run_progress.hpp"
#include "suggestions.hpp"
#include "text/json_text.hpp"

namespace ribbonfall::cli {

namespace {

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
    if (timeline && !placed.packed && tracks > danmaku::many_tracks) {
        std::cerr << "warning: the timeline has " << tracks
                  << " video tracks; --tracks packed puts them on as few as are on screen at once\n";
    }
}

// "warning: N characters have no glyph in any installed font (e.g. ᚠ in
// “ᚠᚢᚦᚨ”); " and what the output makes of them, once, from a run's detail.
void tell_missing_glyphs(const nlohmann::json& detail, std::string_view consequence) {
    const auto found = detail.is_object() ? detail.find("missing_glyphs") : detail.end();
    if (!detail.is_object() || found == detail.end() || !found->is_object()) return;
    const auto count = found->value("count", std::uint64_t{0});
    if (count == 0) return;
    std::cerr << "warning: " << count << (count == 1 ? " character has" : " characters have")
              << " no glyph in any installed font";
    const nlohmann::json characters = found->value("characters", nlohmann::json::array());
    const nlohmann::json comments = found->value("comments", nlohmann::json::array());
    if (!characters.empty() && characters[0].is_string() && !comments.empty() && comments[0].is_string()) {
        std::cerr << " (e.g. " << characters[0].get<std::string>() << " in “" << comments[0].get<std::string>() << "”)";
    }
    std::cerr << "; " << consequence << "\n";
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
    const Result<std::string> format =
        timeline_format_for(path, flags.to, config.is_object() && config.contains("output_format"));
    if (!format) {
        std::cerr << "error: " << format.error().display() << "\nRun with --help for more information.\n";
        return false;
    }
    const std::string& chosen = format.value();
    if (!chosen.empty() && config.is_object() && (chosen != "otio" || config.contains("output_format"))) {
        config["output_format"] = chosen;
    }
    return true;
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
    if (reply.ok) {
        tell_placed(outcome.placed, true);
        tell_missing_glyphs(reply.detail, reply.detail.value("format", "") == "ass"
                                              ? "the player's font fallback decides how they show"
                                              : "the editor's font fallback decides how they show");
    }
    return reply.ok ? 0 : 1;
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
        auto chosen = video_format_for(path->get<std::string>(), given_format);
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
    if (reply.ok) tell_missing_glyphs(reply.detail, "the video shows them as boxes");
    return reply.ok ? 0 : 1;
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
    generate.app->footer(generate_footer());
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
            ->check(CLI::IsMember(comment_format_names()))
            ->group("");
    generate.set.config->excludes(generate.set.import_format_alias);
    generate.app
        ->add_option("--to", generate.options.to,
                     "The file's format: " + spoken_list(timeline_format_names()) +
                         " (default: from the extension of -o, else " + timeline_format_names().front() + ")")
        ->check(CLI::IsMember(timeline_format_names()))
        ->option_text("FORMAT");
}

// render: the same request, drawn as a video; --format is the video's here.
CLI::Option* add_render(CLI::App& app, Command& render, std::string& video_format) {
    render.app = app.add_subcommand(
        "render", "Place comments as generate does and draw them on transparent frames as an overlay video");
    render.app->footer(render_footer());
    render.set = add_request_options(
        render.app, render.options, "The video file to write, or the folder for png (put in place only once complete)");
    return render.app
        ->add_option("--format", video_format,
                     "The video's format: " + spoken_list(video_format_names()) +
                         " (default: from the output's name: .mov is prores, .webm is webm, a name without an "
                         "extension is png)")
        ->check(CLI::IsMember(video_format_names()))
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
    for (const danmaku::Field& field : danmaku::request_field_table()) {
        if (field.option.empty()) continue;
        const CLI::Option* option = command.app->get_option_no_throw(std::string(field.flag()));
        if (option && option->count() > 0) command.options.keys_from_flags[std::string(field.key())] = option;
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
