#include "font_set.hpp"

#include <algorithm>
#include <limits>

#include <hb-ft.h>

namespace ribbonfall::fonts {

namespace {

// Whatever a face says about its line height, outside this it is broken and
// one em is the better guess.
constexpr double min_sensible_line_height_em = 0.5;
constexpr double max_sensible_line_height_em = 5.0;

// A face that states no sensible ascent and descent: most of the em above the baseline.
constexpr double default_ascender_em = 0.88;
constexpr double default_descender_em = 0.12;

double sensible_line_height(double em) {
    return em >= min_sensible_line_height_em && em <= max_sensible_line_height_em ? em : 1.0;
}

const FcChar8* fc_text(const std::string& text) { return reinterpret_cast<const FcChar8*>(text.c_str()); }

// Family names compare as fontconfig compares them when matching: ignoring case.
bool same_family(const std::string& a, const std::string& b) { return FcStrCmpIgnoreCase(fc_text(a), fc_text(b)) == 0; }

constexpr FcChar8 user_cache_setup[] =
    R"(<?xml version="1.0"?><fontconfig><cachedir prefix="xdg">fontconfig</cachedir></fontconfig>)";

struct PatternRelease {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternRelease>;

Pattern pattern_for_character(std::uint32_t c) {
    Pattern pattern(FcPatternCreate());
    FcCharSet* characters = FcCharSetCreate();
    FcCharSetAddChar(characters, c);
    FcPatternAddCharSet(pattern.get(), FC_CHARSET, characters);  // the pattern keeps its own reference
    FcCharSetDestroy(characters);
    return pattern;
}

}  // namespace

// One loaded face with the HarfBuzz font that shapes with it. Advances come
// in the font's units (outline faces, unscaled so one shaping serves every
// size) or in 26.6 pixels of the selected strike (bitmap faces such as the
// colour emoji font); em_per_unit turns either into ems.
class Face {
public:
    static std::unique_ptr<Face> load(FT_Library library, const std::string& file, int index) {
        FT_Face ft_face = nullptr;
        if (FT_New_Face(library, file.c_str(), index, &ft_face) != 0) return nullptr;
        std::unique_ptr<Face> face(new Face(ft_face));
        if (FT_IS_SCALABLE(ft_face) && ft_face->units_per_EM > 0) {
            hb_face_t* shaping_face = hb_ft_face_create_referenced(ft_face);
            face->font_ = hb_font_create(shaping_face);
            hb_face_destroy(shaping_face);
            // fontconfig puts a variable font's named instance in the high bits.
            if (const int instance = index >> 16; instance > 0) {
                hb_font_set_var_named_instance(face->font_, static_cast<unsigned>(instance - 1));
            }
            int x_scale = 0;
            int y_scale = 0;
            hb_font_get_scale(face->font_, &x_scale, &y_scale);
            if (x_scale <= 0) return nullptr;
            face->em_per_unit_ = 1.0 / x_scale;
            // Ascender, descender and line gap as browsers take them (typographic ones when the font says so).
            hb_font_extents_t extents{};
            if (hb_font_get_h_extents(face->font_, &extents) != 0) {
                face->line_height_em_ =
                    static_cast<double>(extents.ascender - extents.descender + extents.line_gap) / x_scale;
                face->ascender_em_ = static_cast<double>(extents.ascender) / x_scale;
                face->descender_em_ = static_cast<double>(-extents.descender) / x_scale;
            }
        } else if (FT_HAS_FIXED_SIZES(ft_face) && ft_face->num_fixed_sizes > 0) {
            // The largest strike gives the most precise advances; they scale to any size.
            FT_Int largest = 0;
            for (FT_Int i = 1; i < ft_face->num_fixed_sizes; ++i) {
                if (ft_face->available_sizes[i].y_ppem > ft_face->available_sizes[largest].y_ppem) largest = i;
            }
            if (FT_Select_Size(ft_face, largest) != 0) return nullptr;
            const FT_Bitmap_Size& strike = ft_face->available_sizes[largest];
            const FT_Pos ppem = strike.x_ppem > 0 ? strike.x_ppem : strike.y_ppem;  // 26.6 pixels
            if (ppem <= 0) return nullptr;
            face->font_ = hb_ft_font_create_referenced(ft_face);
            // Advances need the bitmaps' metrics only; decoding every emoji image would cost four times as much.
            hb_ft_font_set_load_flags(face->font_, FT_LOAD_DEFAULT | FT_LOAD_BITMAP_METRICS_ONLY);
            face->em_per_unit_ = 1.0 / static_cast<double>(ppem);
            face->line_height_em_ = static_cast<double>(ft_face->size->metrics.height) / static_cast<double>(ppem);
            face->ascender_em_ = static_cast<double>(ft_face->size->metrics.ascender) / static_cast<double>(ppem);
            face->descender_em_ = static_cast<double>(-ft_face->size->metrics.descender) / static_cast<double>(ppem);
            face->strike_ppem_ = static_cast<double>(ppem) / 64.0;
        } else {
            return nullptr;
        }
        face->line_height_em_ = sensible_line_height(face->line_height_em_);
        if (!(face->ascender_em_ + face->descender_em_ > 0 &&
              face->ascender_em_ + face->descender_em_ <= max_sensible_line_height_em)) {
            face->ascender_em_ = default_ascender_em;
            face->descender_em_ = default_descender_em;
        }
        return face;
    }

    ~Face() {
        hb_font_destroy(font_);  // drops its reference to the FreeType face first
        FT_Done_Face(ft_face_);
    }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    bool has(std::uint32_t c) const {
        hb_codepoint_t glyph = 0;
        return hb_font_get_nominal_glyph(font_, c, &glyph) != 0;
    }
    bool colour() const { return FT_HAS_COLOR(ft_face_); }
    hb_font_t* font() const { return font_; }
    double em_per_unit() const { return em_per_unit_; }
    double line_height_em() const { return line_height_em_; }
    double ascender_em() const { return ascender_em_; }
    double descender_em() const { return descender_em_; }
    FT_Face ft_face() const { return ft_face_; }
    // Pixels per em of the selected strike of a bitmap face; 0 for an outline face.
    double strike_ppem() const { return strike_ppem_; }

private:
    explicit Face(FT_Face ft_face) : ft_face_(ft_face) {}

    FT_Face ft_face_;
    hb_font_t* font_ = nullptr;
    double em_per_unit_ = 0;
    double line_height_em_ = 1.0;
    double ascender_em_ = 0;
    double descender_em_ = 0;
    double strike_ppem_ = 0;
};

FontSet::FontSet(FcConfig* config, FT_Library library)
    : config_(config), library_(library), buffer_(hb_buffer_create()) {}

FontSet::~FontSet() = default;

FontSet::Opened FontSet::open(const std::string& family, const std::string& stand_in_family,
                              const std::filesystem::path& font_directory) {
    FcConfig* config = nullptr;
    if (font_directory.empty()) {
        // A setup of its own rather than fontconfig's process-wide one: nothing
        // shared between requests, and all of it freed with the FontSet (the
        // shared one leaks a little on first use).
        config = FcInitLoadConfigAndFonts();
    } else {
        config = FcConfigCreate();
        if (config != nullptr) {
            // Scans are cached where fontconfig keeps the user's caches, so the next start is quick.
            FcConfigParseAndLoadFromMemory(config, user_cache_setup, FcFalse);
            FcConfigAppFontAddDir(config, fc_text(font_directory.string()));
        }
    }
    if (config == nullptr) return {};
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        FcConfigDestroy(config);
        return {};
    }
    std::unique_ptr<FontSet> fonts(new FontSet(config, library));

    Opened opened;
    std::optional<Match> found = fonts->match_family(family);
    // fontconfig answers every request with some font: the family is there
    // only if the answer carries its name.
    opened.requested_family_found =
        found && std::any_of(found->families.begin(), found->families.end(),
                             [&](const std::string& name) { return same_family(name, family); });
    if (!opened.requested_family_found) found = fonts->match_family(stand_in_family);
    if (!found) return opened;
    fonts->main_ = fonts->face(found->file, found->index);
    if (fonts->main_ == nullptr) return opened;
    fonts->main_file_ = found->file;
    fonts->main_index_ = found->index;
    fonts->family_ = found->families.empty() ? found->file : found->families.front();
    if (opened.requested_family_found) {
        for (const std::string& name : found->families) {
            if (same_family(name, family)) fonts->family_ = name;
        }
    }
    opened.fonts = std::move(fonts);
    return opened;
}

std::optional<FontSet::Match> FontSet::match(FcPattern* pattern) const {
    if (pattern == nullptr) return std::nullopt;
    FcConfigSubstitute(config_.get(), pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    Pattern matched(FcFontMatch(config_.get(), pattern, &result));
    FcChar8* file = nullptr;
    if (!matched || FcPatternGetString(matched.get(), FC_FILE, 0, &file) != FcResultMatch) return std::nullopt;
    Match found;
    found.file = reinterpret_cast<const char*>(file);
    if (FcPatternGetInteger(matched.get(), FC_INDEX, 0, &found.index) != FcResultMatch) found.index = 0;
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(matched.get(), FC_FAMILY, i, &name) == FcResultMatch; ++i) {
        found.families.emplace_back(reinterpret_cast<const char*>(name));
    }
    return found;
}

std::optional<FontSet::Match> FontSet::match_family(const std::string& family) const {
    Pattern pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FAMILY, fc_text(family));
    return match(pattern.get());
}

Face* FontSet::face(const std::string& file, int index) {
    auto [it, added] = faces_.try_emplace({file, index});
    if (added) {
        it->second = Face::load(library_.get(), file, index);
        if (it->second) load_order_.push_back(it->second.get());
    }
    return it->second.get();  // null for a file FreeType cannot use, remembered as such
}

Face* FontSet::colour_face(std::uint32_t c) {
    auto [it, added] = colour_face_for_.try_emplace(c, nullptr);
    if (!added) return it->second;
    const auto loaded = std::find_if(load_order_.begin(), load_order_.end(),
                                     [&](const Face* face) { return face->colour() && face->has(c); });
    if (loaded != load_order_.end()) return it->second = *loaded;
    Pattern pattern = pattern_for_character(c);
    FcPatternAddBool(pattern.get(), FC_COLOR, FcTrue);
    if (const std::optional<Match> found = match(pattern.get())) {
        Face* candidate = face(found->file, found->index);
        if (candidate != nullptr && candidate->colour() && candidate->has(c)) it->second = candidate;
    }
    return it->second;
}

Face* FontSet::text_fallback(std::uint32_t c) {
    auto [it, added] = text_fallback_for_.try_emplace(c, nullptr);
    if (!added) return it->second;
    // A face already in use keeps a text in fewer fonts and spares a query.
    const auto loaded = std::find_if(load_order_.begin(), load_order_.end(),
                                     [&](const Face* face) { return !face->colour() && face->has(c); });
    if (loaded != load_order_.end()) return it->second = *loaded;
    // Close to the main family in style where fontconfig has a choice.
    Pattern pattern = pattern_for_character(c);
    FcPatternAddString(pattern.get(), FC_FAMILY, fc_text(family_));
    if (const std::optional<Match> found = match(pattern.get())) {
        Face* candidate = face(found->file, found->index);
        if (candidate != nullptr && candidate->has(c)) it->second = candidate;
    }
    return it->second;
}

Face* FontSet::face_for(std::uint32_t c, bool prefer_colour) {
    if (prefer_colour) {
        if (Face* colour = colour_face(c)) return colour;
    }
    if (main_->has(c)) return main_;
    if (Face* fallback = text_fallback(c)) return fallback;
    return main_;  // nothing has it: the main face's missing-glyph box is what shows
}

double FontSet::line_height_em() const { return main_->line_height_em(); }
double FontSet::ascender_em() const { return main_->ascender_em(); }
double FontSet::descender_em() const { return main_->descender_em(); }

void FontSet::find_embedding_levels(const CodePoints& line) {
    const std::size_t count = line.size();
    levels_.assign(count, 0);
    // Only a right-to-left character, embedding, override or isolate gives
    // an odd level, which turns text round: without one, the line keeps its
    // logical order.
    const bool any_raised = std::any_of(line.begin(), line.end(),
                                        [](std::uint32_t c) { return FRIBIDI_IS_RTL(fribidi_get_bidi_type(c)) != 0; });
    if (!any_raised) return;
    bidi_types_.resize(count);
    fribidi_get_bidi_types(line.data(), static_cast<FriBidiStrIndex>(count), bidi_types_.data());
    bracket_types_.resize(count);
    fribidi_get_bracket_types(line.data(), static_cast<FriBidiStrIndex>(count), bidi_types_.data(),
                              bracket_types_.data());
    // Left to right as the paragraph's direction, as subtitle renderers take
    // a line: "abc שלום 123" keeps "abc" first.
    FriBidiParType direction = FRIBIDI_PAR_LTR;
    if (fribidi_get_par_embedding_levels_ex(bidi_types_.data(), bracket_types_.data(),
                                            static_cast<FriBidiStrIndex>(count), &direction, levels_.data()) == 0) {
        levels_.assign(count, 0);  // out of memory in FriBidi: the logical order is what can be drawn
    }
}

void FontSet::order_runs_visually() {
    // Rule L2: from the highest level down to the lowest odd one, every
    // stretch of runs at that level or above turns round.
    FriBidiLevel highest = 0;
    FriBidiLevel lowest_odd = std::numeric_limits<FriBidiLevel>::max();
    for (const Run& run : runs_) {
        highest = std::max(highest, run.level);
        if (run.level % 2 == 1) lowest_odd = std::min(lowest_odd, run.level);
    }
    for (FriBidiLevel level = highest; level >= lowest_odd && level > 0; --level) {
        for (auto first = runs_.begin(); first != runs_.end();) {
            if (first->level < level) {
                ++first;
                continue;
            }
            auto last = first;
            while (last != runs_.end() && last->level >= level) ++last;
            std::reverse(first, last);
            first = last;
        }
    }
}

double FontSet::line_width_em(const CodePoints& line, std::vector<ShapedGlyph>* glyphs) {
    const std::size_t count = line.size();
    faces_of_line_.assign(count, nullptr);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t c = line[i];
        if (i > 0 && joins_previous(c)) {
            faces_of_line_[i] = faces_of_line_[i - 1];
            continue;
        }
        const std::uint32_t next = i + 1 < count ? line[i + 1] : 0;
        // The element after a joiner in an emoji sequence stays in colour, so the sequence can form one glyph.
        const bool joins_emoji = i > 0 && line[i - 1] == zero_width_joiner && faces_of_line_[i - 1]->colour();
        const bool prefer_colour = next == emoji_presentation_selector || joins_emoji ||
                                   (has_emoji_presentation(c) && next != text_presentation_selector);
        faces_of_line_[i] = face_for(c, prefer_colour);
    }
    find_embedding_levels(line);
    runs_.clear();
    for (std::size_t begin = 0; begin < count;) {
        std::size_t end = begin + 1;
        while (end < count && faces_of_line_[end] == faces_of_line_[begin] && levels_[end] == levels_[begin]) ++end;
        runs_.push_back({begin, end, levels_[begin]});
        begin = end;
    }
    order_runs_visually();
    double width = 0;
    for (const Run& run : runs_) width += shape_em(line, run, *faces_of_line_[run.begin], width, glyphs);
    return std::max(width, 0.0);
}

double FontSet::shape_em(const CodePoints& line, const Run& run, const Face& face, double pen_em,
                         std::vector<ShapedGlyph>* glyphs) {
    hb_buffer_t* buffer = buffer_.get();
    hb_buffer_clear_contents(buffer);
    // The whole line goes in as context so shaping at the run's edges sees its neighbours.
    hb_buffer_add_utf32(buffer, line.data(), static_cast<int>(line.size()), static_cast<unsigned>(run.begin),
                        static_cast<int>(run.end - run.begin));
    // A right-to-left run's glyphs come out from its visual left, mirrored where they have mirrors.
    hb_buffer_set_direction(buffer, run.level % 2 == 1 ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(face.font(), buffer, nullptr, 0);
    ++shaping_calls_;
    unsigned int glyph_count = 0;
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &glyph_count);
    double advance = 0;
    for (unsigned int i = 0; i < glyph_count; ++i) advance += positions[i].x_advance;
    if (glyphs != nullptr) {
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, nullptr);
        const double scale = face.em_per_unit();
        double pen = 0;
        for (unsigned int i = 0; i < glyph_count; ++i) {
            glyphs->push_back({face.ft_face(), infos[i].codepoint, pen_em + (pen + positions[i].x_offset) * scale,
                               positions[i].y_offset * scale, face.strike_ppem()});
            pen += positions[i].x_advance;
        }
    }
    return advance * face.em_per_unit();
}

}  // namespace ribbonfall::fonts
