#pragma once
// Large answers handed to the page as a download from the program's own
// scheme instead of through the bridge: a QWebChannel message carries its
// text escaped inside another JSON text, which for a scene of 100,000 titles
// costs seconds; a same-origin request reads the bytes once.

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ribbonfall::app {

class AnswerStore {
public:
    static constexpr std::string_view prefix = "/answers/";
    // Answers at least this long go through the store.
    static constexpr std::size_t large = 256 * 1024;
    // Kept until fetched; the oldest goes when more are waiting than this.
    static constexpr std::size_t kept = 4;

    // Keeps the text and answers the path the page fetches it from: the
    // prefix and 32 random hex digits.
    std::string put(std::string text);
    // The text for a path, handed out once.
    std::optional<std::shared_ptr<const std::string>> take(std::string_view path);

private:
    std::mutex mutex_;
    std::deque<std::pair<std::string, std::shared_ptr<const std::string>>> answers_;
};

}  // namespace ribbonfall::app
