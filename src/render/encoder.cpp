#include "encoder.hpp"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/imgutils.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/opt.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ribbonfall/error.hpp"

namespace ribbonfall::render {

namespace {

constexpr int io_buffer_bytes = 1 << 20;
// ProRes quantiser scale: 1 is the finest; 2 keeps text edges and colours intact.
constexpr int prores_quantiser = 2;
// Frames from one key frame to the next in both WebM streams (libvpx's own
// most), so a player can start at the same frames in both.
constexpr std::int64_t webm_key_interval = 128;

void set_option(AVCodecContext* context, const char* name, const char* value) {
    av_opt_set(context->priv_data, name, value, 0);
}

}  // namespace

FormatTraits traits_of(VideoFormat format) {
    switch (format) {
    case VideoFormat::ProRes: return {"prores_ks", AV_PIX_FMT_YUVA444P10LE, "mov", true};
    case VideoFormat::Png: return {"png", AV_PIX_FMT_RGBA, nullptr, true};
    case VideoFormat::Qtrle: return {"qtrle", AV_PIX_FMT_ARGB, "mov", false};
    case VideoFormat::Webm: return {"libvpx-vp9", AV_PIX_FMT_YUVA420P, "webm", false};
    }
    return {"prores_ks", AV_PIX_FMT_YUVA444P10LE, "mov", true};
}

Colours colours_of(AVPixelFormat pixels) {
    switch (pixels) {
    // Images: sRGB, which FFmpeg's png encoder writes as an sRGB chunk (with
    // its cHRM and gAMA) when a frame has these primaries and this transfer.
    case AV_PIX_FMT_RGBA: return {AVCOL_PRI_BT709, AVCOL_TRC_IEC61966_2_1, AVCOL_SPC_RGB, AVCOL_RANGE_JPEG};
    // RGB video (QuickTime Animation): HD primaries and transfer; no YUV
    // matrix applies, so the matrix says RGB, and RGB pixels are full range.
    case AV_PIX_FMT_ARGB: return {AVCOL_PRI_BT709, AVCOL_TRC_BT709, AVCOL_SPC_RGB, AVCOL_RANGE_JPEG};
    // YUV video: HD colours in video range, as editors expect and as
    // RowConverter converts.
    default: return {AVCOL_PRI_BT709, AVCOL_TRC_BT709, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG};
    }
}

std::string av_failure(const std::string& what, int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return "cannot render: " + what + ": " + text;
}

Result<CodecContext> open_encoder(VideoFormat format, int width, int height, FrameRate rate, int threads,
                                  bool global_header, bool alpha) {
    using R = Result<CodecContext>;
    const FormatTraits traits = traits_of(format);
    const AVCodec* codec = avcodec_find_encoder_by_name(traits.codec);
    if (!codec) return R::failure(std::string("cannot render: this FFmpeg has no ") + traits.codec + " encoder");
    CodecContext context(avcodec_alloc_context3(codec));
    if (!context) return R::failure("cannot render: out of memory");
    AVCodecContext* c = context.get();
    c->width = width;
    c->height = height;
    // WebM's colour and alpha are each a stream of plain 4:2:0 pictures.
    c->pix_fmt = format == VideoFormat::Webm ? AV_PIX_FMT_YUV420P : traits.pixel_format;
    c->time_base = AVRational{static_cast<int>(rate.den), static_cast<int>(rate.num)};
    c->framerate = AVRational{static_cast<int>(rate.num), static_cast<int>(rate.den)};
    c->sample_aspect_ratio = AVRational{1, 1};
    c->thread_count = threads;
    if (global_header) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const Colours colours = colours_of(traits.pixel_format);
    c->colorspace = colours.matrix;
    c->color_primaries = colours.primaries;
    c->color_trc = colours.transfer;
    c->color_range = colours.range;
    switch (format) {
    case VideoFormat::ProRes:
        set_option(c, "profile", "4444");
        set_option(c, "vendor", "apl0");  // read as Apple's by editors that look
        // One fine quantiser for every slice: the encoder's own search for one
        // takes three times as long and picks about the same.
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = FF_QP2LAMBDA * prores_quantiser;
        break;
    case VideoFormat::Webm:
        // libvpx's real-time mode at its fastest: four and a half times the
        // speed of its good mode at cpu-used 4, and at crf 22 the same colour
        // PSNR as that mode at 24. The alpha is lossless, at about the same
        // speed: the real-time mode's lossy alpha leaves faint alpha on
        // frames that should be wholly transparent.
        set_option(c, "deadline", "realtime");
        set_option(c, "cpu-used", "8");
        if (alpha) {
            set_option(c, "lossless", "1");
        } else {
            c->bit_rate = 0;  // constant quality
            set_option(c, "crf", "22");
        }
        set_option(c, "row-mt", "1");
        // No look-ahead or alternate reference: one packet for each frame as
        // it comes, so the two streams' packets pair up, and memory stays at
        // a few frames at 4K.
        set_option(c, "auto-alt-ref", "0");
        set_option(c, "lag-in-frames", "0");
        c->gop_size = static_cast<int>(webm_key_interval);
        break;
    case VideoFormat::Png:
        // zlib's fastest level: 40 % less time than its default, for images about 8 % larger.
        c->compression_level = 1;
        break;
    case VideoFormat::Qtrle: break;
    }
    if (const int error = avcodec_open2(c, codec, nullptr); error < 0) {
        return R::failure(av_failure(std::string("cannot open the ") + traits.codec + " encoder", error));
    }
    return R::success(std::move(context));
}

// ---- StreamEncoder

namespace {

// Matroska's BlockAddID for data the codec itself reads: VP9's alpha.
constexpr std::uint64_t codec_block_addition = 1;

// The row length of the alpha pictures' mid-grey chroma.
int neutral_chroma_stride(int width) { return FFALIGN((width + 1) / 2, 64); }

// `view` made a picture of its own over some of `source`'s planes (set by
// the caller), holding references to the source's pixels and to `extra`.
Status start_view(const AVFrame& source, AVFrame* view, const AVBufferRef* extra) {
    av_frame_unref(view);
    view->format = AV_PIX_FMT_YUV420P;
    view->width = source.width;
    view->height = source.height;
    if (const int error = av_frame_copy_props(view, &source); error < 0) {
        return av_failure("no memory for a frame", error);
    }
    view->buf[0] = av_buffer_ref(source.buf[0]);
    if (extra) view->buf[1] = av_buffer_ref(extra);
    if (!view->buf[0] || (extra && !view->buf[1])) return "cannot render: out of memory";
    return Status::success();
}

}  // namespace

Result<std::unique_ptr<StreamEncoder>> StreamEncoder::open(VideoFormat format, int width, int height, FrameRate rate,
                                                           int threads, bool global_header) {
    using R = Result<std::unique_ptr<StreamEncoder>>;
    std::unique_ptr<StreamEncoder> encoder(new StreamEncoder());
    auto main = open_encoder(format, width, height, rate, threads, global_header);
    if (!main) return R::failure(main.error());
    encoder->main_ = std::move(main).value();
    encoder->packet_.reset(av_packet_alloc());
    if (!encoder->packet_) return R::failure("cannot render: out of memory");
    if (format != VideoFormat::Webm) return R::success(std::move(encoder));

    auto alpha = open_encoder(format, width, height, rate, threads, global_header, true);
    if (!alpha) return R::failure(alpha.error());
    encoder->alpha_ = std::move(alpha).value();
    encoder->colour_view_.reset(av_frame_alloc());
    encoder->alpha_view_.reset(av_frame_alloc());
    // One mid-grey chroma plane, read as both chroma planes of the alpha pictures.
    const std::size_t chroma_bytes =
        static_cast<std::size_t>(neutral_chroma_stride(width)) * static_cast<std::size_t>((height + 1) / 2);
    encoder->neutral_chroma_.reset(av_buffer_alloc(chroma_bytes));
    if (!encoder->colour_view_ || !encoder->alpha_view_ || !encoder->neutral_chroma_) {
        return R::failure("cannot render: out of memory");
    }
    std::memset(encoder->neutral_chroma_->data, 128, chroma_bytes);
    return R::success(std::move(encoder));
}

Status StreamEncoder::send_split(AVFrame* frame) {
    AVFrame* colour = nullptr;
    AVFrame* alpha = nullptr;
    if (frame) {
        colour = colour_view_.get();
        alpha = alpha_view_.get();
        if (Status step = start_view(*frame, colour, nullptr); !step) return step;
        if (Status step = start_view(*frame, alpha, neutral_chroma_.get()); !step) return step;
        for (int plane = 0; plane < 3; ++plane) {
            colour->data[plane] = frame->data[plane];
            colour->linesize[plane] = frame->linesize[plane];
        }
        alpha->data[0] = frame->data[3];
        alpha->linesize[0] = frame->linesize[3];
        alpha->data[1] = alpha->data[2] = neutral_chroma_->data;
        alpha->linesize[1] = alpha->linesize[2] = neutral_chroma_stride(frame->width);
    }
    if (const int error = avcodec_send_frame(main_.get(), colour); error < 0) {
        return av_failure("cannot encode a frame", error);
    }
    if (const int error = avcodec_send_frame(alpha_.get(), alpha); error < 0) {
        return av_failure("cannot encode a frame", error);
    }
    for (;;) {
        Packet packet(av_packet_alloc());
        if (!packet) return "cannot render: out of memory";
        const int error = avcodec_receive_packet(alpha_.get(), packet.get());
        if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) return Status::success();
        if (error < 0) return av_failure("cannot encode a frame", error);
        alpha_packets_.push_back(std::move(packet));
    }
}

Status StreamEncoder::join_alpha(AVPacket& colour) {
    if (alpha_packets_.empty() || alpha_packets_.front()->pts != colour.pts) {
        return "cannot render: the alpha stream is out of step with the colour";
    }
    const Packet alpha = std::move(alpha_packets_.front());
    alpha_packets_.pop_front();
    std::uint8_t* addition = av_packet_new_side_data(&colour, AV_PKT_DATA_MATROSKA_BLOCKADDITIONAL,
                                                     static_cast<std::size_t>(alpha->size) + 8);
    if (!addition) return "cannot render: out of memory";
    AV_WB64(addition, codec_block_addition);
    std::memcpy(addition + 8, alpha->data, static_cast<std::size_t>(alpha->size));
    // A player may start only where both streams start afresh.
    if (!(alpha->flags & AV_PKT_FLAG_KEY)) colour.flags &= ~AV_PKT_FLAG_KEY;
    return Status::success();
}

Status StreamEncoder::encode(AVFrame* frame, const Write& write) {
    if (alpha_) {
        if (frame) frame->pict_type = frame->pts % webm_key_interval == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        if (Status step = send_split(frame); !step) return step;
    } else if (const int error = avcodec_send_frame(main_.get(), frame); error < 0) {
        return av_failure("cannot encode a frame", error);
    }
    for (;;) {
        const int error = avcodec_receive_packet(main_.get(), packet_.get());
        if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) return Status::success();
        if (error < 0) return av_failure("cannot encode a frame", error);
        Status written = alpha_ ? join_alpha(*packet_) : Status::success();
        if (written) written = write(*packet_);
        av_packet_unref(packet_.get());
        if (!written) return written;
    }
}

// ---- RowConverter

Result<std::unique_ptr<RowConverter>> RowConverter::create(int width, int height, AVPixelFormat target) {
    using R = Result<std::unique_ptr<RowConverter>>;
    Scale scale(sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, target, SWS_BILINEAR | SWS_ACCURATE_RND,
                               nullptr, nullptr, nullptr));
    if (!scale) return R::failure("cannot render: no conversion to the encoder's pixels");
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    // From full-range RGB to video-range YUV (ignored for RGB targets).
    sws_setColorspaceDetails(scale.get(), bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    return R::success(std::unique_ptr<RowConverter>(new RowConverter(width, std::move(scale))));
}

FramePool::FramePool(int width, int height, AVPixelFormat format)
    : width_(width),
      height_(height),
      format_(format),
      size_(av_image_get_buffer_size(format, width, height, alignment)) {
    // FFmpeg's vector code may touch a little past the last row, as its own frames allow.
    constexpr std::size_t padding = 1024;
    if (size_ > 0) pool_.reset(av_buffer_pool_init(static_cast<std::size_t>(size_) + padding, nullptr));
}

Result<Frame> FramePool::get() {
    using R = Result<Frame>;
    if (size_ < 0) return R::failure(av_failure("no frame of this size", size_));
    Frame frame(av_frame_alloc());
    if (!pool_ || !frame) return R::failure("cannot render: out of memory");
    frame->width = width_;
    frame->height = height_;
    frame->format = format_;
    const Colours colours = colours_of(format_);
    frame->color_primaries = colours.primaries;
    frame->color_trc = colours.transfer;
    frame->colorspace = colours.matrix;
    frame->color_range = colours.range;
    frame->buf[0] = av_buffer_pool_get(pool_.get());
    if (!frame->buf[0]) return R::failure("cannot render: out of memory");
    if (const int error = av_image_fill_arrays(frame->data, frame->linesize, frame->buf[0]->data, format_, width_,
                                               height_, alignment);
        error < 0) {
        return R::failure(av_failure("no frame of this size", error));
    }
    return R::success(std::move(frame));
}

void RowConverter::convert(const std::uint32_t* rows, int top, int count, AVFrame* frame) {
    const auto* source = reinterpret_cast<const std::uint8_t*>(rows);
    const int stride = width_ * 4;
    sws_scale(scale_.get(), &source, &stride, top, count, frame->data, frame->linesize);
}

// ---- ContainerWriter

namespace {

int write_descriptor(void* opaque, std::uint8_t* data, int size) {
    auto* state = static_cast<std::pair<int, int*>*>(opaque);
    int left = size;
    while (left > 0) {
        const ssize_t n = ::write(state->first, data, static_cast<std::size_t>(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            *state->second = errno;
            return AVERROR(errno);
        }
        data += n;
        left -= static_cast<int>(n);
    }
    return size;
}

std::int64_t seek_descriptor(void* opaque, std::int64_t offset, int whence) {
    auto* state = static_cast<std::pair<int, int*>*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat st;
        return ::fstat(state->first, &st) == 0 ? st.st_size : AVERROR(errno);
    }
    const off_t at = ::lseek(state->first, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

}  // namespace

Error ContainerWriter::failure(const std::string& what, int error) const {
    if (os_error_ != 0) return Error::io(os_error_);
    return av_failure(what, error);
}

Result<std::unique_ptr<ContainerWriter>> ContainerWriter::open(int fd, VideoFormat format,
                                                               const AVCodecContext& encoder) {
    using R = Result<std::unique_ptr<ContainerWriter>>;
    std::unique_ptr<ContainerWriter> writer(new ContainerWriter());
    writer->fd_ = fd;
    writer->encoder_time_base_ = encoder.time_base;
    const FormatTraits traits = traits_of(format);
    if (const int error = avformat_alloc_output_context2(&writer->format_, nullptr, traits.container, nullptr);
        error < 0) {
        return R::failure(av_failure(std::string("no ") + traits.container + " container", error));
    }
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(io_buffer_bytes));
    auto* state = new std::pair<int, int*>(fd, &writer->os_error_);
    writer->io_ = avio_alloc_context(buffer, io_buffer_bytes, 1, state, nullptr, write_descriptor, seek_descriptor);
    if (!buffer || !writer->io_) {
        av_free(buffer);
        delete state;
        return R::failure("cannot render: out of memory");
    }
    writer->format_->pb = writer->io_;
    writer->format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    writer->stream_ = avformat_new_stream(writer->format_, nullptr);
    if (!writer->stream_) return R::failure("cannot render: out of memory");
    if (const int error = avcodec_parameters_from_context(writer->stream_->codecpar, &encoder); error < 0) {
        return R::failure(av_failure("cannot describe the stream", error));
    }
    writer->stream_->time_base = encoder.time_base;
    writer->stream_->avg_frame_rate = encoder.framerate;
    writer->stream_->r_frame_rate = encoder.framerate;
    if (format == VideoFormat::Webm) {
        // Tells players that the VP9 stream carries its alpha beside it.
        av_dict_set(&writer->stream_->metadata, "alpha_mode", "1", 0);
        writer->stream_->codecpar->format = AV_PIX_FMT_YUVA420P;
    }
    if (const int error = avformat_write_header(writer->format_, nullptr); error < 0) {
        return R::failure(writer->failure("cannot start the container", error));
    }
    return R::success(std::move(writer));
}

ContainerWriter::~ContainerWriter() {
    if (io_) {
        delete static_cast<std::pair<int, int*>*>(io_->opaque);
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    if (format_) avformat_free_context(format_);
}

Status ContainerWriter::write(AVPacket& packet) {
    av_packet_rescale_ts(&packet, encoder_time_base_, stream_->time_base);
    packet.stream_index = stream_->index;
    if (const int error = av_interleaved_write_frame(format_, &packet); error < 0) {
        return failure("cannot write a frame", error);
    }
    return Status::success();
}

Status ContainerWriter::finish() {
    if (const int error = av_write_trailer(format_); error < 0) return failure("cannot end the container", error);
    avio_flush(io_);
    if (io_->error < 0) return failure("cannot end the container", io_->error);
    return Status::success();
}

}  // namespace ribbonfall::render
