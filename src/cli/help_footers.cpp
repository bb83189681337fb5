/*
 * Builds the help footers and the lists of option choices from the format tables, so the formats
 * listed always follow those tables. rows pads every name to the widest one in its table and row
 * lays out each entry. generate_footer strings the fixed texts of help_text.hpp around the comment
 * and timeline tables, and render_footer does the same around the video formats.
 */
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "danmaku/targets.hpp"
#include "help_text.hpp"
#include "import/comments.hpp"
#include "render/video.hpp"

namespace ribbonfall::cli {

namespace {

// "  NAME    WHAT\n", the names padded to one column.
std::string row(std::string_view name, std::size_t width, std::string_view what) {
    std::string line = "  " + std::string(name);
    // rows passes the widest name as width, so at least two spaces follow each name; with width 6
    // and the name "otio", 6 + 2 - 4 gives four spaces.
    line.append(width + 2 - name.size(), ' ');
    return line + std::string(what) + "\n";
}

template <class Rows, class Name, class What>
std::string rows(const Rows& table, Name name, What what) {
    std::size_t width = 0;
    for (const auto& entry : table) width = std::max(width, name(entry).size());
    std::string text;
    for (const auto& entry : table) text += row(name(entry), width, what(entry));
    return text;
}

template <class Rows>
std::vector<std::string> names_of(const Rows& table) {
    std::vector<std::string> names;
    for (const auto& entry : table) names.emplace_back(entry.name);
    return names;
}

}  // namespace

std::vector<std::string> timeline_format_names() { return names_of(danmaku::timeline_targets()); }
std::vector<std::string> video_format_names() { return names_of(render::video_formats()); }
std::vector<std::string> comment_format_names() { return names_of(import::comment_formats()); }

std::string spoken_list(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Commas go between names and " or " before the last: {a, b, c} gives "a, b or c". A
        // single name is returned alone, and an empty list gives an empty string.
        if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
        text += names[i];
    }
    return text;
}

std::string generate_footer() {
    std::string text = generate_footer_start;
    text += rows(
        import::comment_formats(), [](const import::CommentFormat& f) { return f.name; },
        [](const import::CommentFormat& f) { return std::string(f.kind); });
    text += generate_footer_import;
    text += rows(
        danmaku::timeline_targets(), [](const danmaku::TimelineTarget& t) { return t.name; },
        [](const danmaku::TimelineTarget& t) { return std::string(t.kind) + ": " + std::string(t.editors); });
    text += generate_footer_end;
    constexpr std::string_view mark = "{many_tracks}";
    // Only the first placeholder is replaced, and the text stays as it is when the mark is absent.
    if (const auto at = text.find(mark); at != std::string::npos) {
        text.replace(at, mark.size(), std::to_string(danmaku::many_tracks));
    }
    return text;
}

std::string render_footer() {
    return render_footer_start +
           rows(
               render::video_formats(), [](const render::VideoFormatRow& f) { return f.name; },
               [](const render::VideoFormatRow& f) { return std::string(f.kind); }) +
           render_footer_end;
}

}  // namespace ribbonfall::cli
