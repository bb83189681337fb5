/*
 * Picks where file dialogs start and tracks folders written into. dialog_start_path prefers an
 * absolute default, then an existing remembered folder, then the fallback. WrittenFolders keeps a
 * bounded list without duplicates, newest last, and folder_of checks against it.
 */
#include "app/dialog_places.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace ribbonfall::app {

namespace {

namespace fs = std::filesystem;

// The absolute, normal form of the folder around a path; empty for a relative or empty one.
std::string parent_folder(const std::string& path) {
    const fs::path p(path);
    if (path.empty() || !p.is_absolute()) return {};
    fs::path normal = p.lexically_normal();
    if (!normal.has_filename()) normal = normal.parent_path();  // "/a/frames/" is the folder frames
    return normal.parent_path().string();
}

}  // namespace

std::string earlier_folder_key(const SaveDialogOptions& options) {
    // A suffix "ass" gives "dialogs/ass"; every call without a suffix shares one key.
    if (!options.default_suffix.empty()) return "dialogs/" + options.default_suffix;
    return "dialogs/folder";
}

std::string dialog_start_path(const std::string& default_path, const std::string& remembered,
                              const std::string& fallback) {
    const fs::path given(default_path);
    if (given.is_absolute()) return default_path;
    std::error_code error;
    // If is_directory fails, for example on a missing folder, this is false and the fallback is
    // used.
    const bool use_remembered =
        !remembered.empty() && fs::path(remembered).is_absolute() && fs::is_directory(remembered, error);
    const fs::path folder(use_remembered ? remembered : fallback);
    if (default_path.empty()) return folder.string();
    // Only the file name of a relative default is kept: "sub/out.ass" starting in /home/u gives
    // /home/u/out.ass.
    return (folder / given.filename()).string();
}

void WrittenFolders::remember(const std::string& written) {
    // A device or a FIFO written in place (/dev/null, say) opens no folder.
    std::error_code error;
    const fs::file_status kind = fs::status(written, error);
    if (error || !(fs::is_regular_file(kind) || fs::is_directory(kind))) return;
    std::string folder = parent_folder(written);
    if (folder.empty()) return;
    // A folder already listed moves to the end, so the eviction below drops the least recent one.
    folders_.erase(std::remove(folders_.begin(), folders_.end(), folder), folders_.end());
    folders_.push_back(std::move(folder));
    while (folders_.size() > kept) folders_.pop_front();
}

std::string WrittenFolders::folder_of(const std::string& written) const {
    const std::string folder = parent_folder(written);
    // Both sides are normalized, so /a/./b.ass finds the remembered /a.
    if (folder.empty() || std::find(folders_.begin(), folders_.end(), folder) == folders_.end()) return {};
    return folder;
}

}  // namespace ribbonfall::app
