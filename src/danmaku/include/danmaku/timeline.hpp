#pragma once
// The timeline document: one video track per comment, each holding an
// optional gap up to the comment's start frame and then its text clip.

#include <span>
#include <string>
#include <string_view>

#include "danmaku/json_value.hpp"
#include "danmaku/random.hpp"
#include "danmaku/text_form.hpp"
#include "danmaku/types.hpp"

namespace danmaku {

// Every time value of the document counts frames at `frame_rate`.
json::Value rational_time(double frame_rate, json::Value frames);
json::Value time_range(double frame_rate, std::int64_t duration_frames);

// One comment's clip, in the colour already drawn for it.
json::Value build_clip(const DanmakuItem& item, bool outside_stroke_enabled, double frame_rate,
                       std::string_view colour);

// The comment's track: "Video index+1", the gap when it starts after frame 0, the clip.
json::Value build_track(const DanmakuItem& item, bool outside_stroke_enabled, double frame_rate,
                        std::string_view colour);

// The document around the given tracks.
json::Value build_document(double frame_rate, json::Array tracks);

// The document's text, streamed into `out` track by track (each comment's
// colour drawn in schedule order); byte for byte the text of build_document
// over the comments' build_track, without ever holding more than one track.
void write_timeline(std::span<const DanmakuItem> items, double frame_rate, bool outside_stroke_enabled, Random& random,
                    text_form::Sink& out);

}  // namespace danmaku
