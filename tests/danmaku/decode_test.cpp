#include <gtest/gtest.h>

#include "danmaku/decode.hpp"

using danmaku::decode_config;
using nlohmann::json;

namespace {

json valid_object() {
    return json::parse(R"({
        "output_path": "/tmp/out.otio", "total_danmaku": 200, "colorful_ratio": 0.3,
        "outside_stroke_enabled": true, "duration_seconds": 8, "frame_rate": 29.97,
        "level1_texts": ["a"], "level2_texts": [], "level3_texts": ["b", "c"]
    })");
}

json with(json base, const std::string& key, json value) {
    base[key] = std::move(value);
    return base;
}

json without(json base, std::initializer_list<const char*> keys) {
    for (const char* key : keys) base.erase(key);
    return base;
}

}  // namespace

TEST(Decode, AcceptsTheObjectFormAndConvertsIntegersToFloats) {
    auto config = decode_config(with(valid_object(), "ignored_extra", json::array({1, "x"})));
    ASSERT_TRUE(config) << config.error();
    const auto& c = config.value();
    EXPECT_EQ(c.output_path, "/tmp/out.otio");
    EXPECT_EQ(c.total_danmaku, 200u);
    EXPECT_DOUBLE_EQ(c.colorful_ratio, 0.3);
    EXPECT_TRUE(c.outside_stroke_enabled);
    EXPECT_EQ(c.duration_seconds, 8.0);
    EXPECT_EQ(c.frame_rate, 29.97);
    EXPECT_EQ(c.level1_texts, std::vector<std::string>{"a"});
    EXPECT_TRUE(c.level2_texts.empty());
    EXPECT_EQ(c.level3_texts, (std::vector<std::string>{"b", "c"}));
}

TEST(Decode, AcceptsTheArrayFormInDeclaredOrder) {
    auto config = decode_config(json::parse(R"(["p", 5, 1, false, 2.5, 60, [], ["x"], []])"));
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(config.value().output_path, "p");
    EXPECT_EQ(config.value().total_danmaku, 5u);
    EXPECT_EQ(config.value().colorful_ratio, 1.0);
    EXPECT_FALSE(config.value().outside_stroke_enabled);
    EXPECT_EQ(config.value().duration_seconds, 2.5);
    EXPECT_EQ(config.value().level2_texts, std::vector<std::string>{"x"});
}

TEST(Decode, AcceptsTheLargestCount) {
    auto config = decode_config(with(valid_object(), "total_danmaku", json::parse("18446744073709551615")));
    ASSERT_TRUE(config);
    EXPECT_EQ(config.value().total_danmaku, 18446744073709551615u);
}

TEST(Decode, RefusesWithTheDecodersMessage) {
    const std::pair<json, std::string> cases[] = {
        {without(valid_object(), {"frame_rate"}), "missing field `frame_rate`"},
        {without(valid_object(), {"frame_rate", "output_path"}), "missing field `output_path`"},
        {without(valid_object(), {"level3_texts"}), "missing field `level3_texts`"},
        {with(valid_object(), "total_danmaku", 200.5), "invalid type: floating point `200.5`, expected u64"},
        {with(valid_object(), "total_danmaku", 200.0), "invalid type: floating point `200.0`, expected u64"},
        {with(valid_object(), "total_danmaku", -1), "invalid value: integer `-1`, expected u64"},
        {with(valid_object(), "total_danmaku", json::parse("18446744073709551616")),
         "invalid type: floating point `1.8446744073709552e+19`, expected u64"},
        {with(valid_object(), "total_danmaku", "200"), "invalid type: string \"200\", expected u64"},
        {with(valid_object(), "output_path", nullptr), "invalid type: null, expected a string"},
        {with(valid_object(), "outside_stroke_enabled", 1), "invalid type: integer `1`, expected a boolean"},
        {with(valid_object(), "outside_stroke_enabled", "true"), "invalid type: string \"true\", expected a boolean"},
        {with(valid_object(), "frame_rate", "50"), "invalid type: string \"50\", expected f64"},
        {with(valid_object(), "colorful_ratio", true), "invalid type: boolean `true`, expected f64"},
        {with(valid_object(), "level1_texts", nullptr), "invalid type: null, expected a sequence"},
        {with(valid_object(), "level2_texts", json::array({"ok", 7})), "invalid type: integer `7`, expected a string"},
        {with(valid_object(), "level3_texts", json::object()), "invalid type: map, expected a sequence"},
        {json("config"), "invalid type: string \"config\", expected struct DanmakuConfig"},
        {json(nullptr), "invalid type: null, expected struct DanmakuConfig"},
        {json::parse(R"(["p", 5, 1, false, 2.5, 60, [], []])"),
         "invalid length 8, expected struct DanmakuConfig with 9 elements"},
        {json::parse(R"(["p", 5, 1, false, 2.5, 60, [], [], [], 0])"),
         "invalid length 10, expected struct DanmakuConfig with 9 elements"},
        {json::parse(R"(["p", -5, 1, false, 2.5, 60, [], [], []])"), "invalid value: integer `-5`, expected u64"},
    };
    for (const auto& [input, message] : cases) {
        auto config = decode_config(input);
        ASSERT_FALSE(config) << input.dump();
        EXPECT_EQ(config.error(), message) << input.dump();
    }
}

TEST(Decode, ReportsAWrongKindBeforeAMissingField) {
    auto input = without(with(valid_object(), "frame_rate", "fast"), {"output_path"});
    EXPECT_EQ(decode_config(input).error(), "invalid type: string \"fast\", expected f64");
}
