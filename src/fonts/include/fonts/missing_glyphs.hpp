#pragma once
// Which characters of the comments no installed font has: the overlay video
// draws each of them as the main face's missing-glyph box, and an editor or
// subtitle renderer falls back as its own fonts allow.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ribbonfall::fonts {

// Each distinct character is looked up once, up to this many; later new ones go unchecked.
inline constexpr std::size_t max_checked_characters = 10'000;
inline constexpr std::size_t max_named_characters = 20;
inline constexpr std::size_t max_named_comments = 3;
// A named comment is cut to about this many characters around its first missing one.
inline constexpr std::size_t max_comment_characters = 30;

struct MissingGlyphs {
    // Distinct characters that no font has, among those checked.
    std::uint64_t count = 0;
    // The first of them in the order the texts use them, each as UTF-8.
    std::vector<std::string> characters;
    // The first distinct texts that hold one, each on one line and cut with
    // "…" where it is long; the first holds the first character.
    std::vector<std::string> comments;
    // More distinct characters than max_checked_characters: some went unchecked.
    bool capped = false;
};

// The texts by index, for as many as the caller has.
using TextAt = std::function<std::string_view(std::size_t index)>;

// Looks every character that draws a glyph (not spaces, joiners, variation
// selectors or other format characters) up in the character sets of the
// installed fonts, as fontconfig lists them. An empty font_directory means
// the machine's fontconfig setup, otherwise only the fonts in that directory.
// Without any font, every such character is missing.
MissingGlyphs find_missing_glyphs(const TextAt& text_at, std::size_t text_count,
                                  const std::filesystem::path& font_directory = {});

}  // namespace ribbonfall::fonts
