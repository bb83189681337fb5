#include "render/renderer.hpp"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <sys/statvfs.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "encoder.hpp"
#include "render/compositor.hpp"
#include "render/title_cache.hpp"
#include "render/title_raster.hpp"
#include "render/video_output.hpp"
#include "ribbonfall/error.hpp"

namespace ribbonfall::render {

namespace {

// Rows drawn, made straight and converted at a time: small enough to stay in
// the processor's cache, even for the 4:2:0 formats.
constexpr int band_rows = 32;
// Frames in flight (drawn, converted, waiting to be written) share this many bytes.
constexpr std::size_t memory_budget = std::size_t{160} << 20;
// How often a waiting writer looks at the stop flag.
constexpr auto stop_poll = std::chrono::milliseconds(20);

// Drawn titles kept for later frames share this many bytes; titles on screen
// at once beyond it are drawn again for each frame rather than kept.
constexpr std::size_t title_cache_budget = std::size_t{96} << 20;
// Pictures one frame holds while it is drawn in bands.
constexpr std::size_t frame_pictures_budget = std::size_t{32} << 20;

// One way a title looks (text, colour, size and its place within a pixel
// vertically): titles that look alike share one picture.
struct Look {
    std::string_view text;
    std::string_view colour;
    double pixel_size = 0;
    int y_quarter = 0;
    std::int64_t end = 0;  // the frame after the last one that shows it
};

struct LookKey {
    std::string_view text;
    std::string_view colour;
    std::uint32_t font_size = 0;
    int y_quarter = 0;
    bool operator==(const LookKey&) const = default;
};

struct LookKeyHash {
    std::size_t operator()(const LookKey& key) const {
        std::size_t hash = std::hash<std::string_view>{}(key.text);
        hash = hash * 31 + std::hash<std::string_view>{}(key.colour);
        return hash * 31 + key.font_size * 4 + static_cast<std::size_t>(key.y_quarter);
    }
};

// Every title's look, found without copying any text (the keys view the
// scene's), and the looks' pictures, drawn when a frame first shows them and
// let go once the last frame that shows them is written.
class TitleLooks {
public:
    TitleLooks(const danmaku::Scene& scene, double pixels_per_point, std::int64_t frames, const TitleDrawer& drawer)
        : look_of_(scene.titles.size()), y_whole_(scene.titles.size()) {
        std::vector<std::uint32_t> firsts;
        {
            std::unordered_map<LookKey, std::uint32_t, LookKeyHash> known;
            known.reserve(scene.titles.size());
            for (std::size_t i = 0; i < scene.titles.size(); ++i) {
                const danmaku::PlacedTitle& title = scene.titles[i];
                const QuarterPixel y = quarter_pixel(title_centre(title, 0, scene.frame_width, scene.frame_height).y);
                y_whole_[i] = y.whole;
                auto [at, added] = known.try_emplace(LookKey{title.text, title.colour, title.font_size, y.quarter},
                                                     static_cast<std::uint32_t>(firsts.size()));
                if (added) firsts.push_back(static_cast<std::uint32_t>(i));
                look_of_[i] = at->second;
            }
        }
        looks_.resize(firsts.size());
        for (std::size_t look = 0; look < firsts.size(); ++look) {
            const danmaku::PlacedTitle& title = scene.titles[firsts[look]];
            looks_[look].text = title.text;
            looks_[look].colour = title.colour;
            looks_[look].pixel_size = title.font_size * pixels_per_point;
            looks_[look].y_quarter =
                quarter_pixel(title_centre(title, 0, scene.frame_width, scene.frame_height).y).quarter;
        }
        for (std::size_t i = 0; i < scene.titles.size(); ++i) {
            const danmaku::PlacedTitle& title = scene.titles[i];
            const std::int64_t end = std::min(title.start_frame + title.duration_frames, frames);
            Look& look = looks_[look_of_[i]];
            look.end = std::max(look.end, end);
        }
        by_end_.resize(looks_.size());
        for (std::uint32_t look = 0; look < looks_.size(); ++look) by_end_[look] = look;
        std::sort(by_end_.begin(), by_end_.end(),
                  [this](std::uint32_t a, std::uint32_t b) { return looks_[a].end < looks_[b].end; });
        cache_ = std::make_unique<TitleCache>(looks_.size(), title_cache_budget, [this, &drawer](std::uint32_t look) {
            const Look& l = looks_[look];
            return drawer.draw(l.text, l.colour, l.pixel_size, l.y_quarter);
        });
    }

    std::uint32_t look_of(std::uint32_t title) const { return look_of_[title]; }
    std::int64_t y_whole(std::uint32_t title) const { return y_whole_[title]; }

    // Draws it unless kept; safe from several threads.
    Result<TitleCache::Picture> raster(std::uint32_t look) { return cache_->get(look); }

    // Every frame before `frame` is written: what only they showed goes.
    void release_before(std::int64_t frame) {
        while (released_ < by_end_.size() && looks_[by_end_[released_]].end <= frame) {
            cache_->release(by_end_[released_]);
            ++released_;
        }
    }

private:
    std::vector<Look> looks_;
    std::vector<std::uint32_t> look_of_;
    std::vector<std::int64_t> y_whole_;
    std::vector<std::uint32_t> by_end_;
    std::size_t released_ = 0;
    std::unique_ptr<TitleCache> cache_;
};

std::size_t frame_bytes(VideoFormat format, int width, int height) {
    // Counted two rows at a time (4:2:0 shares chroma between two), so that
    // frames larger than FFmpeg's own limit are counted too.
    const int two_rows = av_image_get_buffer_size(traits_of(format).pixel_format, width, 2, 1);
    const std::size_t bytes = static_cast<std::size_t>(std::max(two_rows, 2)) * static_cast<std::size_t>(height) / 2;
    return std::max<std::size_t>(bytes, 1);
}

// A frame handed from a drawing thread to the writer: the encoded packet for
// formats whose frames stand alone, else the converted frame.
struct Slot {
    bool ready = false;
    Frame frame;
    Packet packet;
};

class Render {
public:
    Render(const RenderJob& job, danmaku::RunControl& control)
        : job_(job),
          scene_(*job.scene),
          control_(control),
          traits_(traits_of(job.format)),
          drawer_(scene_.font_family, scene_.outline ? 2.0 * scene_.frame_height / 1080.0 : 0.0),
          index_(scene_.titles, job.frames),
          looks_(scene_, job.pixels_per_point, job.frames, drawer_),
          frames_(scene_.frame_width, scene_.frame_height, traits_.pixel_format) {}

    RenderResult run();

private:
    struct Worker {
        std::vector<std::uint32_t> band;
        std::unique_ptr<RowConverter> converter;
        Frame frame;           // reused when frames are encoded here
        CodecContext encoder;  // likewise
        std::vector<std::uint32_t> alive;
        struct Draw {
            TitleCache::Picture raster;  // held until the frame is drawn
            HorizontalPlace x;
            std::int64_t top;
        };
        std::vector<Draw> draws;
        std::vector<std::uint32_t> whole;  // a frame too busy for bands, transparent between uses
    };
    // Columns [from, to) of a frame that titles touched.
    struct Columns {
        std::int64_t from;
        std::int64_t to;
        void add(const Worker::Draw& d, std::int64_t width) {
            from = std::min(from, std::max<std::int64_t>(d.x.left, 0));
            to = std::max(to, std::min<std::int64_t>(d.x.left + d.raster->width + 1, width));
        }
    };
    // The stages of a render, in order.
    Status open_output();
    Status open_stream(unsigned hardware);
    Status start_workers(std::vector<Worker>& workers, std::vector<std::thread>& running);
    bool write_in_order();
    void stop_workers(std::vector<std::thread>& running);
    RenderResult finish(bool stopped);

    Status prepare_worker(Worker& worker);
    void work(Worker& worker);
    bool take(std::int64_t frame, Slot& slot, bool& stopped);
    Result<Worker::Draw> place(std::uint32_t title, std::int64_t frame);
    Status gather(Worker& worker, std::int64_t frame, std::size_t& next);
    Status draw_whole(Worker& worker, std::int64_t frame, std::size_t next, Columns& touched);
    void convert_bands(Worker& worker, bool whole_frame, Columns whole, AVFrame* into);
    Status draw(Worker& worker, std::int64_t frame, AVFrame* into);
    Status produce(Worker& worker, std::int64_t frame, Slot& slot);
    Status consume(std::int64_t frame, Slot& slot);
    Status write_packet(AVPacket& packet) { return named(container_->write(packet)); }
    // The system's refusal of a write to the video (a full disk, say) names
    // the file and its folder, as every other output's does.
    Status named(Status step) {
        if (!step && step.error().kind() == Error::Kind::Io && file_) return file_->abandon(step.error().os_error());
        return step;
    }
    void fail(Error error);
    bool aborted() const { return aborted_.load(std::memory_order_relaxed); }

    const RenderJob& job_;
    const danmaku::Scene& scene_;
    danmaku::RunControl& control_;
    FormatTraits traits_;
    TitleDrawer drawer_;
    TimeIndex index_;
    TitleLooks looks_;
    FramePool frames_;

    std::unique_ptr<PendingFile> file_;
    std::unique_ptr<PendingFolder> folder_;
    std::unique_ptr<ContainerWriter> container_;
    std::unique_ptr<StreamEncoder> encoder_;  // the writer's: encodes in order, or only describes the stream

    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable frame_ready_;
    std::vector<Slot> slots_;
    std::int64_t next_claim_ = 0;
    std::int64_t written_ = 0;
    std::atomic<bool> aborted_{false};
    std::optional<Error> error_;  // the first failure
};

void Render::fail(Error error) {
    {
        std::lock_guard lock(mutex_);
        if (!error_) error_ = std::move(error);
        aborted_ = true;
    }
    work_ready_.notify_all();
    frame_ready_.notify_all();
}

Status Render::prepare_worker(Worker& worker) {
    worker.band.resize(static_cast<std::size_t>(scene_.frame_width) * band_rows);
    auto converter = RowConverter::create(scene_.frame_width, scene_.frame_height, traits_.pixel_format);
    if (!converter) return converter.error();
    worker.converter = std::move(converter).value();
    if (traits_.independent_frames) {
        auto frame = frames_.get();
        if (!frame) return frame.error();
        worker.frame = std::move(frame).value();
        auto encoder = open_encoder(job_.format, scene_.frame_width, scene_.frame_height, job_.rate, 1,
                                    encoder_->stream().flags & AV_CODEC_FLAG_GLOBAL_HEADER);
        if (!encoder) return encoder.error();
        worker.encoder = std::move(encoder).value();
    }
    return Status::success();
}

// A title's picture and where it goes in `frame`.
Result<Render::Worker::Draw> Render::place(std::uint32_t title, std::int64_t frame) {
    using R = Result<Worker::Draw>;
    auto picture = looks_.raster(looks_.look_of(title));
    if (!picture) return R::failure(picture.error());
    TitleCache::Picture raster = std::move(picture).value();
    const double x = title_centre(scene_.titles[title], frame, scene_.frame_width, scene_.frame_height).x;
    const HorizontalPlace at = horizontal_place(x, raster->origin_x);
    const std::int64_t top = looks_.y_whole(title) - raster->origin_y;
    return R::success(Worker::Draw{std::move(raster), at, top});
}

// The pictures of the titles alive at `frame`, held for its bands up to a
// budget; `next` is the first title beyond it.
Status Render::gather(Worker& worker, std::int64_t frame, std::size_t& next) {
    index_.alive_at(frame, worker.alive);
    worker.draws.clear();
    std::size_t held = 0;
    for (next = 0; next < worker.alive.size() && held <= frame_pictures_budget; ++next) {
        if (aborted()) return Status::success();
        auto made = place(worker.alive[next], frame);
        if (!made) return made.error();
        if (made.value().raster->width == 0) continue;
        held += TitleCache::bytes_of(*made.value().raster);
        worker.draws.push_back(std::move(made).value());
    }
    return Status::success();
}

// A frame that shows more than the budget is drawn whole, one title after
// another, each picture let go once drawn, so memory follows the frame's
// size rather than its titles.
Status Render::draw_whole(Worker& worker, std::int64_t frame, std::size_t next, Columns& touched) {
    const int width = scene_.frame_width;
    const int height = scene_.frame_height;
    try {
        worker.whole.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    } catch (const std::bad_alloc&) {
        return "cannot render: out of memory";
    }
    auto put = [&](const Worker::Draw& d) {
        composite(worker.whole.data(), width, 0, height, *d.raster, d.x.left, d.x.shift, d.top);
        touched.add(d, width);
    };
    for (const auto& d : worker.draws) put(d);
    worker.draws.clear();
    for (; next < worker.alive.size(); ++next) {
        if (aborted()) return Status::success();
        auto made = place(worker.alive[next], frame);
        if (!made) return made.error();
        if (made.value().raster->width > 0) put(made.value());
    }
    return Status::success();
}

// The frame's rows, band after band, made straight and converted into
// `into`. The band is transparent between uses: only the columns titles
// touched are made straight and cleared again.
void Render::convert_bands(Worker& worker, bool whole_frame, Columns whole, AVFrame* into) {
    const int width = scene_.frame_width;
    const int height = scene_.frame_height;
    for (int top = 0; top < height; top += band_rows) {
        if (aborted()) {
            worker.draws.clear();
            if (whole_frame) std::fill(worker.whole.begin(), worker.whole.end(), 0u);
            return;
        }
        const int rows = std::min(band_rows, height - top);
        std::uint32_t* band = worker.band.data();
        Columns touched{width, 0};
        if (whole_frame) {
            band = worker.whole.data() + static_cast<std::size_t>(top) * static_cast<std::size_t>(width);
            touched = whole;
        }
        for (const auto& d : worker.draws) {
            if (d.top >= top + rows || d.top + d.raster->height <= top) continue;
            composite(band, width, top, rows, *d.raster, d.x.left, d.x.shift, d.top);
            touched.add(d, width);
        }
        const auto columns = static_cast<std::size_t>(std::max<std::int64_t>(touched.to - touched.from, 0));
        auto row_at = [&](int row) {
            return band + static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                   static_cast<std::size_t>(touched.from);
        };
        for (int row = 0; row < rows && columns > 0; ++row) unpremultiply(row_at(row), columns);
        worker.converter->convert(band, top, rows, into);
        for (int row = 0; row < rows && columns > 0; ++row) {
            std::memset(row_at(row), 0, columns * sizeof(std::uint32_t));
        }
    }
}

Status Render::draw(Worker& worker, std::int64_t frame, AVFrame* into) {
    std::size_t next = 0;
    if (Status step = gather(worker, frame, next); !step) return step;
    if (aborted()) return Status::success();
    const bool whole_frame = next < worker.alive.size();
    Columns whole{scene_.frame_width, 0};
    if (whole_frame) {
        if (Status step = draw_whole(worker, frame, next, whole); !step) return step;
        if (aborted()) {
            std::fill(worker.whole.begin(), worker.whole.end(), 0u);
            return Status::success();
        }
    }
    convert_bands(worker, whole_frame, whole, into);
    worker.draws.clear();  // the pictures may go once no frame holds them
    into->pts = frame;
    return Status::success();
}

Status Render::produce(Worker& worker, std::int64_t frame, Slot& slot) {
    if (!traits_.independent_frames) {
        auto made = frames_.get();
        if (!made) return made.error();
        slot.frame = std::move(made).value();
        return draw(worker, frame, slot.frame.get());
    }
    if (const int error = av_frame_make_writable(worker.frame.get()); error < 0) {
        return av_failure("no memory for a frame", error);
    }
    if (Status step = draw(worker, frame, worker.frame.get()); !step) return step;
    if (aborted()) return Status::success();
    if (const int error = avcodec_send_frame(worker.encoder.get(), worker.frame.get()); error < 0) {
        return av_failure("cannot encode a frame", error);
    }
    slot.packet.reset(av_packet_alloc());
    if (!slot.packet) return "cannot render: out of memory";
    if (const int error = avcodec_receive_packet(worker.encoder.get(), slot.packet.get()); error < 0) {
        return av_failure("cannot encode a frame", error);
    }
    return Status::success();
}

void Render::work(Worker& worker) {
    const auto window = static_cast<std::int64_t>(slots_.size());
    for (;;) {
        std::int64_t frame = 0;
        {
            std::unique_lock lock(mutex_);
            work_ready_.wait(
                lock, [&] { return aborted() || next_claim_ >= job_.frames || next_claim_ < written_ + window; });
            if (aborted() || next_claim_ >= job_.frames) return;
            frame = next_claim_++;
        }
        Slot made;
        Status produced = Status::success();
        try {
            produced = produce(worker, frame, made);
        } catch (const std::bad_alloc&) {
            produced = Error("cannot render: out of memory");
        }
        if (!produced) return fail(std::move(produced.error()));
        if (aborted()) return;
        {
            std::lock_guard lock(mutex_);
            Slot& slot = slots_[static_cast<std::size_t>(frame % window)];
            slot = std::move(made);
            slot.ready = true;
        }
        frame_ready_.notify_all();
    }
}

Status Render::consume(std::int64_t frame, Slot& slot) {
    if (folder_) return folder_->write_image(frame, slot.packet->data, static_cast<std::size_t>(slot.packet->size));
    if (traits_.independent_frames) {
        AVPacket& packet = *slot.packet;
        packet.pts = packet.dts = frame;
        packet.duration = 1;
        return write_packet(packet);
    }
    auto written = encoder_->encode(slot.frame.get(), [this](AVPacket& packet) { return write_packet(packet); });
    slot.frame.reset();
    return written;
}

// The output first: a path that cannot take the video is refused before any work.
Status Render::open_output() {
    if (job_.format == VideoFormat::Png) {
        auto folder = open_image_folder(job_.output_path);
        if (!folder) return folder.error();
        folder_ = std::move(folder).value();
    } else {
        auto file = open_video_file(job_.output_path);
        if (!file) return file.error();
        file_ = std::move(file).value();
    }
    return Status::success();
}

// The encoder that writes in order (or only describes the stream, when the
// workers encode) and the container it writes into.
Status Render::open_stream(unsigned hardware) {
    const bool global_header = traits_.container != nullptr &&
                               (av_guess_format(traits_.container, nullptr, nullptr)->flags & AVFMT_GLOBALHEADER);
    auto encoder = StreamEncoder::open(job_.format, scene_.frame_width, scene_.frame_height, job_.rate,
                                       traits_.independent_frames ? 1 : static_cast<int>(hardware), global_header);
    if (!encoder) return encoder.error();
    encoder_ = std::move(encoder).value();
    if (file_) {
        auto container = ContainerWriter::open(file_->descriptor(), job_.format, encoder_->stream());
        if (!container) return named(container.error());
        container_ = std::move(container).value();
    }
    return Status::success();
}

// One drawing thread per worker, as many as the system gives; none at all is a failure.
Status Render::start_workers(std::vector<Worker>& workers, std::vector<std::thread>& running) {
    for (Worker& worker : workers) {
        if (Status step = prepare_worker(worker); !step) return step;
    }
    // Packets are small, so more of them may wait than frames; a frame waits
    // only while the one before it is encoded.
    slots_.resize(traits_.independent_frames ? 2 * workers.size() : workers.size());
    running.reserve(workers.size());
    try {
        for (Worker& worker : workers) running.emplace_back([this, &worker] { work(worker); });
    } catch (const std::system_error& error) {
        if (running.empty()) return std::string("cannot render: no thread: ") + error.what();
    }
    return Status::success();
}

// Waits for `frame`'s slot and takes it; false when the render stops or fails first.
bool Render::take(std::int64_t frame, Slot& slot, bool& stopped) {
    std::unique_lock lock(mutex_);
    Slot& waiting = slots_[static_cast<std::size_t>(frame % static_cast<std::int64_t>(slots_.size()))];
    while (!waiting.ready && !aborted()) {
        frame_ready_.wait_for(lock, stop_poll);
        if (control_.stopped()) {
            stopped = true;
            return false;
        }
    }
    if (aborted()) return false;
    slot = std::move(waiting);
    waiting.ready = false;
    written_ = frame + 1;
    return true;
}

// Every frame written in order as the workers finish them; true when the
// render was stopped (a failure is in `error_`).
bool Render::write_in_order() {
    bool stopped = false;
    for (std::int64_t frame = 0; frame < job_.frames && !aborted(); ++frame) {
        Slot slot;
        if (!take(frame, slot, stopped)) break;
        work_ready_.notify_all();
        if (Status written = consume(frame, slot); !written) {
            fail(std::move(written.error()));
            break;
        }
        looks_.release_before(frame + 1);
        if (frame + 1 < job_.frames)
            control_.progress(static_cast<double>(frame + 1) / static_cast<double>(job_.frames));
        if (control_.stopped()) return true;
    }
    return stopped;
}

void Render::stop_workers(std::vector<std::thread>& running) {
    {
        std::lock_guard lock(mutex_);
        aborted_ = true;
    }
    work_ready_.notify_all();
    for (std::thread& thread : running) thread.join();
}

// The stream ended and the output put in place, unless the render stopped or failed.
RenderResult Render::finish(bool stopped) {
    if (stopped) return RenderResult::failure(Error::cancelled());
    if (error_) return RenderResult::failure(*error_);
    if (container_) {
        if (!traits_.independent_frames) {
            Status flushed = encoder_->encode(nullptr, [this](AVPacket& packet) { return write_packet(packet); });
            if (!flushed) return RenderResult::failure(std::move(flushed.error()));
        }
        if (Status step = named(container_->finish()); !step) return RenderResult::failure(std::move(step.error()));
    }
    if (control_.stopped()) return RenderResult::failure(Error::cancelled());
    if (Status step = file_ ? file_->commit() : folder_->commit(); !step)
        return RenderResult::failure(std::move(step.error()));
    control_.progress(1.0);
    return RenderResult::success(Rendered{job_.frames});
}

RenderResult Render::run() {
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    const unsigned threads = job_.threads > 0
                                 ? job_.threads
                                 : frames_at_once(job_.format, scene_.frame_width, scene_.frame_height, hardware);
    if (Status step = open_output(); !step) return RenderResult::failure(std::move(step.error()));
    if (Status step = open_stream(hardware); !step) return RenderResult::failure(std::move(step.error()));
    std::vector<Worker> workers(threads);
    std::vector<std::thread> running;
    if (Status step = start_workers(workers, running); !step) return RenderResult::failure(std::move(step.error()));
    const bool stopped = write_in_order();
    stop_workers(running);
    return finish(stopped);
}

// The video is written beside its target: refused when its estimate is more
// than that file system has free. A folder that cannot be asked is left to
// the output's own checks.
Status check_free_space(const RenderJob& job) {
    std::filesystem::path folder = std::filesystem::path(job.output_path).parent_path();
    if (folder.empty()) folder = ".";
    struct statvfs space;
    if (::statvfs(folder.c_str(), &space) != 0) return Status::success();
    const std::uint64_t free_bytes = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
    const std::uint64_t needed =
        estimated_video_bytes(job.format, job.scene->frame_width, job.scene->frame_height, job.frames);
    if (needed <= free_bytes) return Status::success();
    return "cannot render: the video needs about " + approximate_size(needed) + " (estimated) and " + folder.string() +
           " has " + approximate_size(free_bytes) + " free";
}

}  // namespace

unsigned frames_at_once(VideoFormat format, int width, int height, unsigned hardware_threads) {
    const std::size_t bytes = frame_bytes(format, width, height);
    // A thread that encodes its own frames holds one frame and the encoder's
    // scratch; otherwise each thread's frame waits for the writer, and two
    // more are with the encoder (the one it encodes and the one it compares with).
    const std::size_t frames = memory_budget / bytes;
    const std::size_t fitting =
        traits_of(format).independent_frames ? memory_budget / (bytes + bytes / 2) : (frames > 2 ? frames - 2 : 0);
    return static_cast<unsigned>(std::clamp<std::size_t>(fitting, 1, std::max(1u, hardware_threads)));
}

RenderResult render_video(const RenderJob& job, danmaku::RunControl& control) {
    if (!job.scene) return RenderResult::failure("cannot render: no scene");
    const danmaku::Scene& scene = *job.scene;
    if (Status fits = check_frame_size(job.format, scene.frame_width, scene.frame_height); !fits) {
        return RenderResult::failure(std::move(fits.error()));
    }
    if (job.rate.num <= 0 || job.rate.den <= 0 || job.rate.num > INT32_MAX || job.rate.den > INT32_MAX) {
        return RenderResult::failure("cannot render: no frame rate");
    }
    if (job.frames <= 0) return RenderResult::failure("cannot render: the video would have no frames");
    if (!(job.pixels_per_point > 0)) return RenderResult::failure("cannot render: no text size");
    if (control.stopped()) return RenderResult::failure(Error::cancelled());
    if (Status room = check_free_space(job); !room) return RenderResult::failure(std::move(room.error()));
    // Failures come back as the result; FFmpeg's notes would only clutter standard error.
    av_log_set_level(AV_LOG_ERROR);
    try {
        Render render(job, control);
        return render.run();
    } catch (const std::bad_alloc&) {
        return RenderResult::failure("cannot render: out of memory");
    }
}

}  // namespace ribbonfall::render
