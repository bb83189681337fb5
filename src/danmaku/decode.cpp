#include "danmaku/decode.hpp"

#include <array>
#include <cmath>
#include <string_view>

namespace danmaku {

namespace {

struct DecodeError {
    std::string message;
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
        throw DecodeError{"invalid value: " + describe_json(value) + ", expected u64"};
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

void read_field(std::size_t index, const nlohmann::json& value, DanmakuConfig& config) {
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
        throw DecodeError{"missing field `" + std::string(field_names[i]) + "`"};
    }
    config.open_ended = importing && !object.contains(field_names[duration_index]);
    return config;
}

DanmakuConfig decode_array(const nlohmann::json& array) {
    if (array.size() != field_count) {
        throw DecodeError{"invalid length " + std::to_string(array.size()) + ", expected " +
                          std::string(config_struct) + " with " + std::to_string(field_count) + " elements"};
    }
    DanmakuConfig config;
    for (std::size_t i = 0; i < field_count; ++i) read_field(i, array[i], config);
    return config;
}

}  // namespace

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
    try {
        if (value.is_object()) return decode_object(value);
        if (value.is_array()) return decode_array(value);
        invalid_type(value, config_struct);
    } catch (const DecodeError& e) {
        return e.message;
    }
}

Result<DanmakuConfig, RequestError> decode_request(const nlohmann::json& value) {
    auto fields = decode_config(value);
    if (!fields) return RequestError{RequestError::Part::Fields, std::move(fields.error())};
    DanmakuConfig config = std::move(fields).value();
    if (!value.is_object()) return config;
    const auto import = value.find("import");
    const auto layout = value.find("layout");
    // Imported comments are placed in lanes unless the request asks otherwise.
    LayoutOptions layout_defaults;
    if (import != value.end()) layout_defaults.mode = LayoutMode::Lanes;
    config.layout = layout_defaults;
    if (layout != value.end()) {
        auto options = decode_layout(*layout, layout_defaults);
        if (!options) return RequestError{RequestError::Part::Options, std::move(options.error())};
        config.layout = std::move(options).value();
    }
    if (const auto seed = value.find("seed"); seed != value.end()) {
        // Within the integers a page's number holds exactly.
        if (!seed->is_number_integer() ||
            (seed->is_number_unsigned() ? seed->get<std::uint64_t>() > max_seed : seed->get<std::int64_t>() < 0)) {
            return RequestError{
                RequestError::Part::Options,
                "seed must be a whole number from 0 to " + std::to_string(max_seed) + ", got " + describe_json(*seed)};
        }
        config.seed = seed->get<std::uint64_t>();
    }
    if (import != value.end()) {
        auto source = decode_import(*import);
        if (!source) return RequestError{RequestError::Part::Options, std::move(source.error())};
        config.import = std::move(source).value();
    }
    return config;
}

}  // namespace danmaku
