#pragma once
// Fast text for tracks. Every track of a document has the same text apart from
// a few values (its number, start and length in frames, height, font size,
// colour and comment), so the text of one track built the ordinary way, with
// marker values in those places, is cut at the markers once per document and
// each comment's track is then written by filling the gaps. Whether a track has
// a gap, and the sign of its length (which orders its key frames), change the
// shape, so there is one stencil per shape, made when first needed.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "danmaku/text_form.hpp"
#include "danmaku/types.hpp"

namespace danmaku {

class TrackStencil {
public:
    TrackStencil(double frame_rate, bool outside_stroke_enabled, int depth);

    // The track's text at the stencil's depth, exactly as write_value(build_track(...)) writes it.
    void write(const DanmakuItem& item, std::string_view colour, text_form::Sink& out);

    enum class Slot { TrackNumber, StartFrame, DurationFrames, VerticalOffset, FontSize, Colour, Text };

private:
    struct Piece {
        std::string text;  // written as is, then the slot's value
        std::optional<Slot> slot;
    };
    using Shape = std::vector<Piece>;

    const Shape& shape_for(const DanmakuItem& item);
    Shape make_shape(bool has_gap, int duration_sign) const;

    double frame_rate_;
    bool outside_stroke_enabled_;
    int depth_;
    std::array<std::optional<Shape>, 6> shapes_;
};

}  // namespace danmaku
