/*
 * Decides the output format from the -o path and any format named explicitly. extension_of reduces
 * a path to the lower-case extension of its last name. timeline_format_for checks that extension
 * against the timeline targets, and video_format_for checks it against the video format table,
 * where an empty extension stands for a folder of images. Both answer with a format name, or with
 * a failure message that lists what the table writes.
 */
#include "output_choice.hpp"

#include <algorithm>
#include <cctype>

#include "danmaku/targets.hpp"
#include "render/video.hpp"

namespace ribbonfall::cli {

std::string extension_of(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    // dot == 0 marks a leading-dot name such as ".config", which has no extension. A trailing
    // slash leaves the name empty, so "out/" also has none. "a.tar.GZ" gives "gz".
    if (dot == std::string::npos || dot == 0) return {};
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

Result<std::string> timeline_format_for(const std::string& path, const std::string& to, bool request_names_format) {
    using Answer = Result<std::string>;
    // Formats by name ("" for none): the extension's and the one chosen.
    std::string extension;
    // Standard output never takes a format from its name, so the format chosen, or none, stands.
    if (path != standard_output) {
        if (const auto format = danmaku::output_format_of_path(path)) {
            extension = danmaku::output_format_name(*format);
        } else if (const std::string other = extension_of(path);
                   !other.empty() && to.empty() && !request_names_format) {
            std::string written;
            const auto targets = danmaku::timeline_targets();
            for (std::size_t i = 0; i < targets.size(); ++i) {
                if (i > 0) written += i + 1 == targets.size() ? " and " : ", ";
                written += '.';
                written += targets[i].extension;
            }
            // The extension quoted in the message is cut to 40 characters.
            return Answer::failure("generate writes " + written + " files, not ." + other.substr(0, 40) + " (-o " +
                                   path + "); or give --to");
        }
    }
    // A recognized extension and --to must agree. An unrecognized or absent extension leaves --to
    // as it is.
    if (!to.empty() && !extension.empty() && extension != to) {
        return Answer::failure("--to " + to + " contradicts the extension of " + path + " (" + extension + ")");
    }
    return Answer::success(to.empty() ? extension : to);
}

namespace {

// The first format of the table writing files with this extension ("" for a
// folder of images); null for none.
const render::VideoFormatRow* video_format_writing(const std::string& extension) {
    for (const render::VideoFormatRow& row : render::video_formats()) {
        if (row.extension == extension) return &row;
    }
    return nullptr;
}

// ".mov is prores, .webm is webm, a name without an extension is a png folder"
std::string video_extensions_named() {
    std::string text;
    std::string folder;
    for (const render::VideoFormatRow& row : render::video_formats()) {
        // Keeps only the first row for each extension, the one video_format_writing picks, so an
        // extension shared by several formats is named once.
        if (video_format_writing(std::string(row.extension)) != &row) continue;
        if (row.extension.empty()) {
            folder = "a name without an extension is a " + std::string(row.name) + " folder";
        } else {
            text += (text.empty() ? "." : ", .") + std::string(row.extension) + " is " + std::string(row.name);
        }
    }
    return folder.empty() ? text : text + ", " + folder;
}

}  // namespace

Result<std::string> video_format_for(const std::string& path, const std::optional<std::string>& given) {
    using Answer = Result<std::string>;
    const std::string extension = extension_of(path);
    const render::VideoFormatRow* named = video_format_writing(extension);
    if (!given) {
        if (named) return Answer::success(std::string(named->name));
        return Answer::failure("no format writes ." + extension + " files (-o " + path +
                               "): " + video_extensions_named() + "; or give --format");
    }
    const auto format = render::video_format_named(*given);
    const render::VideoFormatRow* row = nullptr;
    for (const render::VideoFormatRow& known : render::video_formats()) {
        // The last row whose format matches wins. When --format names no known format, row stays
        // null.
        if (format && known.format == *format) row = &known;
    }
    if (!row) return Answer::failure("--format " + *given + " is none of the video formats");
    // A name without an extension fits every format; a folder of images takes
    // any name but a video's.
    const bool fits = extension.empty() || row->extension == extension || (row->extension.empty() && !named);
    if (fits) return Answer::success(*given);
    const std::string writes =
        row->extension.empty() ? "a folder of images" : "." + std::string(row->extension) + " files";
    return Answer::failure("--format " + *given + " writes " + writes + ", not ." + extension + " (-o " + path + ")");
}

}  // namespace ribbonfall::cli
