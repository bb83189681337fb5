// The whole generate path on one request: JSON bytes decoded as the page or
// `--config` sends them (layout, import options and seed included), checked,
// the comments placed (random or lanes layout, packed tracks) and the
// timeline written. An import's file is the request's "comments" text, read
// in memory. Counts are kept small so each run is quick; whatever the bytes,
// nothing crashes, overflows or throws, and every error text is UTF-8.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "danmaku/decode.hpp"
#include "danmaku/generator.hpp"
#include "danmaku/schedule.hpp"
#include "danmaku/text_metrics.hpp"
#include "danmaku/timeline_writer.hpp"
#include "import/comments.hpp"
#include "import/filters.hpp"
#include "text/json_text.hpp"
#include "text/unicode_text.hpp"

namespace {

constexpr std::uint64_t max_titles = 400;

void require_utf8(std::string_view error_text) {
    if (!ribbonfall::text::is_valid_utf8(error_text)) std::abort();
}

// Boxes from the text's length: the layouts' arithmetic without fonts.
class LengthMetrics final : public ribbonfall::danmaku::TextMetrics {
public:
    ribbonfall::danmaku::TextBox measure(std::string_view text, double pixel_size) override {
        return {0.6 * pixel_size * static_cast<double>(ribbonfall::text::code_point_count(text)), 1.2 * pixel_size};
    }
};

// Takes the text and forgets it.
class NullSink final : public ribbonfall::danmaku::text_form::Sink {
public:
    NullSink() : Sink(chunk_, sizeof chunk_) {}

private:
    void drain() override { length_ = 0; }
    char chunk_[64 * 1024];
};

void check_scene(const ribbonfall::danmaku::Scene& scene) {
    for (const ribbonfall::danmaku::PlacedTitle& title : scene.titles) {
        if (title.track >= scene.track_count) std::abort();
    }
    NullSink sink;
    if (!ribbonfall::danmaku::write_timeline(scene, sink)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto parsed = ribbonfall::text::parse_json(bytes);
    if (!parsed) return 0;
    nlohmann::json request = std::move(parsed).value();
    std::string comments;
    if (request.is_object()) {
        if (const auto* text = ribbonfall::text::string_member(request, "comments"))
            comments = text->get<std::string>();
        request.erase("comments");
    }
    auto decoded = ribbonfall::danmaku::decode_request(request);
    if (!decoded) {
        require_utf8(decoded.error().message());
        return 0;
    }
    ribbonfall::danmaku::DanmakuConfig& config = decoded.value();
    if (config.import) config.import->block_file.clear();  // no files are read here
    if (const ribbonfall::Status valid = ribbonfall::danmaku::validate(config); !valid) {
        require_utf8(valid.error().display());
        return 0;
    }
    LengthMetrics metrics;
    ribbonfall::danmaku::Random random(config.seed.value_or(1));
    if (!config.import) {
        if (ribbonfall::danmaku::planned_count(config) > max_titles) return 0;
        static const int null_device = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        auto written = ribbonfall::danmaku::generate_otio_to(config, random, null_device, &metrics);
        if (!written) require_utf8(written.error().display());
        return 0;
    }
    auto read = ribbonfall::import::parse_comments(comments, "comments", config.import->format);
    if (!read) {
        require_utf8(read.error().display());
        return 0;
    }
    if (auto filtered = ribbonfall::import::apply_filters(read.value(), config.import->filters); !filtered) {
        require_utf8(filtered.error().display());
        return 0;
    }
    if (read.value().comments.size() > max_titles) return 0;
    const ribbonfall::danmaku::Scene scene =
        ribbonfall::danmaku::build_imported_scene(config, std::move(read.value().comments), random, &metrics);
    check_scene(scene);
    if (ribbonfall::danmaku::timeline_frames(config, scene) < 0) std::abort();
    return 0;
}
