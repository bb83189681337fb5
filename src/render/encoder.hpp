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

// The format's encoder, opened; `threads` for its own threading.
Result<CodecContext, std::string> open_encoder(VideoFormat format, int width, int height, FrameRate rate, int threads,
                                               bool global_header);

// Frames of the encoder's pixels for every drawing thread. Their pixels go
// back to the pool once the encoder, too, is done with them, so memory stays
// at the frames in flight rather than whatever the allocator keeps.
class FramePool {
public:
    FramePool(int width, int height, AVPixelFormat format);
    Result<Frame, std::string> get();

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
    static Result<std::unique_ptr<RowConverter>, std::string> create(int width, int height, AVPixelFormat target);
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
    static Result<std::unique_ptr<ContainerWriter>, std::string> open(int fd, VideoFormat format,
                                                                      const AVCodecContext& encoder);
    ~ContainerWriter();
    ContainerWriter(const ContainerWriter&) = delete;
    ContainerWriter& operator=(const ContainerWriter&) = delete;

    // The packet's times are in the encoder's time base.
    std::optional<std::string> write(AVPacket& packet);
    std::optional<std::string> finish();

private:
    ContainerWriter() = default;
    std::string failure(const std::string& what, int error) const;

    AVFormatContext* format_ = nullptr;
    AVIOContext* io_ = nullptr;
    AVStream* stream_ = nullptr;
    AVRational encoder_time_base_{1, 1};
    int fd_ = -1;
    int os_error_ = 0;  // the descriptor's error, reported as such
};

}  // namespace ribbonfall::render
