#include "request_options.hpp"

#include <algorithm>
#include <charconv>
#include <iostream>
#include <system_error>

#include "danmaku/defaults.hpp"
#include "danmaku/layout.hpp"

namespace ribbonfall::cli {

const std::vector<std::string> comment_format_names{"bilibili", "bilibili-protobuf", "bilibili-json",
                                                    "niconico", "nicojson",          "youtube",
                                                    "twitch",   "dandanplay",        "table"};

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

namespace {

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
        ->add_option_function<std::string>("--fixed-layer", layout_text(flags, "fixed_layer"),
                                           "Lanes: top and bottom comments in rows of their own, drawn over the "
                                           "scrolling ones (own, default), or sharing rows with them (shared)")
        ->check(CLI::IsMember({"own", "shared"}))
        ->option_text("LAYER")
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

}  // namespace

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

}  // namespace ribbonfall::cli
