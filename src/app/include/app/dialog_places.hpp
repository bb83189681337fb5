#pragma once
// Where the file dialogs start, and which folders a page may open: plain C++
// so that the choices can be tried without a window.

#include <cstddef>
#include <deque>
#include <string>

#include "app/page_input.hpp"

namespace ribbonfall::app {

// The settings keys of the folders last used: one for every output (timelines,
// videos and image sequences alike), one for the comment files opened.
inline constexpr const char* output_folder_key = "dialogs/output";
inline constexpr const char* comment_files_folder_key = "dialogs/comments";
// Where an earlier version kept the folder of this kind of output (one per
// extension, "folder" for an image sequence): read when no output folder is kept yet.
std::string earlier_folder_key(const SaveDialogOptions& options);

// The path the save dialog starts at: the page's own absolute path as given,
// else its bare name in `remembered` when that folder exists, else in `fallback`.
std::string dialog_start_path(const std::string& default_path, const std::string& remembered,
                              const std::string& fallback);

// The folders holding what a page has just written. Only these may be opened
// for it, and only the latest few are kept.
class WrittenFolders {
public:
    static constexpr std::size_t kept = 16;
    // The folder around `written` (a regular file, or an image sequence's
    // folder, as it is on disk now); nothing for a device, a FIFO or a path
    // that is not there.
    void remember(const std::string& written);
    // The folder around `written` when it is one of the remembered ones, else empty.
    std::string folder_of(const std::string& written) const;

private:
    std::deque<std::string> folders_;
};

}  // namespace ribbonfall::app
