/*
 * Validates the import filters and applies them in place to an ImportResult, and checks block
 * entries given directly or read from a file. apply_filters first checks every filter value and
 * compiles every block entry, so a bad filter fails before any comment changes. It then runs the
 * stages in a fixed order, each through drop_if, which compacts the comment vector in order and
 * moves each dropped comment's count from counts.kept to counts.filtered. compile_entry turns an
 * entry into a lower-cased word or an RE2 pattern, and check_block_entry and read_block_file reuse
 * it only to validate. The public functions run their unguarded versions inside detail::guarded.
 */
#include "import/filters.hpp"

#include <cmath>
#include <memory>
#include <unordered_map>

#include <re2/re2.h>

#include "reading.hpp"
#include "text/files.hpp"
#include "text/unicode_text.hpp"

namespace ribbonfall::import {
namespace {

using detail::ascii_lower;

// Enough for any pattern of max_block_pattern_bytes; RE2 refuses to build
// programs above it instead of growing without bound.
constexpr std::int64_t pattern_memory_bytes = std::int64_t{8} << 20;

// Each byte goes through ascii_lower, so the result has the same length as text and a word can be
// searched in the lowered copy.
std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

// One usable block entry: a word (ASCII lower case) or a compiled pattern.
struct BlockRule {
    // Empty when pattern is set; blocked tells the two kinds apart by testing pattern first.
    std::string word;
    std::unique_ptr<RE2> pattern;
};

// The rule an entry stands for; no rule for a blank entry.
Result<std::optional<BlockRule>> compile_entry(std::string_view entry) {
    using R = Result<std::optional<BlockRule>>;
    // UTF-8 is checked before trimming, so the trim only ever sees valid text.
    if (!text::is_valid_utf8(entry)) return R::failure("block entry is not valid UTF-8");
    entry = text::trim_unicode_whitespace(entry);
    if (entry.empty()) return R::success(std::nullopt);
    // A pattern needs its slashes around at least one byte: "/" and "/i" stay plain words, "//"
    // fails as empty, and "/i/i" is the pattern "i" ignoring case.
    const bool ignore_case = entry.size() >= 3 && entry.front() == '/' && entry.ends_with("/i");
    const bool is_pattern = ignore_case || (entry.size() >= 2 && entry.front() == '/' && entry.back() == '/');
    BlockRule rule;
    if (!is_pattern) {
        rule.word = lower_ascii(entry);
        return R::success(std::move(rule));
    }
    // Drops the leading "/" and the trailing "/" or "/i": "/ab/i" (5 bytes) gives substr(1, 2) =
    // "ab".
    const std::string_view body = entry.substr(1, entry.size() - (ignore_case ? 3 : 2));
    const std::string shown = detail::quoted(entry);
    if (body.empty()) return R::failure("block pattern " + shown + " is empty");
    // The limit counts bytes of the body, not code points or the slashes.
    if (body.size() > max_block_pattern_bytes) {
        return R::failure("block pattern " + shown + " is longer than " + std::to_string(max_block_pattern_bytes) +
                          " bytes");
    }
    RE2::Options options;
    options.set_log_errors(false);
    // A pattern whose program needs more than this fails ok() and is reported with RE2's own error
    // text.
    options.set_max_mem(pattern_memory_bytes);
    options.set_case_sensitive(!ignore_case);
    rule.pattern = std::make_unique<RE2>(re2::StringPiece(body.data(), body.size()), options);
    if (!rule.pattern->ok()) return R::failure("bad block pattern " + shown + ": " + rule.pattern->error());
    return R::success(std::move(rule));
}

// The lowered copy is made at most once per text, and only when a word rule is reached; patterns
// match the original text, so their case handling follows their own flag.
bool blocked(const std::vector<BlockRule>& rules, const std::string& text) {
    std::string lowered;
    for (const BlockRule& rule : rules) {
        if (rule.pattern) {
            if (RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *rule.pattern)) return true;
            continue;
        }
        if (lowered.empty()) lowered = lower_ascii(text);
        if (lowered.find(rule.word) != std::string::npos) return true;
    }
    return false;
}

// Removes the comments for which drop(comment) holds, counting them under reason.
template <class Predicate>
void drop_if(ImportResult& result, const std::string& reason, Predicate drop) {
    // drop gets each comment's original index, which merge_repeats needs because its flags are
    // indexed by position before compaction. Dropping b from [a, b, c] moves c into slot 1 and
    // resizes to 2.
    auto& comments = result.comments;
    std::size_t kept = 0;
    std::uint64_t dropped = 0;
    for (std::size_t i = 0; i < comments.size(); ++i) {
        if (drop(comments[i], i)) {
            ++dropped;
        } else {
            if (kept != i) comments[kept] = std::move(comments[i]);
            ++kept;
        }
    }
    comments.resize(kept);
    // No entry is added under reason when nothing was dropped.
    if (dropped == 0) return;
    result.counts.filtered[reason] += dropped;
    result.counts.kept -= dropped;
}

Result<std::monostate> check(const ImportFilters& filters) {
    using R = Result<std::monostate>;
    if (!std::isfinite(filters.offset)) return R::failure("the offset must be a number of seconds");
    if (filters.range) {
        const auto [in, out] = *filters.range;
        if (!std::isfinite(in) || !std::isfinite(out) || in < 0) {
            return R::failure("the range must be two times of 0 seconds or more");
        }
        // Written as !(out > in) so that equal ends are refused too.
        if (!(out > in)) return R::failure("the range must end after it starts");
    }
    if (!std::isfinite(filters.merge_seconds) || filters.merge_seconds < 0) {
        return R::failure("the merge window must be 0 seconds or more");
    }
    if (filters.min_weight && *filters.min_weight > 10) return R::failure("the least weight must be 0 to 10");
    if (filters.max_per_second && *filters.max_per_second == 0) {
        return R::failure("the most comments per second must be at least 1");
    }
    return R::success({});
}

// Folds repeats of a text within merge_seconds of their group's first comment
// into that first one.
void merge_repeats(ImportResult& result, double merge_seconds, bool count_suffix) {
    // The window is measured from a group's first comment, not its latest repeat. With 2 seconds
    // and "hi" at 0, 1.5 and 2.5: 1.5 folds into 0, while 2.5 - 0 = 2.5 > 2 opens a new group at
    // 2.5, so index 0 ends with a group size of 2.
    struct Group {
        std::size_t first;
        double time;
    };
    auto& comments = result.comments;
    std::vector<std::uint64_t> group_size(comments.size(), 1);
    std::vector<bool> merged(comments.size(), false);
    // Keys view the comments' own texts, so no text may change while the map is in use.
    std::unordered_map<std::string_view, Group> open_groups;
    for (std::size_t i = 0; i < comments.size(); ++i) {
        const auto [it, created] = open_groups.try_emplace(comments[i].text, Group{i, comments[i].time});
        if (created) continue;
        if (comments[i].time - it->second.time <= merge_seconds) {
            merged[i] = true;
            ++group_size[it->second.first];
        } else {
            it->second = Group{i, comments[i].time};
        }
    }
    // Cleared before any suffix is appended, because appending can move a text's bytes and leave
    // the keys dangling.
    open_groups.clear();
    if (count_suffix) {
        for (std::size_t i = 0; i < comments.size(); ++i) {
            // Only a group's first comment gets the count, for example "hi×3"; the others are
            // dropped below.
            if (group_size[i] > 1) comments[i].text += "\xC3\x97" + std::to_string(group_size[i]);  // ×N
        }
    }
    drop_if(result, "merged", [&merged](const ImportedComment&, std::size_t i) { return merged[i]; });
}

Result<std::monostate> apply_filters_unguarded(ImportResult& result, const ImportFilters& filters) {
    using R = Result<std::monostate>;
    // Every entry is compiled before the first stage runs, so a bad pattern leaves result
    // untouched.
    if (Result<std::monostate> checked = check(filters); !checked) return checked;
    std::vector<BlockRule> rules;
    for (const std::string& entry : filters.block) {
        Result<std::optional<BlockRule>> rule = compile_entry(entry);
        if (!rule) return R::failure(rule.error());
        if (rule.value()) rules.push_back(std::move(*rule.value()));
    }

    if (filters.min_weight) {
        const std::uint32_t least = *filters.min_weight;
        drop_if(result, "below min weight",
                [least](const ImportedComment& c, std::size_t) { return c.weight && *c.weight < least; });
    }
    // Adding one offset and subtracting one start keep the order by time.
    if (filters.offset != 0) {
        for (ImportedComment& comment : result.comments) comment.time += filters.offset;
        // Dropping after the shift keeps only comments that still have a time of 0 or more.
        drop_if(result, "before 0 after offset", [](const ImportedComment& c, std::size_t) { return c.time < 0; });
    }
    if (filters.range) {
        const double in = filters.range->first;
        const double out = filters.range->second;
        drop_if(result, "outside range",
                [in, out](const ImportedComment& c, std::size_t) { return c.time < in || c.time > out; });
        // Rebasing follows the drop, so kept times lie in [0, out - in].
        for (ImportedComment& comment : result.comments) comment.time -= in;
    }
    if (!rules.empty()) {
        drop_if(result, "blocked", [&rules](const ImportedComment& c, std::size_t) { return blocked(rules, c.text); });
    }
    // Merging follows blocking, so blocked texts are never counted in a group; the density cap
    // runs last and sees only what survives.
    if (filters.merge_seconds > 0) merge_repeats(result, filters.merge_seconds, filters.merge_count_suffix);
    if (filters.max_per_second) {
        const std::uint64_t cap = *filters.max_per_second;
        // No floor of a time of 0 or more equals -1, so the first comment opens a window. Because
        // comments are sorted by time, each second's comments are contiguous. With a cap of 2 and
        // times 3.1, 3.4, 3.9, 4.0, only 3.9 is dropped.
        double window = -1;
        std::uint64_t in_window = 0;
        drop_if(result, "over max per second", [&](const ImportedComment& c, std::size_t) {
            const double second = std::floor(c.time);
            if (second != window) {
                window = second;
                in_window = 0;
            }
            return ++in_window > cap;
        });
    }
    return R::success({});
}

Result<std::vector<std::string>> read_block_file_unguarded(const std::filesystem::path& path) {
    using R = Result<std::vector<std::string>>;
    Result<std::string> content = text::read_file(path, {.refuse_nul = true});
    if (!content) return R::failure(content.error());
    std::string_view rest = detail::without_bom(content.value());
    const std::string name = path.string();
    std::vector<std::string> entries;
    // line counts from 1 and is used only in messages.
    for (std::size_t line = 1; !rest.empty(); ++line) {
        // A last line without a newline runs to the end of rest.
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        std::string_view entry = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        // Strips the carriage return of CRLF line endings.
        if (entry.ends_with('\r')) entry.remove_suffix(1);
        if (!text::is_valid_utf8(entry)) return R::failure(detail::located(name, line, "not valid UTF-8"));
        entry = text::trim_unicode_whitespace(entry);
        // "#" marks a comment only after trimming, so a file cannot block a word that begins with
        // "#".
        if (entry.empty() || entry.starts_with('#')) continue;
        if (Result<std::optional<BlockRule>> checked = compile_entry(entry); !checked) {
            return R::failure(detail::located(name, line, checked.error().display()));
        }
        // The trimmed text is stored rather than the compiled rule; apply_filters compiles it
        // again.
        entries.emplace_back(entry);
    }
    return R::success(std::move(entries));
}

}  // namespace

Result<std::monostate> check_block_entry(std::string_view entry) {
    return detail::guarded<std::monostate>("block entry", [&] {
        // A blank entry compiles to no rule and is accepted.
        Result<std::optional<BlockRule>> rule = compile_entry(entry);
        if (!rule) return Result<std::monostate>::failure(rule.error());
        return Result<std::monostate>::success({});
    });
}

Result<std::monostate> apply_filters(ImportResult& result, const ImportFilters& filters) {
    return detail::guarded<std::monostate>("filters", [&] { return apply_filters_unguarded(result, filters); });
}

Result<std::vector<std::string>> read_block_file(const std::filesystem::path& path) {
    return detail::guarded<std::vector<std::string>>(path.string(), [&] { return read_block_file_unguarded(path); });
}

}  // namespace ribbonfall::import
