#include "table.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "reading.hpp"
#include "text/files.hpp"

namespace ribbonfall::import::detail {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) { return is_digit(c) || (ascii_lower(c) >= 'a' && ascii_lower(c) <= 'f'); }
bool all_digits(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), is_digit); }

// One record's fields: the first `count` of `fields` (a field past the
// kept ones is counted but not stored).
struct Record {
    std::vector<std::string> fields;
    std::size_t count = 0;
    bool has_value = false;  // a field that is not blank
};

// Splits the input into records of fields, counting lines as it goes. A
// record is parsed from the window's start; when it runs past the window's
// end, the window grows and the record is parsed again, so records may span
// pieces of the file while no more than max_table_record_bytes of one is held.
class RecordReader {
public:
    RecordReader(Input& input, char delimiter, std::string_view name, std::size_t first_line)
        : input_(input), delimiter_(delimiter), name_(name), line_(first_line) {}

    enum class Step { Record, End, Error };

    // The next record, storing at most `keep` fields of it; refused past
    // max_table_fields fields or max_table_record_bytes bytes.
    Step next(Record& record, std::size_t keep, Error& error) {
        for (;;) {
            window_ = input_.window();
            ended_ = input_.ended();
            try {
                pos_ = 0;
                lines_ = 0;
                in_quotes_ = false;
                if (!available(0)) return Step::End;
                parse(record, keep);
                record_line_ = line_;
                line_ += lines_;
                input_.release(pos_);
                return Step::Record;
            } catch (const NeedMore&) {
                input_.more();
            } catch (const Refused& refused) {
                error = refused.error;
                return Step::Error;
            }
        }
    }

    // The line on which the last record started.
    std::size_t record_line() const { return record_line_; }

private:
    struct NeedMore {};
    struct Refused {
        Error error;
    };

    // Whether the byte at `at` is there: false at the end of the input;
    // throws NeedMore when it is still to be read, Refused when the record
    // would pass its cap or a NUL byte ends the input.
    bool available(std::size_t at) const {
        if (at >= max_table_record_bytes) {
            throw Refused{located(name_, line_,
                                  "a record longer than " + text::byte_size_text(max_table_record_bytes) +
                                      (in_quotes_ ? " (is a closing quote missing?)" : ""))};
        }
        if (at < window_.size()) return true;
        if (!ended_) throw NeedMore{};
        if (input_.nul_at())
            throw Refused{Error(located(name_, line_ + lines_, "a NUL byte, not text")).because("not_text")};
        return false;
    }

    void parse(Record& record, std::size_t keep) {
        record.count = 0;
        record.has_value = false;
        std::string scratch;
        for (;;) {
            if (record.count == max_table_fields) {
                throw Refused{located(name_, line_, "more than " + std::to_string(max_table_fields) + " fields")};
            }
            std::string* field = &scratch;
            if (record.count < keep) {
                if (record.fields.size() <= record.count) record.fields.emplace_back();
                field = &record.fields[record.count];
            }
            field->clear();
            ++record.count;
            if (opens_quote()) {
                read_quoted(*field);
            } else {
                read_plain(*field);
            }
            if (!trim_ascii(*field).empty()) record.has_value = true;
            if (!available(pos_)) return;
            if (window_[pos_] == delimiter_) {
                ++pos_;
                continue;
            }
            end_line();
            return;
        }
    }

    bool is_blank(char c) const { return (c == ' ' || c == '\t') && c != delimiter_; }
    bool at_line_end() const { return window_[pos_] == '\n' || window_[pos_] == '\r'; }

    // Whether the field at pos_ is quoted (blanks before the quote allowed);
    // if so, moves past the opening quote.
    bool opens_quote() {
        std::size_t at = pos_;
        while (available(at) && is_blank(window_[at])) ++at;
        if (!available(at) || window_[at] != '"') return false;
        pos_ = at + 1;
        return true;
    }

    void read_plain(std::string& field) {
        const std::size_t start = pos_;
        while (available(pos_) && window_[pos_] != delimiter_ && !at_line_end()) ++pos_;
        field.assign(window_.substr(start, pos_ - start));
    }

    void read_quoted(std::string& field) {
        const std::size_t opened_on = line_ + lines_;
        in_quotes_ = true;
        for (;;) {
            const std::size_t start = pos_;
            while (available(pos_) && window_[pos_] != '"' && !at_line_end()) ++pos_;
            field.append(window_.substr(start, pos_ - start));
            if (!available(pos_)) throw Refused{located(name_, opened_on, "a quoted field is never closed")};
            if (window_[pos_] == '"') {
                if (available(pos_ + 1) && window_[pos_ + 1] == '"') {
                    field += '"';
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                break;
            }
            end_line();
            field += '\n';
        }
        in_quotes_ = false;
        while (available(pos_) && is_blank(window_[pos_])) ++pos_;
        if (available(pos_) && window_[pos_] != delimiter_ && !at_line_end()) {
            throw Refused{
                located(name_, line_ + lines_, "text after a closing quote (write a quote inside quotes as \"\")")};
        }
    }

    // Moves past "\n", "\r\n" or "\r".
    void end_line() {
        if (window_[pos_] == '\r' && available(pos_ + 1) && window_[pos_ + 1] == '\n') ++pos_;
        ++pos_;
        ++lines_;
    }

    Input& input_;
    char delimiter_;
    std::string_view name_;
    std::string_view window_;
    bool ended_ = false;
    bool in_quotes_ = false;
    std::size_t pos_ = 0;
    std::size_t line_;       // the line at the window's start
    std::size_t lines_ = 0;  // lines ended within the record parsed
    std::size_t record_line_ = 1;
};

bool is_blank_line(std::string_view line) { return trim_ascii(line).empty(); }

// The separator, from the first line that is not blank: a tab anywhere on it
// makes the table tab-separated. Blank lines before it are let go of; `line`
// becomes the line the input's window then starts on.
char detect_delimiter(Input& input, std::size_t& line) {
    for (;;) {
        const std::string_view window = input.window();
        const std::size_t end = window.find_first_of("\r\n");
        if (end == std::string_view::npos || (window[end] == '\r' && end + 1 == window.size())) {
            // The line's end is still to be read; a line longer than a record
            // may be is decided on what is there (the reader refuses it).
            if (window.size() <= max_table_record_bytes && input.more()) continue;
            return window.substr(0, end).find('\t') != std::string_view::npos ? '\t' : ',';
        }
        const std::string_view first = window.substr(0, end);
        if (!is_blank_line(first)) return first.find('\t') != std::string_view::npos ? '\t' : ',';
        const bool crlf = window[end] == '\r' && window[end + 1] == '\n';
        input.release(end + (crlf ? 2 : 1));
        ++line;
    }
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
Result<Columns> read_header(const Record& names) {
    Columns columns;
    columns.count = names.count;
    for (std::size_t i = 0; i < names.count; ++i) {
        std::string name(trim_ascii(names.fields[i]));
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

Result<ImportResult> read_table(Input& input, std::string_view name, const Intake& intake) {
    while (input.window().size() < 3 && input.more()) {
    }
    if (input.window().starts_with("\xEF\xBB\xBF")) input.release(3);
    std::size_t first_line = 1;
    const char delimiter = detect_delimiter(input, first_line);
    RecordReader reader(input, delimiter, name, first_line);
    Record record;
    Error error{""};
    std::optional<Columns> columns;
    Collector out(Format::Table, intake);
    for (;;) {
        // A row may hold one field more than the header, to be told apart.
        const std::size_t keep = columns ? columns->count + 1 : max_table_fields;
        const RecordReader::Step step = reader.next(record, keep, error);
        if (step == RecordReader::Step::Error) return Result<ImportResult>::failure(error);
        if (step == RecordReader::Step::End) break;
        const std::size_t line = reader.record_line();
        auto fail = [&](const std::string& reason) {
            return Result<ImportResult>::failure(located(name, line, reason));
        };
        if (!record.has_value) {
            // A blank line, or an empty row as spreadsheets export them.
            if (record.count == 1 || (columns && record.count <= columns->count)) continue;
            return fail(columns ? "separators and no value, more fields than the header names"
                                : "separators and no value where the header should be");
        }
        const std::vector<std::string>& fields = record.fields;
        if (!columns) {
            Result<Columns> header = read_header(record);
            if (!header) return fail(header.error().display());
            columns = header.value();
            continue;
        }
        if (record.count > columns->count) {
            return fail(std::to_string(record.count) + " fields, but the header names " +
                        std::to_string(columns->count) + " (put a text that holds the separator in double quotes)");
        }
        auto cell = [&](const std::optional<std::size_t>& column) -> std::string_view {
            return column && *column < record.count ? std::string_view(fields[*column]) : std::string_view();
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
        // Only blank lines: the caller says the file is empty.
        return Result<ImportResult>::failure(
            located(name, 1, "no header line: a table starts with the columns time and text"));
    }
    return Result<ImportResult>::success(std::move(out).finish());
}

Result<ImportResult> read_table(std::string_view content, std::string_view name) {
    Input input(content);
    return read_table(input, name, {});
}

}  // namespace ribbonfall::import::detail
