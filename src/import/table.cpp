#include "table.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "reading.hpp"

namespace ribbonfall::import::detail {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) { return is_digit(c) || (ascii_lower(c) >= 'a' && ascii_lower(c) <= 'f'); }
bool all_digits(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), is_digit); }

// Splits content into records of fields, counting lines as it goes.
class RecordReader {
public:
    RecordReader(std::string_view content, char delimiter, std::string_view name)
        : content_(content), delimiter_(delimiter), name_(name) {}

    enum class Step { Record, End, Error };

    Step next(std::vector<std::string>& fields, std::string& error) {
        if (pos_ >= content_.size()) return Step::End;
        record_line_ = line_;
        fields.assign(1, std::string());
        for (;;) {
            if (opens_quote()) {
                if (!read_quoted(fields.back(), error)) return Step::Error;
            } else {
                read_plain(fields.back());
            }
            if (pos_ >= content_.size()) return Step::Record;
            const char c = content_[pos_];
            if (c == delimiter_) {
                ++pos_;
                fields.emplace_back();
                continue;
            }
            end_line();
            return Step::Record;
        }
    }

    // The line on which the last record started.
    std::size_t record_line() const { return record_line_; }

private:
    bool is_blank(char c) const { return (c == ' ' || c == '\t') && c != delimiter_; }
    bool at_line_end() const { return content_[pos_] == '\n' || content_[pos_] == '\r'; }

    // Whether the field at pos_ is quoted (blanks before the quote allowed);
    // if so, moves past the opening quote.
    bool opens_quote() {
        std::size_t at = pos_;
        while (at < content_.size() && is_blank(content_[at])) ++at;
        if (at >= content_.size() || content_[at] != '"') return false;
        pos_ = at + 1;
        return true;
    }

    void read_plain(std::string& field) {
        const std::size_t start = pos_;
        while (pos_ < content_.size() && content_[pos_] != delimiter_ && !at_line_end()) ++pos_;
        field.assign(content_.substr(start, pos_ - start));
    }

    bool read_quoted(std::string& field, std::string& error) {
        const std::size_t opened_on = line_;
        for (;;) {
            if (pos_ >= content_.size()) {
                error = located(name_, opened_on, "a quoted field is never closed");
                return false;
            }
            const char c = content_[pos_];
            if (c == '"') {
                if (pos_ + 1 < content_.size() && content_[pos_ + 1] == '"') {
                    field += '"';
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                break;
            }
            if (at_line_end()) {
                end_line();
                field += '\n';
                continue;
            }
            field += c;
            ++pos_;
        }
        while (pos_ < content_.size() && is_blank(content_[pos_])) ++pos_;
        if (pos_ < content_.size() && content_[pos_] != delimiter_ && !at_line_end()) {
            error = located(name_, line_, "text after a closing quote (write a quote inside quotes as \"\")");
            return false;
        }
        return true;
    }

    // Moves past "\n", "\r\n" or "\r".
    void end_line() {
        if (content_[pos_] == '\r' && pos_ + 1 < content_.size() && content_[pos_ + 1] == '\n') ++pos_;
        ++pos_;
        ++line_;
    }

    std::string_view content_;
    char delimiter_;
    std::string_view name_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
    std::size_t record_line_ = 1;
};

bool is_blank_record(const std::vector<std::string>& fields) {
    return std::all_of(fields.begin(), fields.end(), [](const std::string& f) { return trim_ascii(f).empty(); });
}

// A tab anywhere on the first line that is not blank makes the table
// tab-separated.
char detect_delimiter(std::string_view content) {
    while (!content.empty()) {
        const std::size_t end = std::min(content.find_first_of("\r\n"), content.size());
        const std::string_view line = content.substr(0, end);
        if (!trim_ascii(line).empty()) return line.find('\t') != std::string_view::npos ? '\t' : ',';
        content.remove_prefix(std::min(end + 1, content.size()));
    }
    return ',';
}

// Seconds ("12.5"), mm:ss(.fff) ("1:05.5") or hh:mm:ss(.fff) ("1:02:03"),
// optionally negative.
std::optional<double> parse_clock(std::string_view text) {
    const bool negative = text.starts_with('-');
    if (negative) text.remove_prefix(1);
    std::array<std::string_view, 3> parts;
    std::size_t count = 0;
    for (;;) {
        if (count == parts.size()) return std::nullopt;
        const std::size_t colon = text.find(':');
        parts[count++] = text.substr(0, colon);
        if (colon == std::string_view::npos) break;
        text.remove_prefix(colon + 1);
    }
    // The seconds: any number alone, else two digits with an optional fraction.
    const std::string_view seconds_text = parts[count - 1];
    const std::size_t dot = seconds_text.find('.');
    const std::string_view whole = seconds_text.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : seconds_text.substr(dot + 1);
    if (dot != std::string_view::npos && !fraction.empty() && !all_digits(fraction)) return std::nullopt;
    if (count == 1 ? !(all_digits(whole) || (whole.empty() && !fraction.empty()))
                   : !(whole.size() == 2 && all_digits(whole))) {
        return std::nullopt;
    }
    const std::optional<double> seconds = parse_decimal(seconds_text);
    if (!seconds || (count > 1 && *seconds >= 60)) return std::nullopt;
    double total = *seconds;
    if (count >= 2) {
        const std::string_view minutes_text = parts[count - 2];
        if (!all_digits(minutes_text) || (count == 3 && minutes_text.size() != 2)) return std::nullopt;
        const std::optional<double> minutes = parse_decimal(minutes_text);
        if (!minutes || (count == 3 && *minutes >= 60)) return std::nullopt;
        total += *minutes * 60;
    }
    if (count == 3) {
        if (!all_digits(parts[0])) return std::nullopt;
        const std::optional<double> hours = parse_decimal(parts[0]);
        if (!hours) return std::nullopt;
        total += *hours * 3600;
    }
    if (!std::isfinite(total)) return std::nullopt;
    return negative ? -total : total;
}

std::optional<Placement> parse_mode(std::string_view text) {
    if (text.empty()) return Placement::Scroll;
    for (const Placement p : {Placement::Scroll, Placement::Top, Placement::Bottom, Placement::Reverse}) {
        if (equals_ignoring_ascii_case(text, placement_name(p))) return p;
    }
    return std::nullopt;
}

// "#rrggbb", "rrggbb" or a decimal RGB value as Bilibili writes it. Six
// characters that are all hexadecimal digits are read as rrggbb, so "123456"
// is #123456, not the decimal number.
std::optional<std::string> parse_colour(std::string_view text) {
    if (text.empty()) return std::string("#ffffff");
    std::string_view hex = text.starts_with('#') ? text.substr(1) : text;
    if (hex.size() == 6 && std::all_of(hex.begin(), hex.end(), is_hex_digit)) {
        std::string colour = "#";
        for (const char c : hex) colour += ascii_lower(c);
        return colour;
    }
    if (text.starts_with('#')) return std::nullopt;
    const std::optional<std::uint64_t> value = parse_unsigned(text);
    if (!value || *value > 0xFFFFFF || !all_digits(text)) return std::nullopt;
    return colour_hex(static_cast<std::uint32_t>(*value));
}

// A font size (25 standard) or small, medium, big, as a ratio.
std::optional<double> parse_size(std::string_view text) {
    if (text.empty()) return 1.0;
    if (equals_ignoring_ascii_case(text, "small")) return 0.64;
    if (equals_ignoring_ascii_case(text, "medium")) return 1.0;
    if (equals_ignoring_ascii_case(text, "big")) return 1.44;
    const std::optional<double> size = parse_decimal(text);
    if (!size || !(*size > 0) || *size > 1000) return std::nullopt;
    return *size / 25;
}

struct Columns {
    std::optional<std::size_t> time, text, colour, mode, size;
    std::size_t count = 0;
};

// Column positions from the header, or the reason it cannot serve.
Result<Columns> read_header(const std::vector<std::string>& names) {
    Columns columns;
    columns.count = names.size();
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string name(trim_ascii(names[i]));
        for (char& c : name) c = ascii_lower(c);
        std::optional<std::size_t>* slot = nullptr;
        if (name == "time") slot = &columns.time;
        if (name == "text") slot = &columns.text;
        if (name == "color" || name == "colour") slot = &columns.colour;
        if (name == "mode") slot = &columns.mode;
        if (name == "size") slot = &columns.size;
        if (!slot) continue;
        if (*slot) return Result<Columns>::failure("the header names the column \"" + name + "\" twice");
        *slot = i;
    }
    if (!columns.time || !columns.text) {
        return Result<Columns>::failure(
            "the first line must be a header naming the columns time and text "
            "(optionally colour, mode, size), separated by commas or tabs");
    }
    return Result<Columns>::success(columns);
}

}  // namespace

Result<ImportResult> read_table(std::string_view content, std::string_view name) {
    content = without_bom(content);
    RecordReader reader(content, detect_delimiter(content), name);
    std::vector<std::string> fields;
    std::string error;
    std::optional<Columns> columns;
    Collector out(Format::Table);
    for (;;) {
        const RecordReader::Step step = reader.next(fields, error);
        if (step == RecordReader::Step::Error) return Result<ImportResult>::failure(error);
        if (step == RecordReader::Step::End) break;
        if (is_blank_record(fields)) continue;
        const std::size_t line = reader.record_line();
        auto fail = [&](const std::string& reason) {
            return Result<ImportResult>::failure(located(name, line, reason));
        };
        if (!columns) {
            Result<Columns> header = read_header(fields);
            if (!header) return fail(header.error().display());
            columns = header.value();
            continue;
        }
        if (fields.size() > columns->count) {
            return fail(std::to_string(fields.size()) + " fields, but the header names " +
                        std::to_string(columns->count) + " (put a text that holds the separator in double quotes)");
        }
        auto cell = [&](const std::optional<std::size_t>& column) -> std::string_view {
            return column && *column < fields.size() ? std::string_view(fields[*column]) : std::string_view();
        };
        const std::string_view time_text = trim_ascii(cell(columns->time));
        if (time_text.empty()) return fail("no time");
        const std::optional<double> time = parse_clock(time_text);
        if (!time) return fail("bad time " + quoted(time_text) + " (seconds, mm:ss or hh:mm:ss)");
        const std::string_view mode_text = trim_ascii(cell(columns->mode));
        const std::optional<Placement> placement = parse_mode(mode_text);
        if (!placement) return fail("bad mode " + quoted(mode_text) + " (scroll, top, bottom or reverse)");
        const std::string_view colour_text = trim_ascii(cell(columns->colour));
        std::optional<std::string> colour = parse_colour(colour_text);
        if (!colour) return fail("bad colour " + quoted(colour_text) + " (#rrggbb, rrggbb or a decimal RGB value)");
        const std::string_view size_text = trim_ascii(cell(columns->size));
        const std::optional<double> size_ratio = parse_size(size_text);
        if (!size_ratio)
            return fail("bad size " + quoted(size_text) + " (a font size, 25 standard, or small, medium, big)");
        out.offer(cell(columns->text), *time, *size_ratio, std::move(*colour), *placement);
    }
    if (!columns) {
        return Result<ImportResult>::failure(
            located(name, 1, "no header line: a table starts with the columns time and text"));
    }
    return Result<ImportResult>::success(std::move(out).finish());
}

}  // namespace ribbonfall::import::detail
