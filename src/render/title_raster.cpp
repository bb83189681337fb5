#include "render/title_raster.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <new>
#include <string>

#include "fonts/text_shaper.hpp"
#include "shaper_source.hpp"

namespace ribbonfall::render {

namespace {

// Characters (code points) of UTF-8 text; a stray continuation byte is not one.
std::size_t characters_in(std::string_view text) {
    std::size_t count = 0;
    for (char c : text) count += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    return count;
}

std::string whole_pixels(double size) {
    return std::to_string(static_cast<long long>(std::llround(std::min(size, 1e15))));
}

// An index from a count that is never negative.
constexpr std::size_t at(int i) { return static_cast<std::size_t>(i); }

// FreeType's 26.6 fixed point in pixels.
constexpr double pixels(FT_Pos value) { return static_cast<double>(value) / 64.0; }

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "#rrggbb" or "#rgb" as 0xRRGGBB; white when it does not read.
std::uint32_t colour_value(std::string_view colour) {
    constexpr std::uint32_t white = 0xffffff;
    if (colour.size() != 7 && colour.size() != 4) return white;
    if (colour[0] != '#') return white;
    std::uint32_t value = 0;
    for (const char c : colour.substr(1)) {
        const int digit = hex_digit(c);
        if (digit < 0) return white;
        value =
            value << (colour.size() == 7 ? 4 : 8) | static_cast<std::uint32_t>(digit * (colour.size() == 7 ? 1 : 17));
    }
    return value;
}

// Two coverages of one pixel together, as one shape over another.
inline std::uint8_t united(std::uint32_t a, std::uint32_t b) {
    return static_cast<std::uint8_t>(a + b - (a * b + 127) / 255);
}

// A coverage layer of the title's picture, rows from the top.
struct Layer {
    std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
};

// FreeType's antialiased spans (scanlines counted upwards) into a layer.
void add_spans(int y, int count, const FT_Span* spans, void* user) {
    const Layer& layer = *static_cast<const Layer*>(user);
    const int row = layer.height - 1 - y;
    if (row < 0 || row >= layer.height) return;
    std::uint8_t* line = layer.pixels + static_cast<std::size_t>(row) * static_cast<std::size_t>(layer.width);
    for (int i = 0; i < count; ++i) {
        const int from = std::max<int>(spans[i].x, 0);
        const int to = std::min<int>(spans[i].x + spans[i].len, layer.width);
        for (int x = from; x < to; ++x) line[x] = united(line[x], spans[i].coverage);
    }
}

void render_outline(FT_Library library, FT_Outline& outline, Layer& layer) {
    FT_Raster_Params params{};
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = add_spans;
    params.user = &layer;
    params.clip_box = {0, 0, layer.width, layer.height};
    FT_Outline_Render(library, &outline, &params);
}

struct GlyphRelease {
    void operator()(FT_Glyph glyph) const { FT_Done_Glyph(glyph); }
};
using Glyph = std::unique_ptr<FT_GlyphRec_, GlyphRelease>;

struct StrokerRelease {
    void operator()(FT_Stroker stroker) const { FT_Stroker_Done(stroker); }
};
using Stroker = std::unique_ptr<FT_StrokerRec_, StrokerRelease>;

// One glyph where the title puts it: its pen point in pixels from the title's
// centre (x right, y down).
struct PlacedGlyph {
    FT_Face face = nullptr;
    unsigned index = 0;
    double x = 0;
    double y = 0;
    double scale = 0;  // bitmap glyphs: picture pixels per strike pixel; 0 for outlines
};

// A box in picture or title pixels (y down).
struct Box {
    double left = std::numeric_limits<double>::infinity();
    double top = std::numeric_limits<double>::infinity();
    double right = -std::numeric_limits<double>::infinity();
    double bottom = -std::numeric_limits<double>::infinity();
    bool empty() const { return !(left < right && top < bottom); }
    void add(double l, double t, double r, double b) {
        left = std::min(left, l);
        top = std::min(top, t);
        right = std::max(right, r);
        bottom = std::max(bottom, b);
    }
};

// Outlines in the font's units, scaled here to the title's exact size (a
// face's own sizes may round to whole pixels), unhinted as they are measured.
constexpr FT_Int32 outline_load = FT_LOAD_NO_SCALE;

// Font units to 26.6 pixels at the title's size, as a 16.16 factor.
FT_Fixed unit_scale(FT_Face face, double pixel_size) {
    return static_cast<FT_Fixed>(std::llround(pixel_size * 64.0 * 65536.0 / face->units_per_EM));
}

// The taps of a tent filter along one axis of a bitmap drawn `scale` times
// its size with its edge at `offset` picture pixels: bilinear when it grows,
// averaging over each picture pixel's footprint when it shrinks.
struct AxisTaps {
    int first = 0;  // first picture pixel
    int count = 0;
    int stride = 0;              // taps per picture pixel
    std::vector<int> source;     // first source pixel of each picture pixel
    std::vector<float> weights;  // `stride` per picture pixel, 0 past the source's edges
};

AxisTaps axis_taps(int source_length, double scale, double offset, int picture_length) {
    AxisTaps taps;
    const double radius = std::max(1.0, 1.0 / scale);  // source pixels
    taps.stride = static_cast<int>(std::floor(2 * radius)) + 2;
    const double reach = radius * scale;
    taps.first = std::clamp(static_cast<int>(std::floor(offset - reach)), 0, picture_length);
    const int end =
        std::clamp(static_cast<int>(std::ceil(offset + source_length * scale + reach)), taps.first, picture_length);
    taps.count = end - taps.first;
    taps.source.resize(static_cast<std::size_t>(taps.count));
    taps.weights.assign(static_cast<std::size_t>(taps.count) * static_cast<std::size_t>(taps.stride), 0.0f);
    for (int d = 0; d < taps.count; ++d) {
        const double centre = (taps.first + d + 0.5 - offset) / scale - 0.5;
        const int low = static_cast<int>(std::ceil(centre - radius));
        const int high = std::min(static_cast<int>(std::floor(centre + radius)), low + taps.stride - 1);
        double sum = 0;
        for (int i = low; i <= high; ++i) sum += 1 - std::abs(i - centre) / radius;
        taps.source[static_cast<std::size_t>(d)] = low;
        if (!(sum > 0)) continue;
        for (int i = low; i <= high; ++i) {
            if (i < 0 || i >= source_length) continue;  // transparent past the edges
            taps.weights[static_cast<std::size_t>(d) * static_cast<std::size_t>(taps.stride) +
                         static_cast<std::size_t>(i - low)] =
                static_cast<float>((1 - std::abs(i - centre) / radius) / sum);
        }
    }
    return taps;
}

// A bitmap glyph resampled to its place: premultiplied ARGB over the picture
// rows and columns the taps name.
struct Resampled {
    AxisTaps columns;
    AxisTaps rows;
    std::vector<std::uint32_t> pixels;
};

// A source pixel as premultiplied (a, r, g, b); gray bitmaps are white.
std::array<float, 4> source_pixel(const FT_Bitmap& bitmap, int x, int y) {
    const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
    if (bitmap.pixel_mode == FT_PIXEL_MODE_BGRA) {
        const unsigned char* p = row + 4 * x;
        return {static_cast<float>(p[3]), static_cast<float>(p[2]), static_cast<float>(p[1]), static_cast<float>(p[0])};
    }
    const float level = bitmap.num_grays > 1 ? row[x] * 255.0f / static_cast<float>(bitmap.num_grays - 1) : 0.0f;
    return {level, level, level, level};
}

void resample(const FT_Bitmap& bitmap, double left, double top, double scale, int width, int height, Resampled& out) {
    const int source_width = static_cast<int>(bitmap.width);
    const int source_height = static_cast<int>(bitmap.rows);
    out.columns = axis_taps(source_width, scale, left, width);
    out.rows = axis_taps(source_height, scale, top, height);
    const auto columns = static_cast<std::size_t>(out.columns.count);
    const auto rows = static_cast<std::size_t>(out.rows.count);
    // Across first, into every source row; then down.
    std::vector<std::array<float, 4>> across(static_cast<std::size_t>(source_height) * columns);
    out.pixels.assign(rows * columns, 0);
    for (int sy = 0; sy < source_height; ++sy) {
        for (std::size_t d = 0; d < columns; ++d) {
            std::array<float, 4> sum{};
            const float* w = out.columns.weights.data() + d * static_cast<std::size_t>(out.columns.stride);
            for (int k = 0; k < out.columns.stride; ++k) {
                if (w[k] == 0) continue;
                const std::array<float, 4> p = source_pixel(bitmap, out.columns.source[d] + k, sy);
                for (int c = 0; c < 4; ++c) sum[static_cast<std::size_t>(c)] += w[k] * p[static_cast<std::size_t>(c)];
            }
            across[static_cast<std::size_t>(sy) * columns + d] = sum;
        }
    }
    for (std::size_t r = 0; r < rows; ++r) {
        const float* w = out.rows.weights.data() + r * static_cast<std::size_t>(out.rows.stride);
        for (std::size_t d = 0; d < columns; ++d) {
            std::array<float, 4> sum{};
            for (int k = 0; k < out.rows.stride; ++k) {
                if (w[k] == 0) continue;
                const auto& p = across[static_cast<std::size_t>(out.rows.source[r] + k) * columns + d];
                for (int c = 0; c < 4; ++c) sum[static_cast<std::size_t>(c)] += w[k] * p[static_cast<std::size_t>(c)];
            }
            const auto alpha = static_cast<std::uint32_t>(std::clamp(std::lround(sum[0]), 0L, 255L));
            auto channel = [&](std::size_t c) {
                return static_cast<std::uint32_t>(std::clamp(std::lround(sum[c]), 0L, static_cast<long>(alpha)));
            };
            out.pixels[r * columns + d] = alpha << 24 | channel(1) << 16 | channel(2) << 8 | channel(3);
        }
    }
}

// Squared distances along one line to the nearest point where f is 0
// (Felzenszwalb and Huttenlocher's lower envelope of parabolas).
void squared_distances(const float* f, int n, float* d, int* v, float* z) {
    constexpr float far = 1e20f;
    int k = 0;
    v[0] = 0;
    z[0] = -far;
    z[1] = far;
    for (int q = 1; q < n; ++q) {
        float s = 0;
        for (;;) {
            const int p = v[k];
            const auto fq = static_cast<float>(q);
            const auto fp = static_cast<float>(p);
            s = ((f[q] + fq * fq) - (f[p] + fp * fp)) / (2.0f * (fq - fp));
            if (s > z[k] || k == 0) break;
            --k;
        }
        if (s <= z[k]) {
            // Only with k == 0: the new parabola is lower everywhere.
            v[0] = q;
            z[0] = -far;
            z[1] = far;
            continue;
        }
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = far;
    }
    k = 0;
    for (int q = 0; q < n; ++q) {
        while (z[k + 1] < static_cast<float>(q)) ++k;
        const float dq = static_cast<float>(q - v[k]);
        d[q] = dq * dq + f[v[k]];
    }
}

// The black edge around a bitmap glyph: every picture pixel within `radius`
// of the glyph's edge (where its alpha reaches half), antialiased, united
// with the stroke layer, as the stroker draws around an outline.
void outline_bitmap(const Resampled& glyph, double radius, Layer& stroke) {
    const int pad = static_cast<int>(std::ceil(radius)) + 1;
    const int left = std::max(glyph.columns.first - pad, 0);
    const int top = std::max(glyph.rows.first - pad, 0);
    const int right = std::min(glyph.columns.first + glyph.columns.count + pad, stroke.width);
    const int bottom = std::min(glyph.rows.first + glyph.rows.count + pad, stroke.height);
    const int w = right - left;
    const int h = bottom - top;
    if (w <= 0 || h <= 0) return;
    constexpr float far = 1e20f;
    std::vector<float> grid(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), far);
    for (int r = 0; r < glyph.rows.count; ++r) {
        for (int c = 0; c < glyph.columns.count; ++c) {
            const std::uint32_t p =
                glyph.pixels[static_cast<std::size_t>(r) * static_cast<std::size_t>(glyph.columns.count) +
                             static_cast<std::size_t>(c)];
            if ((p >> 24) >= 128) {
                grid[static_cast<std::size_t>(glyph.rows.first + r - top) * static_cast<std::size_t>(w) +
                     static_cast<std::size_t>(glyph.columns.first + c - left)] = 0;
            }
        }
    }
    const int longest = std::max(w, h);
    std::vector<float> line(static_cast<std::size_t>(longest));
    std::vector<float> out(static_cast<std::size_t>(longest));
    std::vector<int> v(static_cast<std::size_t>(longest));
    std::vector<float> z(static_cast<std::size_t>(longest) + 1);
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) line[at(y)] = grid[at(y) * at(w) + at(x)];
        squared_distances(line.data(), h, out.data(), v.data(), z.data());
        for (int y = 0; y < h; ++y) grid[at(y) * at(w) + at(x)] = out[at(y)];
    }
    for (int y = 0; y < h; ++y) {
        float* row = grid.data() + at(y) * at(w);
        std::copy(row, row + w, line.begin());
        squared_distances(line.data(), w, row, v.data(), z.data());
        std::uint8_t* target =
            stroke.pixels + static_cast<std::size_t>(top + y) * static_cast<std::size_t>(stroke.width) + left;
        for (int x = 0; x < w; ++x) {
            // The glyph's edge lies half a pixel past its last solid pixel's centre.
            const double cover = std::clamp(radius + 1.0 - std::sqrt(static_cast<double>(row[x])), 0.0, 1.0);
            if (cover > 0) target[x] = united(target[x], static_cast<std::uint32_t>(std::lround(cover * 255)));
        }
    }
}

// The glyphs of a title where it puts them, and the box their ink (with the
// outline) covers.
struct Placement {
    std::vector<PlacedGlyph> glyphs;
    Box box;
    double advance = 0;  // the widest line's
};

// Each line centred on the point as the page's canvas centres text: half
// its advance to the left, and the lines' block so that the middle of the
// first line's ascent and the last line's descent sits on the point.
Placement place_glyphs(fonts::TextShaper& shaper, std::string_view text, double pixel_size, double radius) {
    Placement placement;
    const std::vector<fonts::ShapedLine> lines = shaper.shape(text);
    const double line_height = shaper.line_height() * pixel_size;
    double baseline = (shaper.ascender() - shaper.descender()) * pixel_size / 2.0 -
                      static_cast<double>(lines.size() - 1) * line_height / 2.0;
    for (const fonts::ShapedLine& line : lines) {
        const double left = -line.width * pixel_size / 2.0;
        placement.advance = std::max(placement.advance, line.width * pixel_size);
        for (const fonts::ShapedGlyph& shaped : line.glyphs) {
            PlacedGlyph glyph{shaped.face, shaped.index, left + shaped.x * pixel_size, baseline - shaped.y * pixel_size,
                              0};
            FT_Face face = glyph.face;
            if (shaped.strike_ppem > 0) {
                // The selected strike's metrics alone, for the box; the picture comes when drawn.
                if (FT_Load_Glyph(face, glyph.index, FT_LOAD_COLOR | FT_LOAD_BITMAP_METRICS_ONLY) != 0) continue;
                glyph.scale = pixel_size / shaped.strike_ppem;
                const FT_Glyph_Metrics& m = face->glyph->metrics;
                const double l = glyph.x + pixels(m.horiBearingX) * glyph.scale;
                const double t = glyph.y - pixels(m.horiBearingY) * glyph.scale;
                placement.box.add(l - radius, t - radius, l + pixels(m.width) * glyph.scale + radius,
                                  t + pixels(m.height) * glyph.scale + radius);
            } else {
                if (face->units_per_EM == 0 || FT_Load_Glyph(face, glyph.index, outline_load) != 0 ||
                    face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
                    continue;
                }
                FT_BBox cbox;
                FT_Outline_Get_CBox(&face->glyph->outline, &cbox);
                const FT_Fixed scale = unit_scale(face, pixel_size);
                cbox = {FT_MulFix(cbox.xMin, scale), FT_MulFix(cbox.yMin, scale), FT_MulFix(cbox.xMax, scale),
                        FT_MulFix(cbox.yMax, scale)};
                if (cbox.xMin >= cbox.xMax || cbox.yMin >= cbox.yMax) continue;  // a space
                placement.box.add(glyph.x + pixels(cbox.xMin) - radius, glyph.y - pixels(cbox.yMax) - radius,
                                  glyph.x + pixels(cbox.xMax) + radius, glyph.y - pixels(cbox.yMin) + radius);
            }
            placement.glyphs.push_back(glyph);
        }
        baseline += line_height;
    }
    return placement;
}

// Draws placed glyphs into a title's layers: outlines filled and stroked,
// bitmaps resampled to the title's size (colour ones into the picture itself).
class GlyphPainter {
public:
    GlyphPainter(TitleRaster& raster, Layer fill, Layer stroke, double radius, double pixel_size, int y_quarter)
        : raster_(raster),
          fill_(fill),
          stroke_(stroke),
          radius_(radius),
          pixel_size_(pixel_size),
          y_quarter_(y_quarter),
          to_x_(raster.origin_x),
          to_y_(raster.height - raster.origin_y - y_quarter / 4.0) {}

    // False only when FreeType has no memory for the stroker.
    bool paint(const PlacedGlyph& glyph) {
        if (glyph.scale > 0) {
            paint_bitmap(glyph);
            return true;
        }
        return paint_outline(glyph);
    }

private:
    void paint_bitmap(const PlacedGlyph& glyph) {
        FT_Face face = glyph.face;
        FT_Library library = face->glyph->library;
        if (FT_Load_Glyph(face, glyph.index, FT_LOAD_COLOR) != 0 || face->glyph->format != FT_GLYPH_FORMAT_BITMAP) {
            return;
        }
        FT_GlyphSlot slot = face->glyph;
        // Bitmaps of one or a few bits a pixel become 8-bit gray.
        struct Converted {
            FT_Library library;
            FT_Bitmap bitmap;
            ~Converted() { FT_Bitmap_Done(library, &bitmap); }
        } converted{library, {}};
        FT_Bitmap_Init(&converted.bitmap);
        const FT_Bitmap* bitmap = &slot->bitmap;
        if (bitmap->pixel_mode != FT_PIXEL_MODE_BGRA && bitmap->pixel_mode != FT_PIXEL_MODE_GRAY) {
            if (FT_Bitmap_Convert(library, bitmap, &converted.bitmap, 1) != 0) return;
            bitmap = &converted.bitmap;
        }
        Resampled resampled;
        resample(*bitmap, to_x_ + glyph.x + slot->bitmap_left * glyph.scale,
                 raster_.origin_y + y_quarter_ / 4.0 + glyph.y - slot->bitmap_top * glyph.scale, glyph.scale,
                 raster_.width, raster_.height, resampled);
        const bool in_colour = bitmap->pixel_mode == FT_PIXEL_MODE_BGRA;
        for (int r = 0; r < resampled.rows.count; ++r) {
            const std::size_t start = at(resampled.rows.first + r) * at(raster_.width) + at(resampled.columns.first);
            const std::uint32_t* from = resampled.pixels.data() + at(r) * at(resampled.columns.count);
            for (int c = 0; c < resampled.columns.count; ++c) {
                // A colour glyph keeps its own colours; a gray one is text in the title's colour.
                if (in_colour) {
                    raster_.pixels[start + at(c)] = over(from[c], raster_.pixels[start + at(c)]);
                } else {
                    fill_.pixels[start + at(c)] = united(fill_.pixels[start + at(c)], from[c] >> 24);
                }
            }
        }
        if (radius_ > 0) outline_bitmap(resampled, radius_, stroke_);
    }

    bool paint_outline(const PlacedGlyph& glyph) {
        FT_Face face = glyph.face;
        FT_Library library = face->glyph->library;
        if (FT_Load_Glyph(face, glyph.index, outline_load) != 0 || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
            return true;
        }
        FT_Glyph loaded = nullptr;
        if (FT_Get_Glyph(face->glyph, &loaded) != 0) return true;
        Glyph outline(loaded);
        const FT_Fixed scale = unit_scale(face, pixel_size_);
        FT_Matrix to_pixels{scale, 0, 0, scale};
        FT_Vector delta{static_cast<FT_Pos>(std::lround((to_x_ + glyph.x) * 64)),
                        static_cast<FT_Pos>(std::lround((to_y_ - glyph.y) * 64))};
        FT_Glyph_Transform(outline.get(), &to_pixels, &delta);
        render_outline(library, reinterpret_cast<FT_OutlineGlyph>(outline.get())->outline, fill_);
        if (radius_ <= 0) return true;
        if (!stroker_) {
            FT_Stroker made = nullptr;
            if (FT_Stroker_New(library, &made) != 0) return false;
            stroker_.reset(made);
            FT_Stroker_Set(stroker_.get(), static_cast<FT_Fixed>(std::lround(radius_ * 64)), FT_STROKER_LINECAP_ROUND,
                           FT_STROKER_LINEJOIN_ROUND, 0);
        }
        FT_Glyph stroked = outline.release();
        const FT_Error stroke_error = FT_Glyph_Stroke(&stroked, stroker_.get(), 1);
        outline.reset(stroked);
        if (stroke_error != 0) return true;
        render_outline(library, reinterpret_cast<FT_OutlineGlyph>(outline.get())->outline, stroke_);
        return true;
    }

    TitleRaster& raster_;
    Layer fill_;
    Layer stroke_;
    double radius_;
    double pixel_size_;
    int y_quarter_;
    // Title pixels (y down from the centre) to FreeType's (y up from the picture's bottom).
    double to_x_;
    double to_y_;
    Stroker stroker_;
};

// The fill over its black outline: red is then the fill's coverage, alpha the whole title's.
void compose(TitleRaster& raster, const std::vector<std::uint8_t>& fill, const std::vector<std::uint8_t>& stroke,
             bool has_bitmaps) {
    for (std::size_t i = 0; i < fill.size(); ++i) {
        const std::uint32_t f = fill[i];
        const std::uint32_t alpha = !stroke.empty() ? united(stroke[i], f) : f;
        if (has_bitmaps) {
            raster.pixels[i] = over(raster.pixels[i], covered_pixel(raster.colour, alpha, f));
            raster.coverage[i] = TitleRaster::cover(raster.pixels[i] >> 24, f);
        } else {
            raster.coverage[i] = TitleRaster::cover(alpha, f);
        }
    }
}

}  // namespace

std::string title_excerpt(std::string_view text) {
    constexpr std::size_t shown = 12;
    std::size_t end = 0;
    for (std::size_t count = 0; end < text.size(); ++end) {
        if ((static_cast<unsigned char>(text[end]) & 0xc0) != 0x80 && count++ == shown) break;
    }
    std::string excerpt = "“";
    excerpt.append(text.substr(0, end));
    if (end < text.size()) excerpt += "…";
    excerpt += "”";
    return excerpt;
}

TitleDrawer::TitleDrawer(std::string family, double outline_width)
    : family_(std::move(family)), outline_width_(outline_width) {}

TitleDrawer::~TitleDrawer() = default;

Result<std::unique_ptr<fonts::TextShaper>> TitleDrawer::take_shaper() const {
    {
        std::lock_guard lock(idle_mutex_);
        if (!idle_.empty()) {
            std::unique_ptr<fonts::TextShaper> shaper = std::move(idle_.back());
            idle_.pop_back();
            return Result<std::unique_ptr<fonts::TextShaper>>::success(std::move(shaper));
        }
    }
    return open_title_shaper(family_);
}

void TitleDrawer::give_back(std::unique_ptr<fonts::TextShaper> shaper) const {
    if (!shaper) return;
    std::lock_guard lock(idle_mutex_);
    idle_.push_back(std::move(shaper));
}

Result<TitleRaster> TitleDrawer::draw(std::string_view text, std::string_view colour, double pixel_size,
                                      int y_quarter) const {
    using R = Result<TitleRaster>;
    TitleRaster raster;
    if (text.empty() || !(pixel_size > 0)) return R::success(std::move(raster));
    const auto too_large = [&] {
        return R::failure("title too large to draw: " + title_excerpt(text) + " at " + whole_pixels(pixel_size) +
                          " px");
    };
    // Checked before the text is shaped: shaping and outlines grow with both.
    if (pixel_size > max_title_side) return too_large();
    if (const std::size_t characters = characters_in(text); characters > max_title_characters) {
        return R::failure("title too long to draw: " + title_excerpt(text) + " has " + std::to_string(characters) +
                          " characters, at most " + std::to_string(max_title_characters));
    }
    const auto no_memory = [&] {
        return R::failure("cannot render: no memory to draw " + title_excerpt(text) + " (" +
                          std::to_string(raster.width) + "x" + std::to_string(raster.height) + " pixels)");
    };

    auto taken = take_shaper();
    if (!taken) return R::failure("cannot render: " + taken.error().display());
    std::unique_ptr<fonts::TextShaper> shaper = std::move(taken.value());
    if (!shaper) return R::failure("cannot render: no font found to draw " + title_excerpt(text));
    struct GiveBack {
        const TitleDrawer& drawer;
        std::unique_ptr<fonts::TextShaper>& shaper;
        ~GiveBack() { drawer.give_back(std::move(shaper)); }
    } give_back{*this, shaper};

    const double radius = outline_width_ / 2.0;
    Placement placed;
    try {
        placed = place_glyphs(*shaper, text, pixel_size, radius);
    } catch (const std::bad_alloc&) {
        return no_memory();
    }
    raster.advance = placed.advance;
    const Box& box = placed.box;
    if (box.empty()) return R::success(std::move(raster));

    const double margin = radius + 2.0;
    const double wide = (box.right - box.left) + 2 * margin + 2;
    const double high = (box.bottom - box.top) + 2 * margin + 3;
    if (!(wide <= max_title_side && high <= max_title_side && wide * high <= static_cast<double>(max_title_pixels))) {
        return too_large();
    }
    raster.origin_x = static_cast<int>(std::ceil(margin - box.left));
    raster.origin_y = static_cast<int>(std::ceil(margin - box.top));
    raster.width = raster.origin_x + static_cast<int>(std::ceil(box.right + margin));
    raster.height = raster.origin_y + static_cast<int>(std::ceil(box.bottom + margin)) + 1;
    raster.colour = colour_value(colour);
    const bool has_bitmaps = std::any_of(placed.glyphs.begin(), placed.glyphs.end(),
                                         [](const PlacedGlyph& glyph) { return glyph.scale > 0; });

    const std::size_t area = static_cast<std::size_t>(raster.width) * static_cast<std::size_t>(raster.height);
    std::vector<std::uint8_t> fill_pixels;
    std::vector<std::uint8_t> stroke_pixels;
    try {
        fill_pixels.assign(area, 0);
        if (radius > 0) stroke_pixels.assign(area, 0);
        if (has_bitmaps) raster.pixels.assign(area, 0);
        raster.coverage.resize(area);
        raster.spans.reserve(static_cast<std::size_t>(raster.height));
        GlyphPainter painter(raster, {fill_pixels.data(), raster.width, raster.height},
                             {stroke_pixels.data(), raster.width, raster.height}, radius, pixel_size, y_quarter);
        for (const PlacedGlyph& glyph : placed.glyphs) {
            if (!painter.paint(glyph)) return no_memory();
        }
    } catch (const std::bad_alloc&) {
        return no_memory();
    }
    compose(raster, fill_pixels, stroke_pixels, has_bitmaps);
    raster.find_spans();
    return R::success(std::move(raster));
}

}  // namespace ribbonfall::render
