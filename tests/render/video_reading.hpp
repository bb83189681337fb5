/*
 * Opens a media file, records its first stream's codec, pixel format, profile, frame rate, WebM
 * alpha tag and colour tags, then decodes every packet of that stream and converts each decoded
 * frame into a Picture of straight RGBA bytes. read_video drives the whole path and calls to_rgba
 * once for each frame the decoder returns, in the order they are returned. Picture::at and
 * fully_transparent read the byte vector that to_rgba fills. A file that cannot be opened, or a
 * decoder that cannot be found or opened, is reported through Video::error rather than thrown, and
 * whatever was read before that point stays in the Video.
 */
#pragma once
// Reads a rendered video back with FFmpeg's libraries, as an editor would:
// what the stream says it is, and every frame as straight RGBA.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <string>
#include <vector>

namespace render_test {

struct Rgba {
    // The fields are int so that differences such as value - wanted can go negative without
    // unsigned wraparound.
    int r = 0, g = 0, b = 0, a = 0;
};

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // straight alpha, rows top to bottom

    // Pixels are 4 bytes each, row after row with no padding, so (80, 36) in a 160-wide picture
    // starts at byte (36 * 160 + 80) * 4 = 23360. x and y must lie inside the picture, since
    // nothing here checks them.
    Rgba at(int x, int y) const {
        const std::uint8_t* p =
            rgba.data() +
            (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    // Only every fourth byte from index 3, the alpha channel, is looked at, and an empty picture
    // counts as transparent.
    bool fully_transparent() const {
        for (std::size_t i = 3; i < rgba.size(); i += 4) {
            if (rgba[i] != 0) return false;
        }
        return true;
    }
    // Two pictures are equal only when both sizes and every byte match, which lets two decoded
    // renders be compared exactly.
    friend bool operator==(const Picture&, const Picture&) = default;
};

struct Video {
    std::string error;  // empty when read
    AVCodecID codec = AV_CODEC_ID_NONE;
    std::string pixel_format;  // the stream's, as FFmpeg names it
    bool pixel_format_has_alpha = false;
    int profile = 0;
    AVRational frame_rate{0, 1};
    std::string alpha_mode;  // the stream's "alpha_mode" tag (WebM)
    // The stream's colour tags as ffprobe shows them ("bt709", "gbr", "tv", ...).
    std::string primaries, transfer, matrix, range;
    std::vector<Picture> frames;
};

inline Picture to_rgba(const AVFrame& frame) {
    Picture picture;
    picture.width = frame.width;
    picture.height = frame.height;
    // The buffer is sized to width * height * 4 so that sws_scale writes one packed RGBA plane
    // with no row padding.
    picture.rgba.resize(static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 4);
    const auto source = static_cast<AVPixelFormat>(frame.format);
    // Input and output sizes are the same, so the context only converts the pixel format, with
    // point sampling, accurate rounding and full horizontal chroma interpolation.
    SwsContext* scale = sws_getContext(frame.width, frame.height, source, frame.width, frame.height, AV_PIX_FMT_RGBA,
                                       SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    // The frame's own matrix and range, as a player that honours the tags
    // reads them: untagged YUV is read as BT.601, FFmpeg's default.
    const int* matrix = sws_getCoefficients(frame.colorspace);
    // Anything not tagged full (JPEG) range, unspecified included, is read as limited video range.
    const bool video_range = frame.color_range != AVCOL_RANGE_JPEG;
    // The source range flag is 0 for limited and 1 for full, and the output is always full-range
    // RGB. Brightness 0 with contrast and saturation at 1 << 16 (1.0 in 16.16 fixed point) leaves
    // the values unadjusted.
    sws_setColorspaceDetails(scale, matrix, video_range ? 0 : 1, matrix, 1, 0, 1 << 16, 1 << 16);
    std::uint8_t* planes[1] = {picture.rgba.data()};
    const int strides[1] = {frame.width * 4};
    sws_scale(scale, frame.data, frame.linesize, 0, frame.height, planes, strides);
    // A context is made and freed for each frame, so frames of differing size or format each get
    // their own.
    sws_freeContext(scale);
    return picture;
}

// `decoder`: a decoder by name (libvpx-vp9 reads WebM's alpha), else the stream's own.
inline Video read_video(const std::string& path, const char* decoder = nullptr) {
    Video video;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        video.error = "cannot open " + path;
        return video;
    }
    // The result is not checked; the call fills in stream parameters, such as the average frame
    // rate, that the header alone may lack.
    avformat_find_stream_info(format, nullptr);
    // Only the first stream is described and decoded, and packets of any other stream are skipped
    // below.
    const AVStream* stream = format->streams[0];
    video.codec = stream->codecpar->codec_id;
    const auto pixel_format = static_cast<AVPixelFormat>(stream->codecpar->format);
    if (const char* name = av_get_pix_fmt_name(pixel_format)) video.pixel_format = name;
    if (const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(pixel_format)) {
        video.pixel_format_has_alpha = (d->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
    }
    video.profile = stream->codecpar->profile;
    // FFmpeg returns null for values it has no name for, and those become "?".
    auto named = [](const char* name) { return std::string(name ? name : "?"); };
    video.primaries = named(av_color_primaries_name(stream->codecpar->color_primaries));
    video.transfer = named(av_color_transfer_name(stream->codecpar->color_trc));
    video.matrix = named(av_color_space_name(stream->codecpar->color_space));
    video.range = named(av_color_range_name(stream->codecpar->color_range));
    video.frame_rate = stream->avg_frame_rate;
    if (const AVDictionaryEntry* tag = av_dict_get(stream->metadata, "alpha_mode", nullptr, 0)) {
        video.alpha_mode = tag->value;
    }
    // A named decoder replaces the stream's own, and either lookup may give null, which is checked
    // once the context exists.
    const AVCodec* codec =
        decoder ? avcodec_find_decoder_by_name(decoder) : avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, stream->codecpar);
    if (!codec || avcodec_open2(context, codec, nullptr) < 0) {
        video.error = "no decoder";
    } else {
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        // Drains every frame the decoder has ready; a nonzero return (more input needed, or end of
        // stream) ends the loop.
        auto receive = [&] {
            while (avcodec_receive_frame(context, frame) == 0) {
                video.frames.push_back(to_rgba(*frame));
                // Unreferencing lets the same AVFrame be reused by the next receive.
                av_frame_unref(frame);
            }
        };
        while (av_read_frame(format, packet) >= 0) {
            // A packet the decoder refuses is dropped without draining and is never sent again.
            if (packet->stream_index == 0 && avcodec_send_packet(context, packet) == 0) receive();
            av_packet_unref(packet);
        }
        // A null packet puts the decoder into draining mode, so the last receive collects the
        // frames it still held back.
        avcodec_send_packet(context, nullptr);
        receive();
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
    // The context is freed on both paths, including when no decoder was found.
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return video;
}

}  // namespace render_test
