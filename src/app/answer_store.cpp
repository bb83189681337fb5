/*
 * Keeps texts under random paths in a locked queue: put files one and drops the oldest past the
 * limit, and take hands each out once.
 */
#include "app/answer_store.hpp"

#include <random>

#include "text/hex.hpp"

namespace ribbonfall::app {

std::string AnswerStore::put(std::string text) {
    std::random_device device;
    std::string path(prefix);
    // Each digit comes from the low four bits of one random draw, made before the lock is taken.
    for (int i = 0; i < 32; ++i) path += text::hex_digits[device() & 15];
    std::lock_guard lock(mutex_);
    answers_.emplace_back(path, std::make_shared<const std::string>(std::move(text)));
    while (answers_.size() > kept) answers_.pop_front();
    return path;
}

std::optional<std::shared_ptr<const std::string>> AnswerStore::take(std::string_view path) {
    std::lock_guard lock(mutex_);
    for (auto it = answers_.begin(); it != answers_.end(); ++it) {
        if (it->first != path) continue;
        // Moved out before erasing, so a second take of this path finds nothing.
        auto text = std::move(it->second);
        answers_.erase(it);
        return text;
    }
    return std::nullopt;
}

}  // namespace ribbonfall::app
