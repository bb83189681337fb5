// Several comment files of one video (segments, parts) read as one.
#include <algorithm>
#include <set>
#include <tuple>

#include "import/comments.hpp"
#include "reading.hpp"

namespace ribbonfall::import {
namespace {

void add(std::map<std::string, std::uint64_t>& into, const std::map<std::string, std::uint64_t>& from) {
    for (const auto& [reason, count] : from) into[reason] += count;
}

}  // namespace

ImportResult merge_results(std::vector<ImportResult> results, const std::vector<std::string>& names) {
    ImportResult merged;
    if (results.empty()) return merged;
    merged.format = results.front().format;
    std::size_t total = 0;
    for (const ImportResult& r : results) total += r.comments.size();
    merged.comments.reserve(total);
    // (time, text, sender) of the files before the current one.
    using Key = std::tuple<double, std::string_view, std::string_view>;
    std::set<Key> earlier;
    std::vector<Key> current;
    for (std::size_t i = 0; i < results.size(); ++i) {
        ImportResult& r = results[i];
        FileCounts file{i < names.size() ? names[i] : std::string(), r.format, r.counts};
        std::uint64_t repeated = 0;
        const std::size_t before = merged.comments.size();
        for (ImportedComment& c : r.comments) {
            if (!earlier.empty() && earlier.contains(Key{c.time, c.text, c.sender})) {
                ++repeated;
                continue;
            }
            merged.comments.push_back(std::move(c));
        }
        // Keys point into the merged comments, which no longer move: the
        // vector was reserved for all of them.
        for (std::size_t k = before; k < merged.comments.size(); ++k) {
            const ImportedComment& c = merged.comments[k];
            earlier.emplace(c.time, c.text, c.sender);
        }
        if (repeated > 0) {
            file.counts.skipped["duplicate across files"] += repeated;
            file.counts.kept -= repeated;
        }
        merged.counts.read += file.counts.read;
        merged.counts.kept += file.counts.kept;
        add(merged.counts.skipped, file.counts.skipped);
        add(merged.counts.filtered, file.counts.filtered);
        add(merged.counts.kept_kinds, file.counts.kept_kinds);
        merged.files.push_back(std::move(file));
        r.comments = {};
    }
    const auto earlier_time = [](const ImportedComment& a, const ImportedComment& b) { return a.time < b.time; };
    std::stable_sort(merged.comments.begin(), merged.comments.end(), earlier_time);
    return merged;
}

Result<ImportResult> read_comment_files(const std::vector<std::filesystem::path>& files, std::optional<Format> format) {
    std::vector<ImportResult> results;
    std::vector<std::string> names;
    results.reserve(files.size());
    for (const std::filesystem::path& file : files) {
        Result<ImportResult> read = read_comments(file, format);
        if (!read) return read;
        results.push_back(std::move(read).value());
        names.push_back(file.string());
    }
    return detail::guarded<ImportResult>("merging comment files", [&] {
        return Result<ImportResult>::success(merge_results(std::move(results), names));
    });
}

}  // namespace ribbonfall::import
