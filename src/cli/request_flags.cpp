/*
 * Turns the parsed command-line Options into the JSON request the rest of the program reads, and
 * words later refusals in terms of the flags. request_config either builds the request from flags
 * or reads it from --config, and catches the ReadError that file reading throws on either path.
 * frame_size, number_pair and font_sizes convert flag text into JSON values and throw
 * CLI::ValidationError. flag_refusal traces an Error back, through keys_from_flags, to the option
 * that set the field.
 */
#include "request_flags.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <system_error>

#include "cli/comment_lines.hpp"
#include "danmaku/fields.hpp"
#include "danmaku/layout.hpp"
#include "danmaku/limits.hpp"
#include "text/files.hpp"
#include "text/json_text.hpp"

namespace ribbonfall::cli {

namespace {

struct ReadError {
    std::string message;
};

// Level files and requests are text: capped, and refused at a NUL byte.
std::string read_all(const std::string& path) {
    // Both files and standard input are capped at 256 MiB, and a NUL byte refuses them. The path
    // "-" reads standard input, for level files and --config alike.
    const text::ReadLimits text_file{.max_bytes = 256 * text::mebibyte, .refuse_nul = true};
    auto content = path == "-" ? text::read_descriptor(STDIN_FILENO, "standard input", text_file)
                               : text::read_file(path, text_file);
    if (!content) throw ReadError{content.error().display()};
    return std::move(content).value();
}

std::vector<std::string> read_comments(const std::string& path) {
    // An empty path means the level was not given, and yields an empty list rather than an error.
    if (path.empty()) return {};
    auto lines = read_comment_lines(read_all(path), path == "-" ? "standard input" : path);
    if (!lines) throw ReadError{lines.error().display()};
    return std::move(lines).value();
}

// A request for the comments of a file: no level texts, and a duration only when given.
nlohmann::json import_config(const Options& flags) {
    nlohmann::json config;
    if (!flags.layout.empty()) config["layout"] = flags.layout;
    // The import flags go in as given, and path or files is added afterwards, overwriting any key
    // of the same name. One file is written as path, several as files.
    config["import"] = flags.import;
    if (flags.import_files.size() == 1) {
        config["import"]["path"] = flags.import_files.front();
    } else {
        config["import"]["files"] = flags.import_files;
    }
    if (!flags.block.empty()) config["import"]["block"] = flags.block;
    config["output_path"] = flags.output;
    config["outside_stroke_enabled"] = !flags.no_stroke;
    // Left out unless --duration was typed, whereas the level request below always carries a
    // duration.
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
    // Each level file is read here, so a missing or refused file raises ReadError through
    // request_config's try.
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

}  // namespace

std::optional<std::string> flag_refusal(const Options& flags, const Error& error) {
    // Only fields a flag set are reworded. A field from --config, a field missing from the field
    // table, or one with no option there keeps its JSON-key message.
    const auto given = flags.keys_from_flags.find(error.field());
    if (given == flags.keys_from_flags.end()) return std::nullopt;
    const CLI::Option& option = *given->second;
    const danmaku::Field* known = danmaku::find_field(error.field());
    if (!known || known->option.empty()) return std::nullopt;
    const std::string flag(known->flag());
    // The last value given for the option, or empty when the option holds no results.
    const std::string typed = option.results().empty() ? std::string() : option.results().back();
    using Fault = Error::Fault;
    if (error.fault() == Fault::Order && !known->order.empty()) {
        return flag + ": " + std::string(known->order) + ", got " + typed;
    }
    if (error.fault() == Fault::OutOfRange) {
        // The bounds that speak to the value typed (its first number, for a pair).
        char* end = nullptr;
        // strtod reads only the leading number, so "0.6:0.4" yields 0.6. When no number parses,
        // end stays at the start and the field's whole range is shown instead.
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

nlohmann::json frame_size(const std::string& text) {
    std::string presets;
    for (const danmaku::FramePreset& preset : danmaku::frame_presets) {
        // In either case: "4K" too.
        const bool same = std::equal(text.begin(), text.end(), preset.name.begin(), preset.name.end(),
                                     [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
        if (same) {
            return {preset.width, preset.height};
        }
        // The names are collected for the error message only. The list is complete whenever it is
        // used, because a match returns early.
        presets += (presets.empty() ? "" : ", ") + std::string(preset.name);
    }
    const auto x = text.find_first_of("xX");
    int width = 0, height = 0;
    const char* end = text.data() + text.size();
    if (x != std::string::npos) {
        const auto w = std::from_chars(text.data(), text.data() + x, width);
        const auto h = std::from_chars(text.data() + x + 1, end, height);
        // Each number must fill its side exactly: "1920X1080" passes, while "1920x", "x1080" and
        // "1920x1080p" fail. A sign, as in "-5x10", still parses, because the range is not checked
        // here.
        if (w.ec == std::errc() && w.ptr == text.data() + x && h.ec == std::errc() && h.ptr == end) {
            return {width, height};
        }
    }
    throw CLI::ValidationError("--frame", "must be WIDTHxHEIGHT (such as 1920x1080) or " + presets + ", got " + text);
}

nlohmann::json number_pair(const std::string& option, const std::string& text) {
    const auto colon = text.find(':');
    double a = 0, b = 0;
    const char* end = text.data() + text.size();
    if (colon != std::string::npos) {
        const auto first = std::from_chars(text.data(), text.data() + colon, a);
        const auto second = std::from_chars(text.data() + colon + 1, end, b);
        // Each side must be exactly one number. from_chars takes no leading '+' or white space, so
        // " 1:2" fails.
        if (first.ec == std::errc() && first.ptr == text.data() + colon && second.ec == std::errc() &&
            second.ptr == end) {
            return {a, b};
        }
    }
    throw CLI::ValidationError(option, "must be two numbers as A:B, got " + text);
}

nlohmann::json font_sizes(const std::string& text) {
    nlohmann::json sizes = nlohmann::json::array();
    for (const auto& size : number_pair("--sizes", text)) {
        const double points = size.get<double>();
        // Infinite, NaN and fractional values are refused, so "10:24.5" fails at 24.5.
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

}  // namespace ribbonfall::cli
