#pragma once
// FFmpeg's side of a render: each format's encoder and its settings, straight
// BGRA rows converted to the encoder's pixels, and the container written to
// an open file.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "render/video.hpp"
#include "ribbonfall/result.hpp"

namespace ribbonfall::render {

struct CodecContextFree {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScaleFree {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextFree>;
using Frame = std::unique_ptr<AVFrame, FrameFree>;
using Packet = std::unique_ptr<AVPacket, PacketFree>;
using Scale = std::unique_ptr<SwsContext, ScaleFree>;
struct BufferUnref {
    void operator()(AVBufferRef* buffer) const { av_buffer_unref(&buffer); }
};
using Buffer = std::unique_ptr<AVBufferRef, BufferUnref>;

struct FormatTraits {
    const char* codec;
    AVPixelFormat pixel_format;
    const char* container;  // null: each frame its own file
    // Every frame encoded on its own (intra-only), so frames may be encoded
    // at once on several threads and their packets written in order.
    bool independent_frames;
};
FormatTraits traits_of(VideoFormat format);

// What a format's pixels mean, written in the stream (codec parameters and
// the mov `colr` atom), on every frame, and into PNG's colour chunks.
struct Colours {
    AVColorPrimaries primaries;
    AVColorTransferCharacteristic transfer;
    AVColorSpace matrix;
    AVColorRange range;
};
Colours colours_of(AVPixelFormat pixels);

// "cannot render: " and FFmpeg's text for the error.
std::string av_failure(const std::string& what, int error);

// The format's encoder, opened; `threads` for its own threading. WebM's
// frames are encoded as two VP9 streams, `alpha` opens the second.
Result<CodecContext> open_encoder(VideoFormat format, int width, int height, FrameRate rate, int threads,
                                  bool global_header, bool alpha = false);

// The stream the container holds, encoded frame after frame in order. WebM's
// is two VP9 encoders: the colour at libvpx's real-time speed and the alpha,
// as the picture of a second stream, lossless, so pixels meant transparent
// stay exactly 0 and titles keep their edges; each alpha packet rides in
// its colour packet's block additions, where WebM players read it.
class StreamEncoder {
public:
    static Result<std::unique_ptr<StreamEncoder>> open(VideoFormat format, int width, int height, FrameRate rate,
                                                       int threads, bool global_header);
    // What the container describes.
    const AVCodecContext& stream() const { return *main_; }
    // Encodes one frame (null: the end, which finishes the stream) and hands
    // every packet done so far, in order, to `write`.
    using Write = std::function<Status(AVPacket&)>;
    Status encode(AVFrame* frame, const Write& write);

private:
    StreamEncoder() = default;
    Status send_split(AVFrame* frame);
    Status join_alpha(AVPacket& colour);

    CodecContext main_;
    CodecContext alpha_;  // WebM only
    Packet packet_;
    std::deque<Packet> alpha_packets_;  // done, waiting for their colour packets
    Frame colour_view_;                 // the drawn frame's colour planes, then its alpha,
    Frame alpha_view_;                  // each seen as a frame of its own
    Buffer neutral_chroma_;             // the alpha stream's chroma: mid grey
};

// Frames of the encoder's pixels for every drawing thread. Their pixels go
// back to the pool once the encoder, too, is done with them, so memory stays
// at the frames in flight rather than whatever the allocator keeps.
class FramePool {
public:
    FramePool(int width, int height, AVPixelFormat format);
    Result<Frame> get();

private:
    struct PoolFree {
        void operator()(AVBufferPool* pool) const { av_buffer_pool_uninit(&pool); }
    };
    static constexpr int alignment = 64;
    int width_;
    int height_;
    AVPixelFormat format_;
    int size_;
    std::unique_ptr<AVBufferPool, PoolFree> pool_;
};

// Rows of straight BGRA, top to bottom in bands, into a frame of the encoder's pixels.
class RowConverter {
public:
    static Result<std::unique_ptr<RowConverter>> create(int width, int height, AVPixelFormat target);
    // Bands must come in order, each starting where the last ended.
    void convert(const std::uint32_t* rows, int top, int count, AVFrame* frame);

private:
    RowConverter(int width, Scale scale) : width_(width), scale_(std::move(scale)) {}
    int width_;
    Scale scale_;
};

// A container written to an open descriptor (left open).
class ContainerWriter {
public:
    static Result<std::unique_ptr<ContainerWriter>> open(int fd, VideoFormat format, const AVCodecContext& encoder);
    ~ContainerWriter();
    ContainerWriter(const ContainerWriter&) = delete;
    ContainerWriter& operator=(const ContainerWriter&) = delete;

    // The packet's times are in the encoder's time base.
    Status write(AVPacket& packet);
    Status finish();

private:
    ContainerWriter() = default;
    Error failure(const std::string& what, int error) const;

    AVFormatContext* format_ = nullptr;
    AVIOContext* io_ = nullptr;
    AVStream* stream_ = nullptr;
    AVRational encoder_time_base_{1, 1};
    int fd_ = -1;
    int os_error_ = 0;  // the descriptor's error, reported as such
};

}  // namespace ribbonfall::render
