#include "output_choice.hpp"

#include <algorithm>
#include <cctype>

#include "danmaku/targets.hpp"

namespace ribbonfall::cli {

std::string extension_of(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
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
    if (path != standard_output) {
        if (const auto format = danmaku::output_format_of_path(path)) {
            extension = danmaku::output_format_name(*format);
        } else if (const std::string other = extension_of(path);
                   !other.empty() && to.empty() && !request_names_format) {
            return Answer::failure("generate writes .otio, .fcpxml, .mlt and .ass files, not ." + other.substr(0, 40) +
                                   " (-o " + path + "); or give --to");
        }
    }
    if (!to.empty() && !extension.empty() && extension != to) {
        return Answer::failure("--to " + to + " contradicts the extension of " + path + " (" + extension + ")");
    }
    return Answer::success(to.empty() ? extension : to);
}

Result<std::string> video_format_for(const std::string& path, const std::optional<std::string>& given) {
    using Answer = Result<std::string>;
    const std::string extension = extension_of(path);
    const std::string named = extension == "mov"    ? "prores"
                              : extension == "webm" ? "webm"
                              : extension.empty()   ? "png"
                                                    : "";
    if (!given) {
        if (!named.empty()) return Answer::success(named);
        return Answer::failure("no format writes ." + extension + " files (-o " + path +
                               "): .mov is prores, .webm is webm, a name without an extension is a png folder; or "
                               "give --format");
    }
    // A name without an extension fits every format; a folder of images has no video's extension.
    const bool fits = extension.empty() || (extension == "mov" && (*given == "prores" || *given == "qtrle")) ||
                      (extension == "webm" && *given == "webm") ||
                      (*given == "png" && extension != "mov" && extension != "webm");
    if (fits) return Answer::success(*given);
    const std::string writes = *given == "webm" ? ".webm files" : *given == "png" ? "a folder of images" : ".mov files";
    return Answer::failure("--format " + *given + " writes " + writes + ", not ." + extension + " (-o " + path + ")");
}

}  // namespace ribbonfall::cli
