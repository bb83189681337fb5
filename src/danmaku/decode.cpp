/*
 * Turns a JSON request into a DanmakuConfig and refuses requests it cannot carry out.
 * decode_fields takes either an object or a nine-element array, which object_of_array rebuilds as
 * the object form. It reads each field through the request_fields table and reports the first
 * wrong kind, or else the first missing field, as a malformed Error naming that field.
 * decode_request then reads the extra options through request_options, for objects only, and runs
 * check_request. check_request refuses empty text sets, bad import names, numbers outside their
 * limits and over-long comments. Readers throw DecodeError or Error, and the public entry points
 * catch these and return them as Results.
 */
#include "danmaku/decode.hpp"

#include <array>
#include <cmath>
#include <string_view>

#include "danmaku/defaults.hpp"
#include "danmaku/schedule.hpp"
#include "danmaku/text_form.hpp"
#include "object_table.hpp"
#include "text/unicode_text.hpp"

namespace ribbonfall::danmaku {

namespace {

// Thrown while the fields are read, caught in decode_fields.
struct DecodeError {
    std::string message;
    std::string field = {};  // set once the field is known
    // Stays Other for wrong kinds and lengths; read_count sets OutOfRange for a negative integer.
    Error::Fault fault = Error::Fault::Other;
};

// Serves as the expected kind when the whole value is neither object nor array, and appears in the
// array length message.
constexpr std::string_view config_struct = "struct DanmakuConfig";

// Being noreturn lets the readers below end on this call without a return; the message reads like
// "invalid type: null, expected a string".
[[noreturn]] void invalid_type(const nlohmann::json& value, std::string_view expected) {
    throw DecodeError{"invalid type: " + describe_json(value) + ", expected " + std::string(expected)};
}

std::string read_string(const nlohmann::json& value) {
    if (!value.is_string()) invalid_type(value, "a string");
    return value.get<std::string>();
}

// Takes unsigned JSON integers as they are, and signed ones only when at least 0, so -3 is refused
// as OutOfRange while 2.5 or "3" is refused as a wrong type.
std::uint64_t read_count(const nlohmann::json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer()) {
        auto i = value.get<std::int64_t>();
        if (i >= 0) return static_cast<std::uint64_t>(i);
        throw DecodeError{"invalid value: " + describe_json(value) + ", expected u64", {}, Error::Fault::OutOfRange};
    }
    invalid_type(value, "u64");
}

// Accepts integers as well as floats, converting both to double; the range is checked later by
// check_limits.
double read_number(const nlohmann::json& value) {
    if (!value.is_number()) invalid_type(value, "f64");
    return value.get<double>();
}

bool read_bool(const nlohmann::json& value) {
    if (!value.is_boolean()) invalid_type(value, "a boolean");
    return value.get<bool>();
}

// One non-string element fails the whole list, and the error names the list's key rather than the
// element.
std::vector<std::string> read_texts(const nlohmann::json& value) {
    if (!value.is_array()) invalid_type(value, "a sequence");
    std::vector<std::string> texts;
    texts.reserve(value.size());
    for (const auto& element : value) texts.push_back(read_string(element));
    return texts;
}

using object_table::Need;
using Field = object_table::Member<DanmakuConfig>;

// The nine fields, in declared order: the array form lists their values in it.
// Their ranges are request rules (check_request), as a request made in code
// has them too.
constexpr Field request_fields[] = {
    {"output_path", [](const auto& v, DanmakuConfig& c) { c.output_path = read_string(v); }, Need::Required},
    {"total_danmaku", [](const auto& v, DanmakuConfig& c) { c.total_danmaku = read_count(v); }, Need::Drawn},
    {"colorful_ratio", [](const auto& v, DanmakuConfig& c) { c.colorful_ratio = read_number(v); }, Need::Drawn},
    {"outside_stroke_enabled", [](const auto& v, DanmakuConfig& c) { c.outside_stroke_enabled = read_bool(v); },
     Need::Required},
    {"duration_seconds", [](const auto& v, DanmakuConfig& c) { c.duration_seconds = read_number(v); },
     Need::RequiredUnlessImport},
    {"frame_rate", [](const auto& v, DanmakuConfig& c) { c.frame_rate = read_number(v); }, Need::Required},
    {"level1_texts", [](const auto& v, DanmakuConfig& c) { c.level1_texts = read_texts(v); }, Need::Drawn},
    {"level2_texts", [](const auto& v, DanmakuConfig& c) { c.level2_texts = read_texts(v); }, Need::Drawn},
    {"level3_texts", [](const auto& v, DanmakuConfig& c) { c.level3_texts = read_texts(v); }, Need::Drawn},
};
// The array form must have exactly this many elements (nine).
constexpr std::size_t field_count = std::size(request_fields);

// Kinds of the fields present first, then the first missing one. With an
// import the comments come from the file: the fields that draw them are not
// read, and the duration may be left out.
DanmakuConfig decode_object(const nlohmann::json& object) {
    DanmakuConfig config;
    // Only the key's presence counts here, so even "import": null switches to import mode;
    // read_import judges the value later.
    const bool importing = object.contains("import");
    for (const Field& field : request_fields) {
        // Fields the import mode does not use are skipped before their kind is ever looked at.
        if (!field.used(importing)) continue;
        const auto at = object.find(field.key);
        // Absent fields are left to first_missing after the loop, so a wrong kind in a present
        // field is reported before a missing one.
        if (at == object.end()) continue;
        try {
            field.read(*at, config);
        } catch (DecodeError& e) {
            // Adds the key to the reader's error and rethrows that same object, so decode_fields
            // can report which field failed.
            e.field = field.key;
            throw;
        }
    }
    if (const Field* missing = object_table::first_missing<DanmakuConfig>(object, request_fields, importing)) {
        throw DecodeError{"missing field `" + std::string(missing->key) + "`", std::string(missing->key)};
    }
    // Only an import without a duration is open-ended, which is the one case where check_limits
    // skips the duration limit.
    config.open_ended = importing && !object.contains("duration_seconds");
    return config;
}

// The array form is the object form with its members in declared order: turned
// into that object, it passes every check the object form does.
nlohmann::json object_of_array(const nlohmann::json& array) {
    // For example, an eight-element array gives "invalid length 8, expected struct DanmakuConfig
    // with 9 elements".
    if (array.size() != field_count) {
        throw DecodeError{"invalid length " + std::to_string(array.size()) + ", expected " +
                          std::string(config_struct) + " with " + std::to_string(field_count) + " elements"};
    }
    nlohmann::json object = nlohmann::json::object();
    // Position i takes the key of request_fields[i], so the array's order must match the table's.
    for (std::size_t i = 0; i < field_count; ++i) object[std::string(request_fields[i].key)] = array[i];
    return object;
}

// The array form yields only the nine fields, because decode_request reads the options for objects
// alone.
Result<DanmakuConfig> decode_fields(const nlohmann::json& value) {
    try {
        if (value.is_object()) return decode_object(value);
        if (value.is_array()) return decode_object(object_of_array(value));
        invalid_type(value, config_struct);
    } catch (DecodeError& e) {
        return Error::malformed(std::move(e.message), std::move(e.field), e.fault);
    }
}

using Fault = Error::Fault;

// The refusal carries the limit's key, the range text that limit gives for this value, and the
// formatted value attached a second time for callers.
Status check_limit(const FieldLimit& limit, double value) {
    if (limit.admits(value)) return Status::success();
    return Error::refused(std::string(limit.key) + " must be a finite number " + limit.range_for(value) + ", got " +
                              text_form::format_float(value),
                          std::string(limit.key), Fault::OutOfRange)
        .with_value(text_form::format_float(value));
}

// A typed comment past the length cap: each is copied into every title made of it.
Status check_lengths(const DanmakuConfig& config) {
    // Levels are numbered from 1 in messages and field names, so index 0 reports as level1_texts.
    const std::vector<std::string>* lists[] = {&config.level1_texts, &config.level2_texts, &config.level3_texts};
    for (std::size_t level = 0; level < 3; ++level) {
        const std::vector<std::string>& texts = *lists[level];
        for (std::size_t i = 0; i < texts.size(); ++i) {
            // A text never has more code points than bytes, so one within the cap in bytes needs
            // no count; only longer byte strings are decoded.
            if (texts[i].size() <= ribbonfall::text::max_comment_characters) continue;
            const std::size_t characters = ribbonfall::text::code_point_count(texts[i]);
            if (characters <= ribbonfall::text::max_comment_characters) continue;
            // The first over-long text ends the check, naming its level and index, for example
            // "level2_texts[4] has 130 characters".
            return Error::refused("level" + std::to_string(level + 1) + "_texts[" + std::to_string(i) + "] has " +
                                      std::to_string(characters) + " characters; a comment has at most " +
                                      std::to_string(ribbonfall::text::max_comment_characters),
                                  "level" + std::to_string(level + 1) + "_texts", Fault::OutOfRange)
                .because("text_too_long")
                .with_value(std::to_string(characters));
        }
    }
    return Status::success();
}

// The request's numbers against their limits: the duration (unless the
// timeline ends with its last title), the frame rate and, for drawn comments,
// how many the request makes.
Status check_limits(const DanmakuConfig& config) {
    // A span that is not a positive finite number of seconds cannot hold a schedule.
    if (!config.open_ended) {
        // Skipped only for open-ended imports; every other request must have a duration within its
        // limit.
        if (Status within = check_limit(field_limit("duration_seconds"), config.duration_seconds); !within)
            return within;
    }
    // Frame counts are rate times seconds: a rate of 0 or below gives empty or
    // backward clips, and a huge one frame numbers no editor accepts.
    if (Status within = check_limit(field_limit("frame_rate"), config.frame_rate); !within) return within;
    // Imported comments come from the file, so the drawn count limit does not apply.
    if (config.import) return Status::success();
    const FieldLimit& count = field_limit("total_danmaku");
    // The count checked is the planned one, which may differ from total_danmaku.
    if (const std::uint64_t n = planned_count(config); static_cast<double>(n) > *count.max) {
        // The field is named only when the requested total itself is over the limit; otherwise the
        // error carries an empty field.
        const bool asked = static_cast<double>(config.total_danmaku) > *count.max;
        return Error::refused("Too many comments: the request makes " + std::to_string(n) + ", at most " +
                                  text_form::format_int(static_cast<std::int64_t>(*count.max)) + " are supported",
                              asked ? std::string(count.key) : std::string(), Fault::OutOfRange)
            .because("too_many_comments")
            .with_value(std::to_string(n));
    }
    return Status::success();
}

}  // namespace

// Detects an embedded NUL, which the length-counted string_view can hold.
bool holds_nul(std::string_view name) { return name.find('\0') != std::string_view::npos; }

// Checks run in a fixed order (texts, import names, limits, colour ratio, lengths), and the first
// failure is returned.
Status check_request(const DanmakuConfig& config) {
    const bool drawn = !config.import;  // the level texts are used
    // A drawn request needs at least one text in any of the three levels.
    if (drawn && config.level1_texts.empty() && config.level2_texts.empty() && config.level3_texts.empty()) {
        return Error::refused("At least one level text is required").because("no_texts");
    }
    if (config.import) {
        if (config.import->path.empty()) return Error::refused("import.path is required").because("no_import_path");
        // Both the path and block_file are tested, although only the path must be non-empty.
        for (const std::string* name : {&config.import->path, &config.import->block_file}) {
            if (holds_nul(*name)) return Error::refused("Import file name contains a NUL character");
        }
    }
    if (Status within = check_limits(config); !within) return within;
    if (!drawn) return Status::success();
    // Only finiteness is enforced here; no range is checked for the ratio.
    if (!std::isfinite(config.colorful_ratio)) return Error::refused("colorful_ratio must be a finite number");
    return check_lengths(config);
}

// Names a value's kind for error messages: containers are named only by kind, and scalars are
// quoted with their JSON text.
std::string describe_json(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return "boolean `" + value.dump() + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case nlohmann::json::value_t::number_float: {
        double d = value.get<double>();
        if (std::isfinite(d)) return "floating point `" + value.dump() + "`";
        // nlohmann::json dumps non-finite floats as null, so infinity is spelled out here.
        return std::string("floating point `") + (d > 0 ? "inf" : "-inf") + "`";
    }
    case nlohmann::json::value_t::string:
        // The replace handler keeps invalid UTF-8 in a string from making dump throw.
        return "string " + value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    default: return "value";
    }
}

// Reads the nine fields only: no options and no check_request.
Result<DanmakuConfig> decode_config(const nlohmann::json& value) { return decode_fields(value); }

namespace {

using Option = object_table::Member<DanmakuConfig>;

void read_layout(const nlohmann::json& value, DanmakuConfig& config) {
    // The current layout is passed as the base, so a request with an import decodes its layout
    // option over imported_layout.
    auto options = decode_layout(value, config.layout);
    if (!options) throw std::move(options.error());
    config.layout = std::move(options).value();
}

void read_seed(const nlohmann::json& value, DanmakuConfig& config) {
    // Within the integers a page's number holds exactly.
    const FieldLimit& limit = field_limit("seed");
    // Floats such as 3.0 are refused with Fault::Other; integers outside the limit are refused
    // with OutOfRange.
    const bool whole = value.is_number_integer();
    const bool within =
        whole && (value.is_number_unsigned() ? limit.admits(static_cast<double>(value.get<std::uint64_t>()))
                                             : limit.admits(static_cast<double>(value.get<std::int64_t>())));
    if (!within) {
        throw Error::refused("seed must be a whole number " + limit.range() + ", got " + describe_json(value), "seed",
                             whole ? Fault::OutOfRange : Fault::Other);
    }
    config.seed = value.get<std::uint64_t>();
}

void read_output_format(const nlohmann::json& value, DanmakuConfig& config) {
    // Any non-string, or an unknown name, is refused with a message listing every timeline
    // target's name.
    const auto named = value.is_string() ? output_format_named(value.get<std::string>()) : std::nullopt;
    if (!named) {
        std::string names;
        for (const TimelineTarget& target : timeline_targets()) {
            names += (names.empty() ? "" : ", ") + std::string(target.name);
        }
        throw Error::refused("output_format must be one of " + names + ", got " + describe_json(value));
    }
    config.output_format = named;
}

void read_import(const nlohmann::json& value, DanmakuConfig& config) {
    // Import errors are thrown as Error, which decode_request catches and returns.
    auto source = decode_import(value);
    if (!source) throw std::move(source.error());
    config.import = std::move(source).value();
}

// The object form's options beside the nine fields. Other keys are ignored at
// this level: a saved request may carry notes of its own.
constexpr Option request_options[] = {
    {"layout", read_layout},
    {"seed", read_seed},
    {"output_format", read_output_format},
    {"import", read_import},
};

}  // namespace

Result<DanmakuConfig> decode_request(const nlohmann::json& value) {
    auto fields = decode_fields(value);
    if (!fields) return fields;
    DanmakuConfig config = std::move(fields).value();
    if (value.is_object()) {
        // The imported layout is set before the options are read, so an explicit layout option is
        // applied on top of it.
        if (value.contains("import")) config.layout = imported_layout();
        try {
            object_table::read_members<DanmakuConfig>(value, request_options, config);
        } catch (Error& error) {
            // An Error thrown by any option reader becomes the returned Result; it stops the
            // remaining options and check_request.
            return std::move(error);
        }
    }
    // Runs on both forms, after fields and options are in place, because the checks depend on the
    // import and open_ended.
    if (Status checked = check_request(config); !checked) return std::move(checked.error());
    return config;
}

}  // namespace ribbonfall::danmaku
