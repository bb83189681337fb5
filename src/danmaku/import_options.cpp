// The request's "import" object: which comment file to read and the filters
// between reading and layout.
#include <cmath>
#include <set>

#include "danmaku/decode.hpp"
#include "danmaku/limits.hpp"
#include "danmaku/text_form.hpp"
#include "import/filters.hpp"

namespace danmaku {

namespace {

using Fault = FieldError::Fault;

// More files than any video's parts; a longer list is a mistake.
constexpr std::size_t max_import_files = 1000;

[[noreturn]] void refuse(std::string_view name, const std::string& what, const std::string& got,
                         Fault fault = Fault::Other) {
    throw FieldError{"import." + std::string(name) + " must be " + what + ", got " + got, "import." + std::string(name),
                     fault};
}

// A number is shown as the user wrote it would read back; anything else by its kind.
std::string shown(const nlohmann::json& value) {
    if (value.is_number_float()) return text_form::format_float(value.get<double>());
    if (value.is_number()) return value.dump();
    return describe_json(value);
}

std::string text(const nlohmann::json& value, std::string_view name) {
    if (!value.is_string()) refuse(name, "a text", describe_json(value));
    std::string s = value.get<std::string>();
    if (s.empty()) refuse(name, "a file name", "an empty text");
    // The system would read the name only up to the NUL and open another file.
    if (s.find('\0') != std::string::npos) refuse(name, "a file name without NUL characters", describe_json(value));
    return s;
}

// A number within the field's limits.
double seconds(const nlohmann::json& value, std::string_view name) {
    const FieldLimit& limit = field_limit("import." + std::string(name));
    const auto what = [](const std::string& range) {
        return "a finite number of " + (range.empty() ? std::string("seconds") : range);
    };
    if (!value.is_number()) refuse(name, what(limit.range()), describe_json(value));
    const double d = value.get<double>();
    if (!limit.admits(d)) refuse(name, what(limit.range_for(d)), shown(value), Fault::OutOfRange);
    return d;
}

std::pair<double, double> range(const nlohmann::json& value) {
    if (!value.is_array() || value.size() != 2)
        refuse("range", "a list of two numbers [in, out]", describe_json(value));
    const double in = seconds(value[0], "range");
    const double out = seconds(value[1], "range");
    if (!(out > in)) {
        std::string got = "[";
        got.append(shown(value[0])).append(", ").append(shown(value[1])).append("]");
        refuse("range", "[in, out] with out after in", got, Fault::Order);
    }
    return {in, out};
}

std::vector<std::string> block_list(const nlohmann::json& value) {
    if (!value.is_array()) refuse("block", "a list of words and /patterns/", describe_json(value));
    std::vector<std::string> entries;
    entries.reserve(value.size());
    for (const auto& entry : value) {
        if (!entry.is_string()) refuse("block", "a list of texts", "an entry " + describe_json(entry));
        std::string word = entry.get<std::string>();
        if (auto usable = ribbonfall::import::check_block_entry(word); !usable) {
            throw FieldError{"import.block: " + usable.error(), "import.block"};
        }
        entries.push_back(std::move(word));
    }
    return entries;
}

std::uint64_t per_second(const nlohmann::json& value) {
    const FieldLimit& limit = field_limit("import.max_per_second");
    const std::string what = "a whole number of " + limit.range();
    if (!value.is_number_integer() && !value.is_number_unsigned()) {
        refuse("max_per_second", what, value.is_number() ? shown(value) : describe_json(value));
    }
    // The field has no upper limit: any count from the lower one on is taken as it is.
    const bool negative = !value.is_number_unsigned() && value.get<std::int64_t>() < 0;
    if (!negative && limit.admits(static_cast<double>(value.get<std::uint64_t>()))) return value.get<std::uint64_t>();
    refuse("max_per_second", what, shown(value), Fault::OutOfRange);
}

ImportSource read(const nlohmann::json& object) {
    if (!object.is_object()) throw FieldError{"import must be an object, got " + describe_json(object)};
    static const std::set<std::string, std::less<>> known = {
        "path",           "format", "offset",     "range", "block", "block_file", "merge_seconds", "merge_count_suffix",
        "max_per_second", "files",  "min_weight",
    };
    for (const auto& [key, value] : object.items()) {
        if (!known.contains(key)) {
            throw FieldError{"import has no option \"" + key +
                             "\" (known: path, files, format, offset, range, block, block_file, merge_seconds, "
                             "merge_count_suffix, max_per_second, min_weight)"};
        }
    }

    ImportSource source;
    const auto path = object.find("path");
    const auto files = object.find("files");
    if (path == object.end() && files == object.end()) {
        throw FieldError{"import.path is required: the comment file to read (or import.files: several)", "import.path"};
    }
    if (path != object.end()) source.path = text(*path, "path");
    if (files != object.end()) {
        if (!files->is_array() || files->empty()) refuse("files", "a list of file names", describe_json(*files));
        if (files->size() > max_import_files) {
            refuse("files", "at most " + std::to_string(max_import_files) + " file names",
                   std::to_string(files->size()));
        }
        if (path != object.end()) source.files.push_back(source.path);
        for (const auto& file : *files) source.files.push_back(text(file, "files"));
        source.path = source.files.front();
    }
    if (auto it = object.find("format"); it != object.end()) {
        // format_from_name also takes "csv" and "tsv" for tables.
        std::optional<ribbonfall::import::Format> format;
        if (it->is_string()) format = ribbonfall::import::format_from_name(it->get<std::string>());
        if (!format) {
            refuse("format",
                   "one of \"bilibili\", \"niconico\", \"table\", \"bilibili-protobuf\", \"bilibili-json\", "
                   "\"nicojson\", \"youtube\", \"twitch\", \"dandanplay\"",
                   describe_json(*it));
        }
        source.format = format;
    }
    ribbonfall::import::ImportFilters& filters = source.filters;
    if (auto it = object.find("offset"); it != object.end()) filters.offset = seconds(*it, "offset");
    if (auto it = object.find("range"); it != object.end()) filters.range = range(*it);
    if (auto it = object.find("block"); it != object.end()) filters.block = block_list(*it);
    if (auto it = object.find("block_file"); it != object.end()) source.block_file = text(*it, "block_file");
    if (auto it = object.find("merge_seconds"); it != object.end()) {
        filters.merge_seconds = seconds(*it, "merge_seconds");
    }
    if (auto it = object.find("merge_count_suffix"); it != object.end()) {
        if (!it->is_boolean()) refuse("merge_count_suffix", "true or false", describe_json(*it));
        filters.merge_count_suffix = it->get<bool>();
    }
    if (auto it = object.find("max_per_second"); it != object.end()) filters.max_per_second = per_second(*it);
    if (auto it = object.find("min_weight"); it != object.end()) {
        const FieldLimit& limit = field_limit("import.min_weight");
        const std::string what = "a whole number " + limit.range();
        if (!it->is_number_integer() && !it->is_number_unsigned()) {
            refuse("min_weight", what, it->is_number() ? shown(*it) : describe_json(*it));
        }
        const bool negative = !it->is_number_unsigned() && it->get<std::int64_t>() < 0;
        if (negative || !limit.admits(static_cast<double>(it->get<std::uint64_t>()))) {
            refuse("min_weight", what, shown(*it), Fault::OutOfRange);
        }
        filters.min_weight = static_cast<std::uint32_t>(it->get<std::uint64_t>());
    }
    return source;
}

}  // namespace

Result<ImportSource, FieldError> decode_import(const nlohmann::json& value) {
    try {
        return read(value);
    } catch (const FieldError& e) {
        return e;
    }
}

}  // namespace danmaku
