/*
 * Turns the text of a level file into a list of comment strings. for_each_line walks the lines,
 * text::trim strips the is_js_space characters from each, and empty lines are dropped.
 * split_comment_lines does only that. read_comment_lines first checks that the whole text is
 * UTF-8, then refuses the first line holding a control character or too many code points, and
 * reports it through located as NAME:LINE: reason. Its callback stops the walk by returning false,
 * and the error string carries the reason out to the caller.
 */
#include "cli/comment_lines.hpp"

#include <cstdio>

#include "text/unicode_text.hpp"

namespace ribbonfall::cli {

namespace {

// The range in the default case covers U+2000 to U+200A, which the switch does not list one by
// one.
bool is_js_space(char32_t c) {
    switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF: return true;
    default: return c >= 0x2000 && c <= 0x200A;
    }
}

// Calls each(line, number) for every line; a line ends at LF, CRLF or CR.
template <class Each>
bool for_each_line(std::string_view text, Each&& each) {
    for (std::size_t number = 1;; ++number) {
        // Either byte ends a line. When neither is found, the rest is still passed as the last
        // line, so an empty text yields one empty line and a text ending in a terminator yields a
        // final empty line.
        const std::size_t end = text.find_first_of("\r\n");
        if (!each(text.substr(0, end), number)) return false;
        if (end == std::string_view::npos) return true;
        // A CR followed by LF is skipped as one terminator, and any other CR counts alone:
        // "a\r\nb" gives two lines, and "a\r\rb" gives three with an empty second line.
        const std::size_t next =
            text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? end + 2 : end + 1;
        text.remove_prefix(next);
    }
}

// The first C0 control character other than tab, or DEL; -1 when none.
int control_character(std::string_view line) {
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return byte;
    }
    return -1;
}

std::string located(std::string_view name, std::size_t line, const std::string& reason) {
    return std::string(name) + ":" + std::to_string(line) + ": " + reason;
}

}  // namespace

std::vector<std::string> split_comment_lines(std::string_view text) {
    std::vector<std::string> lines;
    for_each_line(text, [&lines](std::string_view line, std::size_t) {
        line = text::trim(line, is_js_space);
        if (!line.empty()) lines.emplace_back(line);
        return true;
    });
    return lines;
}

Result<std::vector<std::string>> read_comment_lines(std::string_view text, std::string_view name) {
    if (!text::is_valid_utf8(text)) {
        return Result<std::vector<std::string>>::failure(std::string(name) + " is not UTF-8 text");
    }
    std::vector<std::string> lines;
    std::string error;
    for_each_line(text, [&](std::string_view line, std::size_t number) {
        // The check comes before trimming, so a vertical tab or form feed at either end of a line
        // is refused rather than trimmed away.
        if (const int control = control_character(line); control >= 0) {
            char code[8];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(control));
            error = located(name, number, std::string("a control character (") + code + "); only tabs are allowed");
            return false;
        }
        line = text::trim(line, is_js_space);
        if (line.empty()) return true;
        // The byte length bounds the code-point count from above, so the count is taken only when
        // the bytes already exceed the limit; a line of multi-byte characters can pass this test
        // and still be accepted by the count.
        if (line.size() > text::max_comment_characters) {
            if (const std::size_t characters = text::code_point_count(line);
                characters > text::max_comment_characters) {
                error = located(name, number,
                                "a comment of " + std::to_string(characters) + " characters; at most " +
                                    std::to_string(text::max_comment_characters) + " are allowed");
                return false;
            }
        }
        lines.emplace_back(line);
        return true;
    });
    // The error is set only when a callback stopped the walk, so an empty error means every line
    // was read.
    if (!error.empty()) return Result<std::vector<std::string>>::failure(std::move(error));
    return Result<std::vector<std::string>>::success(std::move(lines));
}

}  // namespace ribbonfall::cli
