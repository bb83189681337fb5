#pragma once
// A font file cut down to the glyphs a text uses, for a file that carries its font.

#include <cstddef>
#include <span>
#include <string>

namespace ribbonfall::fonts {

// Larger subsets are not embedded: a player would read a huge file slowly, and
// a subtitle file is not the place for a whole font.
inline constexpr std::size_t max_subset_bytes = std::size_t{32} << 20;

// The face at `index` of `file` (fontconfig's index: a collection's face in
// the low 16 bits) with the glyphs of `characters` and what shaping them
// needs, as an OpenType file whose name table keeps the face's names. Empty
// when the file cannot be read, HarfBuzz cannot cut it, or the result is
// larger than max_subset_bytes.
std::string subset_font_file(const std::string& file, int index, std::span<const char32_t> characters);

}  // namespace ribbonfall::fonts
