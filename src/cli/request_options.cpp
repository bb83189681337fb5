/*
 * Registers every option that describes a request on one CLI11 command, then checks the
 * combinations that parsing leaves open. add_request_options adds the form, import and layout
 * options in that order through the helpers below. Each helper looks up a field's row by key for
 * its option names, help text, shown value and group. The returned option pointers go into a
 * RequestOptions, so that --config can exclude them once all exist. Form options write straight
 * into Options members, while import and layout options write through callbacks into the JSON
 * objects flags.import and flags.layout. After parsing, callers run missing_part and
 * refused_combination on the same RequestOptions; each returns 2 with the error printed, or
 * nullopt to go on.
 */
#include "request_options.hpp"

#include <algorithm>
#include <charconv>
#include <iostream>
#include <stdexcept>
#include <system_error>

#include "danmaku/defaults.hpp"
#include "danmaku/fields.hpp"
#include "danmaku/layout.hpp"
#include "danmaku/schedule.hpp"
#include "help_text.hpp"

namespace ribbonfall::cli {

// Parses the whole text as an unsigned 64-bit value with from_chars, so a minus sign, a plus sign,
// spaces or trailing text all fail the stop-equals-end test instead of being wrapped. For example,
// "12x" stops at 'x' and gets the whole-number message. An empty return accepts the value; any
// other return is CLI11's error text.
CLI::Validator whole_number() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            std::uint64_t value = 0;
            const char* end = text.data() + text.size();
            const auto [stop, error] = std::from_chars(text.data(), end, value);
            // Checked before the general test so that a too-long number like
            // "99999999999999999999" gets its own message rather than the whole-number one.
            if (error == std::errc::result_out_of_range) return "is too large, got " + text;
            if (text.empty() || error != std::errc() || stop != end)
                return "must be a whole number of 0 or more, got " + text;
            return {};
        },
        "", "whole number");
}

namespace {

// Every key passed here is a literal in this file, so the logic_error fires only when the field
// table and these registrations disagree: a missing row, or a row without option names.
const danmaku::Field& row(std::string_view key) {
    const danmaku::Field* field = danmaku::find_field(key);
    if (!field || field->option.empty()) throw std::logic_error("no option sets " + std::string(key));
    return *field;
}

// The field's option names ("-d,--duration") and help line, from its row.
std::string names(std::string_view key) { return std::string(row(key).option); }
// Looks the row up twice; with_default adds the field's default to the help line.
std::string help(std::string_view key) { return danmaku::with_default(row(key).help, row(key)); }

// The option's value in the help, and its group, from the field's row.
CLI::Option* shown(CLI::Option* option, std::string_view key) {
    const danmaku::Field& field = row(key);
    // A switch takes no value, so a single space keeps CLI11 from printing a value placeholder;
    // other options show their value name with its default.
    option->option_text(field.kind == danmaku::FieldKind::Switch ? " "
                                                                 : danmaku::with_default(field.value_name, field));
    // Only layout keys get a group here; import options are grouped at the end of
    // add_import_options.
    if (key.starts_with("layout.")) option->group("Layout");
    return option;
}

// The page's form: level files, numbers, outline and output; then --seed.
void add_form_options(CLI::App* command, Options& flags, const std::string& output_help, RequestOptions& set) {
    // The three level files bind to level_files[0..2] by position, and level1 to level3 in
    // RequestOptions point at them for the later checks.
    set.level1 = command->add_option("--level1", flags.level_files[0], "File of level-1 comments (each occurs once)");
    set.level2 = command->add_option(
        "--level2", flags.level_files[1],
        "File of level-2 comments (each occurs " + std::to_string(danmaku::level2_copies) + " times)");
    set.level3 =
        command->add_option("--level3", flags.level_files[2], "File of level-3 comments (share the rest of --count)");
    // whole_number refuses "-5" at parse time, where converting it straight into the count would
    // wrap it.
    set.count =
        shown(command->add_option(names("total_danmaku"), flags.count, help("total_danmaku"))->check(whole_number()),
              "total_danmaku");
    set.duration = shown(command->add_option(names("duration_seconds"), flags.duration, help("duration_seconds")),
                         "duration_seconds");
    set.fps = shown(command->add_option(names("frame_rate"), flags.fps, help("frame_rate")), "frame_rate");
    set.colorful =
        shown(command->add_option(names("colorful_ratio"), flags.colorful, help("colorful_ratio")), "colorful_ratio");
    set.no_stroke =
        shown(command->add_flag(names("outside_stroke_enabled"), flags.no_stroke, help("outside_stroke_enabled")),
              "outside_stroke_enabled");
    set.output = command->add_option("-o,--output", flags.output, output_help);
    // Keep the help to the value each option takes (CLI11 would list the exclusions too).
    for (CLI::Option* level : {set.level1, set.level2, set.level3}) level->option_text("FILE");
    // Replaces the text CLI11 would otherwise build for --output, which would also list its
    // exclusions.
    set.output->option_text("PATH");
    // --seed is kept out of RequestOptions, so --config does not exclude it and it stays usable
    // with a whole request.
    shown(command->add_option(names("seed"), flags.seed, help("seed"))->check(whole_number()), "seed");
}

// Import: the comments of a video instead of the three level files. Each flag
// sets one key of the request's "import" object, checked there.
void add_import_options(CLI::App* command, Options& flags, RequestOptions& set) {
    // Returns a callback that stores the raw string under `key` in flags.import. The key is
    // captured as a pointer, so only string literals are passed to it.
    auto set_import = [&flags](const char* key) {
        return [&flags, key](const std::string& value) { flags.import[key] = value; };
    };
    auto set_import_number = [&flags](const char* key) {
        return [&flags, key](double value) { flags.import[key] = value; };
    };
    // With allow_extra_args(false), each --import takes one file name, and words after it are not
    // swallowed as further files.
    set.import =
        shown(command->add_option(names("import.path"), flags.import_files, help("import.path")), "import.path")
            ->allow_extra_args(false);
    std::string format_help = help("import.format");
    constexpr std::string_view formats = "{formats}";
    // Swaps the "{formats}" marker in the field's help for the spoken list of comment format
    // names, so the help follows the format table.
    format_help.replace(format_help.find(formats), formats.size(), spoken_list(comment_format_names()));
    // IsMember limits the value to the same names listed in the help.
    set.import_format =
        shown(command->add_option_function<std::string>(names("import.format"), set_import("format"), format_help)
                  ->check(CLI::IsMember(comment_format_names())),
              "import.format");
    set.offset = shown(command->add_option_function<double>(names("import.offset"), set_import_number("offset"),
                                                            help("import.offset")),
                       "import.offset");
    set.range = shown(command->add_option_function<std::string>(
                          names("import.range"),
                          [&flags](const std::string& value) {
                              // number_pair gets the flag as typed on the command line, so its
                              // error names the option the user wrote rather than the field key.
                              flags.import["range"] = number_pair(std::string(row("import.range").flag()), value);
                          },
                          help("import.range")),
                      "import.range");
    set.block = shown(command->add_option(names("import.block"), flags.block, help("import.block")), "import.block")
                    ->allow_extra_args(false);
    set.block_file = shown(command->add_option_function<std::string>(
                               names("import.block_file"), set_import("block_file"), help("import.block_file")),
                           "import.block_file");
    set.merge =
        shown(command->add_option_function<double>(names("import.merge_seconds"), set_import_number("merge_seconds"),
                                                   help("import.merge_seconds")),
              "import.merge_seconds");
    // The flag's count is ignored; any occurrence sets merge_count_suffix to true.
    set.merge_count = shown(
        command->add_flag_function(
            names("import.merge_count_suffix"), [&flags](std::int64_t) { flags.import["merge_count_suffix"] = true; },
            help("import.merge_count_suffix")),
        "import.merge_count_suffix");
    // Goes through whole_number before CLI11 converts the value, so a negative number is refused
    // instead of wrapped.
    set.max_per_second = shown(command
                                   ->add_option_function<std::uint64_t>(
                                       names("import.max_per_second"),
                                       [&flags](std::uint64_t value) { flags.import["max_per_second"] = value; },
                                       help("import.max_per_second"))
                                   ->check(whole_number()),
                               "import.max_per_second");
    // The allowed range comes from the field's limit row, so the command line and request decoding
    // accept the same weights.
    const danmaku::FieldLimit& weight = row("import.min_weight").limit;
    set.min_weight =
        shown(command
                  ->add_option_function<std::uint64_t>(
                      names("import.min_weight"), [&flags](std::uint64_t value) { flags.import["min_weight"] = value; },
                      help("import.min_weight"))
                  ->check(CLI::Range(*weight.min, *weight.max)),
              "import.min_weight");
    // The import option and every flag in import_flags(), the alias included when set, share the
    // Import help group.
    set.import->group("Import");
    for (CLI::Option* flag : set.import_flags()) flag->group("Import");
}

// Each layout flag sets one key of the request's "layout" object, checked
// there. They also apply on top of --config.
CLI::Option* layout_text(CLI::App* command, Options& flags, std::string_view key) {
    // key.substr(7) drops the seven-character "layout." prefix, so "layout.mode" writes
    // flags.layout["mode"].
    return shown(
        command->add_option_function<std::string>(
            names(key),
            [&flags, name = std::string(key.substr(7))](const std::string& value) { flags.layout[name] = value; },
            help(key)),
        key);
}
// Same as layout_text, but CLI11 converts the value to a double before it is stored.
CLI::Option* layout_number(CLI::App* command, Options& flags, std::string_view key) {
    return shown(
        command->add_option_function<double>(
            names(key), [&flags, name = std::string(key.substr(7))](double value) { flags.layout[name] = value; },
            help(key)),
        key);
}
// The value is turned into JSON by `parse` when the option is seen, so that parser's error shows
// at parse time.
CLI::Option* layout_pair(CLI::App* command, Options& flags, std::string_view key,
                         nlohmann::json (*parse)(const std::string&)) {
    return shown(command->add_option_function<std::string>(
                     names(key),
                     [&flags, parse, name = std::string(key.substr(7))](const std::string& value) {
                         flags.layout[name] = parse(value);
                     },
                     help(key)),
                 key);
}

// "1920x1080" or a preset; "A:B" for --area; "MIN:MAX" for --sizes.
nlohmann::json area_pair(const std::string& text) { return number_pair("--area", text); }

// The words a layout choice takes, as decoding reads them.
template <class Choice>
std::vector<std::string> words_of(std::initializer_list<Choice> choices) {
    std::vector<std::string> words;
    // Uses layout_word for each choice, so the accepted words are exactly the spellings that
    // request decoding reads.
    for (const Choice choice : choices) words.emplace_back(danmaku::layout_word(choice));
    return words;
}

// None of these options is stored in RequestOptions, so --config excludes none of them. Each word
// option is checked against the words of its own enum.
void add_layout_options(CLI::App* command, Options& flags) {
    using danmaku::Overflow;
    using danmaku::TrackPacking;
    layout_text(command, flags, "layout.mode")
        ->check(CLI::IsMember(words_of({danmaku::LayoutMode::Random, danmaku::LayoutMode::Lanes})));
    layout_pair(command, flags, "layout.frame", frame_size);
    // What the lanes layout alone reads.
    layout_number(command, flags, "layout.speed");
    layout_number(command, flags, "layout.cross_seconds");
    layout_pair(command, flags, "layout.area", area_pair);
    layout_text(command, flags, "layout.overflow")
        ->check(CLI::IsMember(words_of({Overflow::Delay, Overflow::Drop, Overflow::Overlap})));
    layout_text(command, flags, "layout.fixed_layer")
        ->check(CLI::IsMember(words_of({danmaku::FixedLayer::Own, danmaku::FixedLayer::Shared})));
    layout_number(command, flags, "layout.line_spacing");
    layout_number(command, flags, "layout.gap");
    layout_number(command, flags, "layout.max_delay");
    layout_text(command, flags, "layout.tracks")
        ->check(CLI::IsMember(words_of({TrackPacking::PerComment, TrackPacking::Packed})));
    layout_text(command, flags, "layout.font");
    layout_pair(command, flags, "layout.font_sizes", font_sizes);
    layout_number(command, flags, "layout.text_scale");
    using danmaku::EmbedFont;
    using danmaku::EmojiForm;
    layout_text(command, flags, "layout.embed_font")
        ->check(CLI::IsMember(words_of({EmbedFont::Missing, EmbedFont::Always, EmbedFont::Never})));
    layout_text(command, flags, "layout.emoji")
        ->check(CLI::IsMember(words_of({EmojiForm::Keep, EmojiForm::Drop, EmojiForm::Text})));
}

}  // namespace

// --config is added first, but its exclusions can only be set after the form and import options
// exist, which is why they come last.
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
    // Excludes the form options, the import option and every import flag; --seed and the layout
    // options stay allowed with --config.
    for (CLI::Option* replaced : set.form()) set.config->excludes(replaced);
    set.config->excludes(set.import);
    for (CLI::Option* replaced : set.import_flags()) set.config->excludes(replaced);
    return set;
}

// With --config nothing is missing. Output is checked first, so a run that lacks both output and
// comments reports only the output.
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

// With --import, the level files, --count and --colorful are refused one at a time, the first one
// given being named. With --import, an empty file name is refused as well. Without --import, any
// import-only flag is refused. --merge-count without --merge is refused in both cases.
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
        // An empty argument such as --import "" reaches flags.import_files as an empty string, and
        // is caught here.
        if (std::any_of(flags.import_files.begin(), flags.import_files.end(),
                        [](const auto& f) { return f.empty(); })) {
            std::cerr << "error: --import needs a file name\nRun with --help for more information.\n";
            return 2;
        }
        // duration_given is written only on the import path; otherwise flags keeps whatever it
        // held before.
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
    // This check runs after the import branch, so when --import is absent the earlier loop has
    // already refused --merge-count.
    if (set.merge_count->count() > 0 && set.merge->count() == 0) {
        std::cerr << "error: --merge-count needs --merge S\nRun with --help for more information.\n";
        return 2;
    }
    return std::nullopt;
}

}  // namespace ribbonfall::cli
