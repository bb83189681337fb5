#pragma once
// JSON text as nlohmann's parser reads it, with one change: a number beyond
// the range of a double (1e400, or an integer of 400 digits) reaches the
// parser as 1e308 of its sign, padded with spaces to its own
// length. The parser would otherwise stop the whole file at it; this way it is
// a value out of every field's range, which each reader already refuses or
// ignores, and byte offsets (and so error lines) stay those of the text.

#include <cstddef>
#include <iterator>
#include <string_view>
#include <utility>

namespace ribbonfall::import::detail {

// The length of the JSON number at the start of text, read as the parser reads
// it (the longest prefix that is one); 0 if none starts there.
std::size_t json_number_length(std::string_view text);

// Whether a JSON number (as json_number_length found it) is beyond a double.
bool beyond_double(std::string_view number);

// Shared by the copies of one JsonChars: where the parser is and, for text the
// reader may discard, how much of it behind the parser was given back to the
// system (it reads as zeros there after).
struct JsonProgress {
    const char* at = nullptr;  // the next character
    const char* end = nullptr;
    char* owned = nullptr;     // the text's start, if it may be given back
    std::size_t released = 0;  // bytes from owned given back
    std::size_t released_lines = 0;
    const char* next_release = nullptr;
};

// Gives back whole pages of progress.owned before progress.at, counting their lines.
void release_behind(JsonProgress& progress);

// The 1-based line of offset in text read with progress.
std::size_t line_read(std::string_view text, const JsonProgress& progress, std::size_t offset);

class JsonChars {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;

    // The characters of text from its start.
    explicit JsonChars(std::string_view text, JsonProgress* progress = nullptr)
        : at_(text.data()), end_(text.data() + text.size()), number_start_(at_), number_end_(at_), progress_(progress) {
        look();
    }

    // The first and the end of text.
    static std::pair<JsonChars, JsonChars> of(std::string_view text, JsonProgress* progress = nullptr) {
        return {JsonChars(text, progress), JsonChars(text.data() + text.size())};
    }

    char operator*() const {
        if (at_ >= number_end_ || !replaced_) return *at_;
        const auto k = static_cast<std::size_t>(at_ - number_start_);
        return k < largest_.size() ? largest_[k] : ' ';
    }

    JsonChars& operator++() {
        const char c = *at_;
        ++at_;
        if (progress_) {
            progress_->at = at_;
            if (at_ >= progress_->next_release && at_ < end_) release_behind(*progress_);
        }
        if (at_ < number_end_) return *this;
        if (in_string_) {
            if (escaped_) {
                escaped_ = false;
            } else if (c == '\\') {
                escaped_ = true;
            } else if (c == '"') {
                in_string_ = false;
            }
        } else if (c == '"') {
            in_string_ = true;
        }
        look();
        return *this;
    }

    // The parser only compares against the end.
    bool operator==(const JsonChars& other) const { return at_ == other.at_; }
    bool operator!=(const JsonChars& other) const { return at_ != other.at_; }

private:
    explicit JsonChars(const char* end) : at_(end), end_(end), number_start_(end), number_end_(end) {}

    // At the start of a number, finds its end and whether it is replaced.
    void look() {
        replaced_ = false;
        if (in_string_ || at_ == end_) return;
        const char c = *at_;
        if (c != '-' && (c < '0' || c > '9')) return;
        const std::string_view rest(at_, static_cast<std::size_t>(end_ - at_));
        const std::size_t length = json_number_length(rest);
        if (length == 0) return;
        number_start_ = at_;
        number_end_ = at_ + length;
        if (beyond_double(rest.substr(0, length))) {
            // No number beyond a double is written shorter than this (2e308).
            replaced_ = true;
            largest_ = c == '-' ? "-1e308" : "1e308";
        }
    }

    const char* at_ = nullptr;
    const char* end_ = nullptr;
    const char* number_start_ = nullptr;
    const char* number_end_ = nullptr;
    JsonProgress* progress_ = nullptr;
    std::string_view largest_;
    bool replaced_ = false;
    bool in_string_ = false;
    bool escaped_ = false;
};

}  // namespace ribbonfall::import::detail
