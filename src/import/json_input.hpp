#pragma once
// JSON text as nlohmann's parser reads it, with one change: a number beyond
// the range of a double (1e400, or an integer of 400 digits) reaches the
// parser as 1e308 of its sign, padded with spaces to its own
// length. The parser would otherwise stop the whole file at it; this way it is
// a value out of every field's range, which each reader already refuses or
// ignores, and byte offsets (and so error lines) stay those of the text.

#include <algorithm>
#include <array>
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

// The characters JsonChars looks at: outside strings, inside them, and every one.
inline constexpr unsigned char json_mark_outside = 1, json_mark_inside = 2, json_mark_every = 4;
constexpr std::array<unsigned char, 256> json_char_marks() {
    std::array<unsigned char, 256> marks{};
    for (unsigned char& m : marks) m = json_mark_every;
    marks['"'] |= json_mark_outside | json_mark_inside;
    marks['\\'] |= json_mark_inside;
    marks['-'] |= json_mark_outside;
    for (char c = '0'; c <= '9'; ++c) marks[static_cast<unsigned char>(c)] |= json_mark_outside;
    return marks;
}
inline constexpr std::array<unsigned char, 256> json_marks = json_char_marks();

class JsonChars {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;

    // The characters of text from its start.
    explicit JsonChars(std::string_view text, JsonProgress* progress = nullptr)
        : at_(text.data()),
          end_(text.data() + text.size()),
          limit_(progress ? std::min(end_, progress->next_release) : end_),
          number_start_(at_),
          number_end_(at_),
          progress_(progress) {
        if (at_ != end_) arrive();
    }

    // The first and the end of text.
    static std::pair<JsonChars, JsonChars> of(std::string_view text, JsonProgress* progress = nullptr) {
        return {JsonChars(text, progress), JsonChars(text.data() + text.size())};
    }

    char operator*() const { return replaced_ ? stand_in() : *at_; }

    JsonChars& operator++() {
        ++at_;
        if (progress_) progress_->at = at_;
        if (at_ >= limit_) {
            if (at_ == end_) return *this;
            release_behind(*progress_);
            limit_ = std::min(end_, progress_->next_release);
        }
        if (json_marks[static_cast<unsigned char>(*at_)] & watch_) arrive();
        return *this;
    }

    // The parser only compares against the end.
    bool operator==(const JsonChars& other) const { return at_ == other.at_; }
    bool operator!=(const JsonChars& other) const { return at_ != other.at_; }

private:
    explicit JsonChars(const char* end) : at_(end), end_(end), limit_(end), number_start_(end), number_end_(end) {}

    char stand_in() const {
        const auto k = static_cast<std::size_t>(at_ - number_start_);
        return k < largest_.size() ? largest_[k] : ' ';
    }

    // At a character that may change what follows: a quote, an escape, the
    // start of a number (its end found, and whether it is replaced).
    void arrive() {
        const char c = *at_;
        if (replaced_) {
            if (at_ < number_end_) return;
            replaced_ = false;
            watch_ = json_mark_outside;
        }
        if (in_string_) {
            if (escaped_) {
                escaped_ = false;
                watch_ = json_mark_inside;
            } else if (c == '\\') {
                escaped_ = true;
                watch_ = json_mark_every;
            } else if (c == '"') {
                in_string_ = false;
                watch_ = json_mark_outside;
            }
            return;
        }
        if (c == '"') {
            in_string_ = true;
            watch_ = json_mark_inside;
            return;
        }
        if (at_ < number_end_) return;
        const std::string_view rest(at_, static_cast<std::size_t>(end_ - at_));
        const std::size_t length = json_number_length(rest);
        if (length == 0) return;
        number_start_ = at_;
        number_end_ = at_ + length;
        if (beyond_double(rest.substr(0, length))) {
            // No number beyond a double is written shorter than this (2e308).
            replaced_ = true;
            watch_ = json_mark_every;
            largest_ = c == '-' ? "-1e308" : "1e308";
        }
    }

    const char* at_ = nullptr;
    const char* end_ = nullptr;
    const char* limit_ = nullptr;  // the end, or where to give back what was read
    const char* number_start_ = nullptr;
    const char* number_end_ = nullptr;
    JsonProgress* progress_ = nullptr;
    std::string_view largest_;
    unsigned char watch_ = json_mark_outside;  // which json_marks call arrive()
    bool replaced_ = false;
    bool in_string_ = false;
    bool escaped_ = false;
};

}  // namespace ribbonfall::import::detail
