/*
 * Cuts one face of a font file down to the glyphs a text needs and returns the result as an
 * OpenType file in a string. The file is read into a HarfBuzz blob, the face is opened at the
 * given index, and a subset input is filled with the characters. HarfBuzz then makes the subset,
 * and its bytes are copied out. Any failure along the way, or a result larger than
 * max_subset_bytes, gives an empty string.
 */
#include "font_subset.hpp"

#include <memory>

#include <hb-subset.h>
#include <hb.h>

namespace ribbonfall::fonts {

namespace {

struct BlobRelease {
    void operator()(hb_blob_t* blob) const { hb_blob_destroy(blob); }
};
struct FaceRelease {
    void operator()(hb_face_t* face) const { hb_face_destroy(face); }
};
struct InputRelease {
    void operator()(hb_subset_input_t* input) const { hb_subset_input_destroy(input); }
};

}  // namespace

std::string subset_font_file(const std::string& file, int index, std::span<const char32_t> characters) {
    const std::unique_ptr<hb_blob_t, BlobRelease> blob(hb_blob_create_from_file_or_fail(file.c_str()));
    if (!blob) return {};
    const std::unique_ptr<hb_face_t, FaceRelease> face(
        hb_face_create(blob.get(), static_cast<unsigned>(index) & 0xFFFFu));
    // hb_face_create does not fail with null, so a face with no glyphs is how an unreadable or
    // wrong index shows.
    if (hb_face_get_glyph_count(face.get()) == 0) return {};
    const std::unique_ptr<hb_subset_input_t, InputRelease> input(hb_subset_input_create_or_fail());
    if (!input) return {};
    hb_set_t* unicodes = hb_subset_input_unicode_set(input.get());
    for (const char32_t c : characters) hb_set_add(unicodes, static_cast<hb_codepoint_t>(c));
    // hb_set_add reports nothing itself; a failed allocation would cut a subset missing
    // characters.
    if (hb_set_allocation_successful(unicodes) == 0) return {};
    const std::unique_ptr<hb_face_t, FaceRelease> cut(hb_subset_or_fail(face.get(), input.get()));
    if (!cut) return {};
    // Referencing the subset face's blob serialises it into one OpenType file.
    const std::unique_ptr<hb_blob_t, BlobRelease> bytes(hb_face_reference_blob(cut.get()));
    unsigned int length = 0;
    const char* data = hb_blob_get_data(bytes.get(), &length);
    if (data == nullptr || length == 0 || length > max_subset_bytes) return {};
    // The bytes are copied here because the blob that owns them is destroyed on return.
    return std::string(data, length);
}

}  // namespace ribbonfall::fonts
