#include "danmaku/decode.hpp"

#include <array>
#include <cmath>
#include <string_view>

#include "danmaku/schedule.hpp"
#include "danmaku/text_form.hpp"

namespace danmaku {

namespace {

struct DecodeError {
    std::string message;
    std::string field = {};  // set once the field is known
    FieldError::Fault fault = FieldError::Fault::Other;
};

constexpr std::string_view config_struct = "struct DanmakuConfig";
constexpr std::size_t field_count = 9;
constexpr std::array<std::string_view, field_count> field_names = {
    "output_path", "total_danmaku", "colorful_ratio", "outside_stroke_enabled", "duration_seconds",
    "frame_rate",  "level1_texts",  "level2_texts",   "level3_texts",
};

[[noreturn]] void invalid_type(const nlohmann::json& value, std::string_view expected) {
    throw DecodeError{"invalid type: " + describe_json(value) + ", expected " + std::string(expected)};
}

std::string read_string(const nlohmann::json& value) {
    if (!value.is_string()) invalid_type(value, "a string");
    return value.get<std::string>();
}

std::uint64_t read_count(const nlohmann::json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer()) {
        auto i = value.get<std::int64_t>();
        if (i >= 0) return static_cast<std::uint64_t>(i);
        throw DecodeError{
            "invalid value: " + describe_json(value) + ", expected u64", {}, FieldError::Fault::OutOfRange};
    }
    invalid_type(value, "u64");
}

double read_number(const nlohmann::json& value) {
    if (!value.is_number()) invalid_type(value, "f64");
    return value.get<double>();
}

bool read_bool(const nlohmann::json& value) {
    if (!value.is_boolean()) invalid_type(value, "a boolean");
    return value.get<bool>();
}

std::vector<std::string> read_texts(const nlohmann::json& value) {
    if (!value.is_array()) invalid_type(value, "a sequence");
    std::vector<std::string> texts;
    texts.reserve(value.size());
    for (const auto& element : value) texts.push_back(read_string(element));
    return texts;
}

void read_value(std::size_t index, const nlohmann::json& value, DanmakuConfig& config) {
    switch (index) {
    case 0: config.output_path = read_string(value); break;
    case 1: config.total_danmaku = read_count(value); break;
    case 2: config.colorful_ratio = read_number(value); break;
    case 3: config.outside_stroke_enabled = read_bool(value); break;
    case 4: config.duration_seconds = read_number(value); break;
    case 5: config.frame_rate = read_number(value); break;
    case 6: config.level1_texts = read_texts(value); break;
    case 7: config.level2_texts = read_texts(value); break;
    case 8: config.level3_texts = read_texts(value); break;
    }
}

void read_field(std::size_t index, const nlohmann::json& value, DanmakuConfig& config) {
    try {
        read_value(index, value, config);
    } catch (DecodeError& e) {
        e.field = field_names[index];
        throw;
    }
}

// With an import the comments come from the file: the fields that draw them
// are not read, and the duration may be left out.
bool unused_with_import(std::size_t index) { return index == 1 || index == 2 || index >= 6; }
constexpr std::size_t duration_index = 4;

DanmakuConfig decode_object(const nlohmann::json& object) {
    DanmakuConfig config;
    const bool importing = object.contains("import");
    // Kinds of the fields present first, then the first missing one.
    for (std::size_t i = 0; i < field_count; ++i) {
        if (importing && unused_with_import(i)) continue;
        auto at = object.find(field_names[i]);
        if (at != object.end()) read_field(i, *at, config);
    }
    for (std::size_t i = 0; i < field_count; ++i) {
        if (object.contains(field_names[i])) continue;
        if (importing && (unused_with_import(i) || i == duration_index)) continue;
        throw DecodeError{"missing field `" + std::string(field_names[i]) + "`", std::string(field_names[i])};
    }
    config.open_ended = importing && !object.contains(field_names[duration_index]);
    return config;
}

// The array form is the object form with its members in declared order: turned
// into that object, it passes every check the object form does.
nlohmann::json object_of_array(const nlohmann::json& array) {
    if (array.size() != field_count) {
        throw DecodeError{"invalid length " + std::to_string(array.size()) + ", expected " +
                          std::string(config_struct) + " with " + std::to_string(field_count) + " elements"};
    }
    nlohmann::json object = nlohmann::json::object();
    for (std::size_t i = 0; i < field_count; ++i) object[std::string(field_names[i])] = array[i];
    return object;
}

Result<DanmakuConfig, DecodeError> decode_fields(const nlohmann::json& value) {
    try {
        if (value.is_object()) return decode_object(value);
        if (value.is_array()) return decode_object(object_of_array(value));
        invalid_type(value, config_struct);
    } catch (const DecodeError& e) {
        return e;
    }
}

using Fault = FieldError::Fault;

std::optional<FieldError> beyond(const FieldLimit& limit, double value) {
    if (limit.admits(value)) return std::nullopt;
    return FieldError{std::string(limit.key) + " must be a finite number " + limit.range_for(value) + ", got " +
                          text_form::format_float(value),
                      std::string(limit.key), Fault::OutOfRange};
}

}  // namespace

std::optional<FieldError> check_limits(const DanmakuConfig& config) {
    // A span that is not a positive finite number of seconds cannot hold a schedule.
    if (!config.open_ended) {
        if (auto refused = beyond(field_limit("duration_seconds"), config.duration_seconds)) return refused;
    }
    // Frame counts are rate times seconds: a rate of 0 or below gives empty or
    // backward clips, and a huge one frame numbers no editor accepts.
    if (auto refused = beyond(field_limit("frame_rate"), config.frame_rate)) return refused;
    if (config.import) return std::nullopt;
    const FieldLimit& count = field_limit("total_danmaku");
    if (const std::uint64_t n = planned_count(config); static_cast<double>(n) > *count.max) {
        const bool asked = static_cast<double>(config.total_danmaku) > *count.max;
        return FieldError{"Too many comments: the request makes " + std::to_string(n) + ", at most " +
                              text_form::format_int(static_cast<std::int64_t>(*count.max)) + " are supported",
                          asked ? std::string(count.key) : std::string(), Fault::OutOfRange};
    }
    return std::nullopt;
}

std::string describe_json(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return "boolean `" + value.dump() + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case nlohmann::json::value_t::number_float: {
        double d = value.get<double>();
        if (std::isfinite(d)) return "floating point `" + value.dump() + "`";
        return std::string("floating point `") + (d > 0 ? "inf" : "-inf") + "`";
    }
    case nlohmann::json::value_t::string:
        return "string " + value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    default: return "value";
    }
}

Result<DanmakuConfig, std::string> decode_config(const nlohmann::json& value) {
    auto fields = decode_fields(value);
    if (!fields) return std::move(fields.error().message);
    return std::move(fields).value();
}

namespace {

RequestError refusal(FieldError error) {
    return RequestError{RequestError::Part::Options, std::move(error.message), std::move(error.field), error.fault};
}

// "layout", "seed" and "import" of the object form.
std::optional<RequestError> decode_options(const nlohmann::json& value, DanmakuConfig& config) {
    const auto import = value.find("import");
    const auto layout = value.find("layout");
    // Imported comments are placed in lanes on as few tracks as are on screen
    // at once, unless the request asks otherwise: a recording of thousands of
    // comments on one track each is more than an editor opens.
    LayoutOptions layout_defaults;
    if (import != value.end()) {
        layout_defaults.mode = LayoutMode::Lanes;
        layout_defaults.tracks = TrackPacking::Packed;
    }
    config.layout = layout_defaults;
    if (layout != value.end()) {
        auto options = decode_layout(*layout, layout_defaults);
        if (!options) return refusal(std::move(options.error()));
        config.layout = std::move(options).value();
    }
    if (const auto seed = value.find("seed"); seed != value.end()) {
        // Within the integers a page's number holds exactly.
        const FieldLimit& limit = field_limit("seed");
        const bool whole = seed->is_number_integer();
        const bool within =
            whole && (seed->is_number_unsigned() ? limit.admits(static_cast<double>(seed->get<std::uint64_t>()))
                                                 : limit.admits(static_cast<double>(seed->get<std::int64_t>())));
        if (!within) {
            return RequestError{RequestError::Part::Options,
                                "seed must be a whole number " + limit.range() + ", got " + describe_json(*seed),
                                "seed", whole ? Fault::OutOfRange : Fault::Other};
        }
        config.seed = seed->get<std::uint64_t>();
    }
    if (const auto format = value.find("output_format"); format != value.end()) {
        const auto named = format->is_string() ? output_format_named(format->get<std::string>()) : std::nullopt;
        if (!named) {
            return RequestError{RequestError::Part::Options,
                                "output_format must be one of otio, fcpxml, mlt, ass, got " + describe_json(*format)};
        }
        config.output_format = named;
    }
    if (import != value.end()) {
        auto source = decode_import(*import);
        if (!source) return refusal(std::move(source.error()));
        config.import = std::move(source).value();
    }
    return std::nullopt;
}

}  // namespace

Result<DanmakuConfig, RequestError> decode_request(const nlohmann::json& value) {
    using Part = RequestError::Part;
    auto fields = decode_fields(value);
    if (!fields) {
        DecodeError& error = fields.error();
        return RequestError{Part::Fields, std::move(error.message), std::move(error.field), error.fault};
    }
    DanmakuConfig config = std::move(fields).value();
    if (value.is_object()) {
        if (auto refused = decode_options(value, config)) return std::move(*refused);
    }
    if (auto refused = check_limits(config)) return refusal(std::move(*refused));
    return config;
}

}  // namespace danmaku
