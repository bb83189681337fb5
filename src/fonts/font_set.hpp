#pragma once
// The faces one FontMetrics measures with: fontconfig finds them, FreeType
// loads them, HarfBuzz shapes with them.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <fribidi.h>
#include <hb.h>

#include "code_points.hpp"
#include "fonts/text_shaper.hpp"

namespace ribbonfall::fonts {

class Face;

class FontSet {
public:
    struct Opened {
        std::unique_ptr<FontSet> fonts;  // null when no font could be loaded at all
        bool requested_family_found = false;
    };
    // The requested family, or stand_in_family in its place when it is not
    // installed. An empty font_directory means the machine's fontconfig setup.
    static Opened open(const std::string& family, const std::string& stand_in_family,
                       const std::filesystem::path& font_directory);

    ~FontSet();
    FontSet(const FontSet&) = delete;
    FontSet& operator=(const FontSet&) = delete;

    // The main face's family as the font names it.
    const std::string& family() const { return family_; }
    // The main face's file and its index there, as fontconfig gives them.
    const std::string& main_file() const { return main_file_; }
    int main_index() const { return main_index_; }
    // Distance between baselines of the main face, in ems.
    double line_height_em() const;
    // The main face's ascent and descent (positive below the baseline), in ems.
    double ascender_em() const;
    double descender_em() const;
    // Sum of the shaped advances of one line, in ems. Characters the main face
    // lacks go to fallback faces; emoji go to a colour face. The line is one
    // left-to-right paragraph of the Unicode bidirectional algorithm: its runs
    // of one face and one embedding level are shaped each in its direction and
    // laid out in visual order. With `glyphs`, the shaped glyphs are appended
    // to it as well, from left to right.
    double line_width_em(const CodePoints& line, std::vector<ShapedGlyph>* glyphs = nullptr);
    std::size_t shaping_calls() const { return shaping_calls_; }

private:
    struct Match {
        std::string file;
        int index = 0;
        std::vector<std::string> families;
    };
    struct ConfigRelease {
        void operator()(FcConfig* config) const { FcConfigDestroy(config); }
    };
    struct LibraryRelease {
        void operator()(FT_Library library) const { FT_Done_FreeType(library); }
    };
    struct BufferRelease {
        void operator()(hb_buffer_t* buffer) const { hb_buffer_destroy(buffer); }
    };

    FontSet(FcConfig* config, FT_Library library);

    std::optional<Match> match(FcPattern* pattern) const;
    std::optional<Match> match_family(const std::string& family) const;
    Face* face(const std::string& file, int index);
    Face* face_for(std::uint32_t c, bool prefer_colour);
    Face* colour_face(std::uint32_t c);
    Face* text_fallback(std::uint32_t c);
    struct Run {
        std::size_t begin = 0;
        std::size_t end = 0;
        FriBidiLevel level = 0;
    };
    void find_embedding_levels(const CodePoints& line);
    void order_runs_visually();
    double shape_em(const CodePoints& line, const Run& run, const Face& face, double pen_em,
                    std::vector<ShapedGlyph>* glyphs);

    // Declared in release order: faces go before the library that made them.
    std::unique_ptr<FcConfig, ConfigRelease> config_;
    std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryRelease> library_;
    std::map<std::pair<std::string, int>, std::unique_ptr<Face>> faces_;  // by file and index
    std::vector<Face*> load_order_;
    Face* main_ = nullptr;
    std::string family_;
    std::string main_file_;
    int main_index_ = 0;
    std::unordered_map<std::uint32_t, Face*> colour_face_for_;    // null: no colour face has it
    std::unordered_map<std::uint32_t, Face*> text_fallback_for_;  // null: no face has it
    std::unique_ptr<hb_buffer_t, BufferRelease> buffer_;
    std::vector<Face*> faces_of_line_;
    std::vector<FriBidiCharType> bidi_types_;
    std::vector<FriBidiBracketType> bracket_types_;
    std::vector<FriBidiLevel> levels_;
    std::vector<Run> runs_;
    std::size_t shaping_calls_ = 0;
};

}  // namespace ribbonfall::fonts
