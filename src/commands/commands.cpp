#include "commands/commands.hpp"

#include "danmaku/decode.hpp"
#include "danmaku/generator.hpp"

namespace ribbonfall {

namespace {

constexpr const char* generate_command = "generate_danmaku";

template <class Generate>
Reply run_generate(const nlohmann::json& args, Generate generate) {
    const nlohmann::json* config_json = nullptr;
    if (auto refused = require_arg(args, "config", generate_command, config_json)) return *refused;
    auto config = danmaku::decode_config(*config_json);
    if (!config) return Reply::failure(invalid_args("config", generate_command, config.error()));
    auto outcome = generate(config.value());
    if (!outcome) return Reply::failure(outcome.error().display());
    return Reply::success(outcome.value());
}

}  // namespace

Reply generate_danmaku(const nlohmann::json& args) {
    return run_generate(args, [](const danmaku::DanmakuConfig& c) { return danmaku::generate_otio_file(c); });
}

Reply generate_danmaku(const nlohmann::json& args, danmaku::Random& random) {
    return run_generate(args,
                        [&random](const danmaku::DanmakuConfig& c) { return danmaku::generate_otio_file(c, random); });
}

Reply generate_danmaku(const nlohmann::json& args, danmaku::Random& random, int output_fd) {
    return run_generate(args, [&random, output_fd](const danmaku::DanmakuConfig& c) {
        return danmaku::generate_otio_to(c, random, output_fd);
    });
}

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
