// The request's "import" object: which comment file to read and the filters
// between reading and layout.
#include <cmath>

#include "danmaku/decode.hpp"
#include "danmaku/limits.hpp"
#include "danmaku/text_form.hpp"
#include "import/filters.hpp"
#include "object_table.hpp"

namespace ribbonfall::danmaku {

namespace {

using Fault = Error::Fault;

// More files than any video's parts; a longer list is a mistake.
constexpr std::size_t max_import_files = 1000;

// A number out of range, or a pair out of order, is given as `got` too.
[[noreturn]] void refuse(std::string_view name, const std::string& what, const std::string& got,
                         Fault fault = Fault::Other) {
    // The message joins the option's full key, the rule and what arrived, such as "import.offset
    // must be a finite number of seconds, got string \"5\""; the second argument names the field
    // at fault.
    Error error = Error::refused("import." + std::string(name) + " must be " + what + ", got " + got,
                                 "import." + std::string(name), fault);
    // Only range and order refusals carry the offending value separately; a value of the wrong
    // kind keeps only the message.
    if (fault != Fault::Other) error.with_value(got);
    throw error;
}

// A number is shown as the user wrote it would read back; anything else by its kind.
std::string shown(const nlohmann::json& value) {
    // Floats go through format_float so that a refusal shows them in the engine's own text form;
    // integers are dumped as they are, and other kinds are named by describe_json.
    if (value.is_number_float()) return text_form::format_float(value.get<double>());
    if (value.is_number()) return value.dump();
    return describe_json(value);
}

std::string text(const nlohmann::json& value, std::string_view name) {
    if (!value.is_string()) refuse(name, "a text", describe_json(value));
    std::string s = value.get<std::string>();
    // A string that is empty gets its own wording, after the kind check has passed.
    if (s.empty()) refuse(name, "a file name", "an empty text");
    if (holds_nul(s)) refuse(name, "a file name without NUL characters", describe_json(value));
    return s;
}

// A number within the field's limits.
double seconds(const nlohmann::json& value, std::string_view name) {
    // The limits are found by the full key, such as "import.merge_seconds"; when the limit has no
    // range text, the rule reads just "a finite number of seconds".
    const FieldLimit& limit = field_limit("import." + std::string(name));
    const auto what = [](const std::string& range) {
        return "a finite number of " + (range.empty() ? std::string("seconds") : range);
    };
    if (!value.is_number()) refuse(name, what(limit.range()), describe_json(value));
    const double d = value.get<double>();
    // range_for(d) words the bound that `d` crossed, so the refusal names the side that was
    // broken.
    if (!limit.admits(d)) refuse(name, what(limit.range_for(d)), shown(value), Fault::OutOfRange);
    return d;
}

std::pair<double, double> range(const nlohmann::json& value) {
    // Both ends are checked against the same "import.range" limits through seconds.
    if (!value.is_array() || value.size() != 2)
        refuse("range", "a list of two numbers [in, out]", describe_json(value));
    const double in = seconds(value[0], "range");
    const double out = seconds(value[1], "range");
    // The negated comparison also refuses equal ends: [5, 5] gives got "[5, 5]" with Fault::Order.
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
    // Entries keep their order, and duplicates are kept; any entry that is not a string stops the
    // whole list.
    for (const auto& entry : value) {
        if (!entry.is_string()) refuse("block", "a list of texts", "an entry " + describe_json(entry));
        std::string word = entry.get<std::string>();
        if (auto usable = ribbonfall::import::check_block_entry(word); !usable) {
            // check_block_entry's own message is passed on under the import.block key, without a
            // value or fault.
            throw Error::refused("import.block: " + usable.error().display(), "import.block");
        }
        entries.push_back(std::move(word));
    }
    return entries;
}

// A whole number within the field's limits, `lead` put before its range in
// the refusal ("a whole number of 1 or more"). A field without an upper
// limit takes any count from the lower one on as it is.
std::uint64_t whole_in(const nlohmann::json& value, std::string_view name, std::string_view lead) {
    const FieldLimit& limit = field_limit("import." + std::string(name));
    const std::string what = std::string(lead) + limit.range();
    // Only integer JSON is taken, so 3.0 is refused even though it is whole.
    if (!value.is_number_integer() && !value.is_number_unsigned()) {
        refuse(name, what, value.is_number() ? shown(value) : describe_json(value));
    }
    // A negative integer is refused here; otherwise get<uint64_t> of -1 would wrap to a huge
    // count, which a field with no upper limit would admit.
    const bool negative = !value.is_number_unsigned() && value.get<std::int64_t>() < 0;
    if (negative || !limit.admits(static_cast<double>(value.get<std::uint64_t>()))) {
        refuse(name, what, shown(value), Fault::OutOfRange);
    }
    return value.get<std::uint64_t>();
}

// Several files read as one; a "path" given beside them is the first.
void read_files(const nlohmann::json& value, ImportSource& source) {
    // An empty list is refused like a non-list, since there would be no file to read.
    if (!value.is_array() || value.empty()) refuse("files", "a list of file names", describe_json(value));
    if (value.size() > max_import_files) {
        refuse("files", "at most " + std::to_string(max_import_files) + " file names", std::to_string(value.size()));
    }
    // A "path" read before this is put in front, so path "a" with files ["b", "c"] gives files [a,
    // b, c].
    if (!source.path.empty()) source.files.push_back(source.path);
    for (const auto& file : value) source.files.push_back(text(file, "files"));
    // path always names the first file afterwards; messages that name source.path then name a real
    // file.
    source.path = source.files.front();
}

void read_format(const nlohmann::json& value, ImportSource& source) {
    // format_from_name also takes "csv" and "tsv" for tables.
    std::optional<ribbonfall::import::Format> format;
    // A value that is not a string leaves `format` empty and falls through to the refusal.
    if (value.is_string()) format = ribbonfall::import::format_from_name(value.get<std::string>());
    if (!format) {
        std::string names;
        // The refusal lists every known format's name, quoted and separated by commas.
        for (const auto& row : ribbonfall::import::comment_formats()) {
            names += (names.empty() ? "\"" : ", \"") + std::string(row.name) + "\"";
        }
        refuse("format", "one of " + names, describe_json(value));
    }
    source.format = format;
}

using Option = object_table::Member<ImportSource>;

// Each key is paired with its reader; the same table drives both the unknown-key check and the
// reading.
constexpr Option import_options[] = {
    {"path", [](const auto& v, ImportSource& s) { s.path = text(v, "path"); }},
    {"files", read_files},
    {"format", read_format},
    {"offset", [](const auto& v, ImportSource& s) { s.filters.offset = seconds(v, "offset"); }},
    {"range", [](const auto& v, ImportSource& s) { s.filters.range = range(v); }},
    {"block", [](const auto& v, ImportSource& s) { s.filters.block = block_list(v); }},
    {"block_file", [](const auto& v, ImportSource& s) { s.block_file = text(v, "block_file"); }},
    {"merge_seconds", [](const auto& v, ImportSource& s) { s.filters.merge_seconds = seconds(v, "merge_seconds"); }},
    {"merge_count_suffix",
     [](const auto& v, ImportSource& s) {
         if (!v.is_boolean()) refuse("merge_count_suffix", "true or false", describe_json(v));
         s.filters.merge_count_suffix = v.template get<bool>();
     }},
    {"max_per_second",
     [](const auto& v, ImportSource& s) {
         // max_per_second's limit has no upper bound, so any count from its lower bound up is kept
         // as given.
         s.filters.max_per_second = whole_in(v, "max_per_second", "a whole number of ");
     }},
    {"min_weight",
     [](const auto& v, ImportSource& s) {
         // Within its limits, 0 to 10.
         s.filters.min_weight = static_cast<std::uint32_t>(whole_in(v, "min_weight", "a whole number "));
     }},
};

ImportSource read(const nlohmann::json& object) {
    if (!object.is_object()) throw Error::refused("import must be an object, got " + describe_json(object));
    // Unknown keys are refused before the required-key check, so a misspelt "path" is reported as
    // unknown rather than missing.
    object_table::refuse_unknown_keys<ImportSource>(object, "import", import_options);
    if (!object.contains("path") && !object.contains("files")) {
        throw Error::refused("import.path is required: the comment file to read (or import.files: several)",
                             "import.path");
    }
    ImportSource source;
    object_table::read_members<ImportSource>(object, import_options, source);
    return source;
}

}  // namespace

// Refusals are thrown as Error from the readers and turned into a failed Result here; other
// exception types are not caught.
Result<ImportSource> decode_import(const nlohmann::json& value) {
    try {
        return read(value);
    } catch (const Error& e) {
        return e;
    }
}

}  // namespace ribbonfall::danmaku
