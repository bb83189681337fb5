// Several comment files of one video (segments, parts) read as one.
#include <algorithm>
#include <iterator>

#include "import/comments.hpp"
#include "readers.hpp"
#include "reading.hpp"

namespace ribbonfall::import {
namespace {

void add(std::map<std::string, std::uint64_t>& into, const std::map<std::string, std::uint64_t>& from) {
    for (const auto& [reason, count] : from) into[reason] += count;
}

// One file's counts, added to the merged ones.
void count_file(ImportResult& merged, const ImportResult& r, std::string name) {
    FileCounts file{std::move(name), r.format, r.counts};
    merged.counts.read += file.counts.read;
    merged.counts.kept += file.counts.kept;
    add(merged.counts.skipped, file.counts.skipped);
    add(merged.counts.filtered, file.counts.filtered);
    add(merged.counts.kept_kinds, file.counts.kept_kinds);
    merged.files.push_back(std::move(file));
}

// The files' comments, in file order, sorted by time (stable). A file's
// vector is taken whole when it is the only one with comments (as when
// the same file is given again); otherwise each is moved over and freed.
void join_comments(ImportResult& merged, std::vector<ImportResult>& results) {
    std::size_t total = 0;
    std::size_t with_comments = 0;
    for (const ImportResult& r : results) {
        total += r.comments.size();
        if (!r.comments.empty()) ++with_comments;
    }
    if (with_comments <= 1) {
        for (ImportResult& r : results) {
            if (!r.comments.empty()) merged.comments = std::move(r.comments);
        }
        return;  // one file's comments are sorted already
    }
    merged.comments.reserve(total);
    for (ImportResult& r : results) {
        std::move(r.comments.begin(), r.comments.end(), std::back_inserter(merged.comments));
        r.comments = {};
    }
    detail::sort_by_time(merged.comments);
}

}  // namespace

ImportResult merge_results(std::vector<ImportResult> results, const std::vector<std::string>& names) {
    ImportResult merged;
    if (results.empty()) return merged;
    merged.format = results.front().format;
    // Each file's comments that match one of an earlier file's are dropped
    // here, as reading them together would have.
    detail::EarlierComments earlier;
    for (std::size_t i = 0; i < results.size(); ++i) {
        ImportResult& r = results[i];
        if (i > 0) {
            const auto repeated = std::remove_if(r.comments.begin(), r.comments.end(), [&](const ImportedComment& c) {
                return earlier.contains(c.time, c.text, c.sender);
            });
            const auto count = static_cast<std::uint64_t>(r.comments.end() - repeated);
            r.comments.erase(repeated, r.comments.end());
            if (count > 0) {
                r.counts.skipped["duplicate across files"] += count;
                r.counts.kept -= count;
            }
        }
        earlier.add(r.comments);
        count_file(merged, r, i < names.size() ? names[i] : std::string());
    }
    join_comments(merged, results);
    return merged;
}

namespace detail {

Result<ImportResult> read_comment_files(const std::vector<std::filesystem::path>& files, std::optional<Format> format,
                                        std::uint64_t max_kept) {
    // Each file is read with the comments of those before it at hand: a
    // repeat of one is left out as it is read, and the comment cap counts
    // the files together, so no more than the kept comments is ever held.
    return guarded<ImportResult>("merging comment files", [&] {
        std::vector<ImportResult> results;
        results.reserve(files.size());
        EarlierComments earlier;
        std::uint64_t kept = 0;
        for (const std::filesystem::path& file : files) {
            const Intake intake{
                .max_kept = max_kept - kept, .together_cap = max_kept, .earlier = results.empty() ? nullptr : &earlier};
            Result<ImportResult> read = read_comments_with(file, format, intake);
            if (!read) return read;
            results.push_back(std::move(read).value());
            kept += results.back().comments.size();
            // Moving a result moves its comments' buffer, not the comments.
            earlier.add(results.back().comments);
        }
        ImportResult merged;
        if (results.empty()) return Result<ImportResult>::success(std::move(merged));
        merged.format = results.front().format;
        for (std::size_t i = 0; i < results.size(); ++i) count_file(merged, results[i], files[i].string());
        earlier = {};
        join_comments(merged, results);
        return Result<ImportResult>::success(std::move(merged));
    });
}

}  // namespace detail

Result<ImportResult> read_comment_files(const std::vector<std::filesystem::path>& files, std::optional<Format> format) {
    return detail::read_comment_files(files, format, max_comments_read);
}

}  // namespace ribbonfall::import
