// An import's comments read from their files and filtered.
#include <iterator>

#include "danmaku/generator.hpp"
#include "import/filters.hpp"

namespace ribbonfall::danmaku {

using ribbonfall::import::ImportFilters;
using ribbonfall::import::ImportResult;

Result<ImportResult> read_import(const ImportSource& source) {
    // A copy, so the block file's entries can be appended without changing the decoded source.
    ImportFilters filters = source.filters;
    // The block file first: it is small, and a bad entry should not wait for a large comment file.
    if (!source.block_file.empty()) {
        auto entries = ribbonfall::import::read_block_file(source.block_file);
        // keeping carries the reader's error with it under the invalid-configuration message.
        if (!entries) return Error::invalid_config(entries.error().display()).keeping(entries.error());
        // File entries go after the request's own block words.
        filters.block.insert(filters.block.end(), std::make_move_iterator(entries.value().begin()),
                             std::make_move_iterator(entries.value().end()));
    }
    // With no "files" list only `path` is read; otherwise the list, which already holds `path`
    // first, is read as one.
    auto read = source.files.empty()
                    ? ribbonfall::import::read_comments(source.path, source.format)
                    : ribbonfall::import::read_comment_files(
                          std::vector<std::filesystem::path>(source.files.begin(), source.files.end()), source.format);
    if (!read) return Error::invalid_config(read.error().display()).keeping(read.error());
    ImportResult& result = read.value();
    // The filters change `result` in place.
    if (auto applied = ribbonfall::import::apply_filters(result, filters); !applied) {
        return Error::invalid_config("import: " + applied.error().display()).keeping(applied.error());
    }
    // The cap counts comments kept after filtering, so a large file that its filters thin out is
    // still accepted.
    if (result.counts.kept > max_comments) {
        return Error::invalid_config("Too many comments: " + source.path + " gives " +
                                     std::to_string(result.counts.kept) + " after filtering, at most " +
                                     std::to_string(max_comments) + " are supported")
            .because("too_many_comments");
    }
    return std::move(result);
}

}  // namespace ribbonfall::danmaku
