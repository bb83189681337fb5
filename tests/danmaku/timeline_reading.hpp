/*
 * Parses a written timeline with nlohmann::json and walks each track's children in order. A
 * running frame position advances by every gap and clip duration, so a clip's start is the sum of
 * everything before it on its track. For each clip, the first two effect parameters are read as
 * Pan and Tilt key frames, and font family, size, colour and text are cut out of the title's HTML
 * span by substring search. A missing key throws from json::at, and an unparseable size throws
 * from std::stoul.
 */
#pragma once
// Reads a written timeline back into what an editor shows: every clip's
// place on its track, its Pan and Tilt key frames and its title's size and
// text. Tests check geometry on the file alone with it.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ribbonfall::danmaku::testing {

// One clip as read back. start and duration are frame counts, and start is measured from the
// track's beginning with gaps included.
struct ReadClip {
    std::size_t track = 0;               // 0-based position of its track
    std::int64_t start = 0;              // first frame on the timeline
    std::int64_t duration = 0;           // frames
    std::map<std::int64_t, double> pan;  // key frame -> value
    std::map<std::int64_t, double> tilt;
    std::uint32_t font_size = 0;
    std::string font_family;
    std::string colour;
    std::string text;
};

// rate comes from global_start_time. track_names keeps file order, and clips are ordered by track,
// then by position within the track.
struct ReadTimeline {
    double rate = 0;
    std::vector<std::string> track_names;
    std::vector<ReadClip> clips;
};

// Returns the text strictly between the first occurrence of before and the next occurrence of
// after it, or an empty string if either is missing. For example, between("a:12;b", "a:", ";")
// finds "a:" at 0, searches from 2, finds ';' at 4, and returns "12".
inline std::string between(const std::string& s, const std::string& before, const std::string& after) {
    const auto a = s.find(before);
    if (a == std::string::npos) return {};
    const auto from = a + before.size();
    const auto b = s.find(after, from);
    return b == std::string::npos ? std::string() : s.substr(from, b - from);
}

// Key frame numbers are JSON object keys, hence strings, so they are parsed with stoll. The
// std::map then orders them numerically, so "100" comes after "20".
inline std::map<std::int64_t, double> key_frames(const nlohmann::json& parameter) {
    std::map<std::int64_t, double> keys;
    for (const auto& [frame, key] : parameter.at("Key Frames").items()) {
        keys[std::stoll(frame)] = key.at("Value").get<double>();
    }
    return keys;
}

inline ReadTimeline read_timeline(const std::string& text) {
    const nlohmann::json root = nlohmann::json::parse(text);
    ReadTimeline timeline;
    timeline.rate = root.at("global_start_time").at("rate").get<double>();
    const auto& tracks = root.at("tracks").at("children");
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        timeline.track_names.push_back(tracks[t].at("name").get<std::string>());
        // at holds the total duration of the children already passed on this track, gaps included,
        // and restarts at 0 for each track.
        std::int64_t at = 0;
        for (const auto& child : tracks[t].at("children")) {
            const std::int64_t length = child.at("source_range").at("duration").at("value").get<std::int64_t>();
            // A gap only moves the position; it carries no effects or title to read.
            if (child.at("OTIO_SCHEMA") == "Gap.1") {
                at += length;
                continue;
            }
            ReadClip clip;
            clip.track = t;
            clip.start = at;
            clip.duration = length;
            const auto& parameters = child.at("effects").at(0).at("metadata").at("Resolve_OTIO").at("Parameters");
            clip.pan = key_frames(parameters.at(0));
            clip.tilt = key_frames(parameters.at(1));
            const std::string html = child.at("media_reference")
                                         .at("parameters")
                                         .at("Resolve_OTIO")
                                         .at(0)
                                         .at("Parameters")
                                         .at(1)
                                         .at("Title HTML")
                                         .get<std::string>();
            // Cutting the HTML at the span's opening tag keeps the later searches from matching
            // anything before it. If there is no span, find returns npos and substr throws.
            const std::string span = html.substr(html.find("<span style=\""));
            clip.font_family = between(span, " font-family:'", "';");
            clip.font_size =
                static_cast<std::uint32_t>(std::stoul(between(span, "; font-size:", "pt; font-weight:200")));
            // The text is located as what follows the colour value and the end of the style
            // attribute, so the colour must be read before the text.
            clip.colour = between(span, "color:", ";\">");
            clip.text = between(span, clip.colour + ";\">", "</span></p></body></html>");
            timeline.clips.push_back(std::move(clip));
            at += length;
        }
    }
    return timeline;
}

}  // namespace ribbonfall::danmaku::testing
