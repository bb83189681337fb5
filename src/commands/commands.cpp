#include "commands/commands.hpp"

#include <memory>

#include "danmaku/decode.hpp"
#include "danmaku/generator.hpp"
#include "fonts/module.hpp"

namespace ribbonfall {

namespace {

constexpr const char* generate_command = "generate_danmaku";

}  // namespace

GenerateReply generate_timeline(const nlohmann::json& args, const GenerateSettings& settings) {
    const nlohmann::json* config_json = nullptr;
    if (auto refused = require_arg(args, "config", generate_command, config_json)) return {*refused, {}};
    auto config = danmaku::decode_request(*config_json);
    if (!config) {
        const danmaku::RequestError& error = config.error();
        if (error.part == danmaku::RequestError::Part::Fields) {
            return {Reply::failure(invalid_args("config", generate_command, error.message)), {}};
        }
        return {Reply::failure(danmaku::DanmakuError::invalid_config(error.message).display()), {}};
    }
    const danmaku::LayoutOptions& layout = config.value().layout;

    // The font libraries are loaded only for a layout that measures.
    std::unique_ptr<danmaku::TextMetrics> metrics;
    if (layout.mode == danmaku::LayoutMode::Lanes) {
        auto loaded = fonts::load_font_metrics(layout.font, settings.notice);
        if (!loaded) return {Reply::failure("cannot measure text: " + loaded.error()), {}};
        metrics = std::move(loaded).value();
    }
    danmaku::TextMetrics* measure = metrics.get();

    std::optional<danmaku::Random> entropy;
    danmaku::Random& random = settings.random ? *settings.random : entropy.emplace(danmaku::Random::from_entropy());
    auto outcome = settings.output_fd ? danmaku::generate_otio_to(config.value(), random, *settings.output_fd, measure)
                                      : danmaku::generate_otio_file(config.value(), random, measure);
    if (!outcome) return {Reply::failure(outcome.error().display()), {}};
    std::optional<std::string> summary;
    if (layout.mode == danmaku::LayoutMode::Lanes || layout.tracks == danmaku::TrackPacking::Packed ||
        config.value().import) {
        summary = outcome.value().summary();
    }
    return {Reply::success(outcome.value().message()), std::move(summary)};
}

Reply generate_danmaku(const nlohmann::json& args) { return generate_timeline(args, {}).reply; }

Reply get_app_version(const nlohmann::json&) { return Reply::success(app_version); }

Reply open_url(const nlohmann::json& args, const std::function<void(std::string)>& open_later) {
    const nlohmann::json* url = nullptr;
    if (auto refused = require_arg(args, "url", "open_url", url)) return *refused;
    if (!url->is_string()) {
        return Reply::failure(
            invalid_args("url", "open_url", "invalid type: " + danmaku::describe_json(*url) + ", expected a string"));
    }
    open_later(url->get<std::string>());
    return Reply::success(nullptr);
}

}  // namespace ribbonfall
