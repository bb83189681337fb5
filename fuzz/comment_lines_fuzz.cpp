// The comment-file reader: text that passes the UTF-8 check is split into
// comments. Each comment is valid UTF-8, not empty, holds no line end, and is
// already trimmed (reading it again gives it back unchanged); what a level
// file keeps has no control character but tab and is within the length cap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cli/comment_lines.hpp"
#include "text/unicode_text.hpp"

using ribbonfall::cli::split_comment_lines;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!ribbonfall::text::is_valid_utf8(text)) return 0;  // the reader refuses such a file
    for (const auto& line : split_comment_lines(text)) {
        if (line.empty() || !ribbonfall::text::is_valid_utf8(line)) std::abort();
        if (line.find_first_of("\r\n") != std::string_view::npos) std::abort();
        const auto again = split_comment_lines(line);
        if (again.size() != 1 || again.front() != line) std::abort();
    }
    // A level file's reading: what it keeps is a comment it can show.
    const auto kept = ribbonfall::cli::read_comment_lines(text, "f");
    if (kept) {
        for (const auto& line : kept.value()) {
            if (ribbonfall::text::code_point_count(line) > ribbonfall::text::max_comment_characters) std::abort();
            for (const char c : line) {
                if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) std::abort();
            }
        }
    }
    return 0;
}
