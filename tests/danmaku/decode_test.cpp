/*
 * Tests for request decoding: decode_config reads the nine-field config from an object or a
 * positional array and refuses bad input with typed messages, while decode_request also reads the
 * "layout" and "import" options and applies limits and rules over the whole request. The limit
 * tests take their bounds from field_limits() and build requests through request_with and past, so
 * every row of the table is checked at both ends without listing values by hand. The field table
 * test compares request_field_table() with the list of known keys quoted in the refusal of an
 * unknown option.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "danmaku/decode.hpp"
#include "danmaku/fields.hpp"
#include "danmaku/limits.hpp"

using nlohmann::json;
using ribbonfall::danmaku::decode_config;

namespace {

json valid_object() {
    // A complete config in object form; the counts and duration are JSON integers, so the test can
    // check that they become floats.
    return json::parse(R"({
        "output_path": "/tmp/out.otio", "total_danmaku": 200, "colorful_ratio": 0.3,
        "outside_stroke_enabled": true, "duration_seconds": 8, "frame_rate": 29.97,
        "level1_texts": ["a"], "level2_texts": [], "level3_texts": ["b", "c"]
    })");
}

json with(json base, const std::string& key, json value) {
    // Takes the base by value, so each case edits its own copy.
    base[key] = std::move(value);
    return base;
}

json without(json base, std::initializer_list<const char*> keys) {
    for (const char* key : keys) base.erase(key);
    return base;
}

}  // namespace

TEST(Decode, AcceptsTheObjectFormAndConvertsIntegersToFloats) {
    // An extra top-level key of any type is ignored by decode_config.
    auto config = decode_config(with(valid_object(), "ignored_extra", json::array({1, "x"})));
    ASSERT_TRUE(config) << config.error().message();
    const auto& c = config.value();
    EXPECT_EQ(c.output_path, "/tmp/out.otio");
    EXPECT_EQ(c.total_danmaku, 200u);
    EXPECT_DOUBLE_EQ(c.colorful_ratio, 0.3);
    EXPECT_TRUE(c.outside_stroke_enabled);
    // JSON integer 8 decodes to the float 8.0 for a float field.
    EXPECT_EQ(c.duration_seconds, 8.0);
    EXPECT_EQ(c.frame_rate, 29.97);
    EXPECT_EQ(c.level1_texts, std::vector<std::string>{"a"});
    EXPECT_TRUE(c.level2_texts.empty());
    EXPECT_EQ(c.level3_texts, (std::vector<std::string>{"b", "c"}));
}

TEST(Decode, AcceptsTheArrayFormInDeclaredOrder) {
    // Positional order is path, count, ratio, outline, duration, rate, then the three text lists,
    // so ["x"] as the eighth element becomes level2_texts.
    auto config = decode_config(json::parse(R"(["p", 5, 1, false, 2.5, 60, [], ["x"], []])"));
    ASSERT_TRUE(config) << config.error().message();
    EXPECT_EQ(config.value().output_path, "p");
    EXPECT_EQ(config.value().total_danmaku, 5u);
    EXPECT_EQ(config.value().colorful_ratio, 1.0);
    EXPECT_FALSE(config.value().outside_stroke_enabled);
    EXPECT_EQ(config.value().duration_seconds, 2.5);
    EXPECT_EQ(config.value().level2_texts, std::vector<std::string>{"x"});
}

TEST(Decode, AcceptsTheLargestCount) {
    // The largest 64-bit unsigned value is taken as an exact count.
    auto config = decode_config(with(valid_object(), "total_danmaku", json::parse("18446744073709551615")));
    ASSERT_TRUE(config);
    EXPECT_EQ(config.value().total_danmaku, 18446744073709551615u);
}

TEST(Decode, RefusesWithTheDecodersMessage) {
    // With frame_rate and output_path both missing, only output_path is named, the earlier of the
    // two in the positional order. A float is refused for the count even when it is whole (200.0),
    // and 2^64 parses as a float and is reported in float form.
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
        // Every case must fail, and the exact message is compared.
        ASSERT_FALSE(config) << input.dump();
        EXPECT_EQ(config.error().message(), message) << input.dump();
    }
}

TEST(Decode, ReportsAWrongKindBeforeAMissingField) {
    // frame_rate has the wrong type and output_path is missing; the type error is the one
    // reported.
    auto input = without(with(valid_object(), "frame_rate", "fast"), {"output_path"});
    EXPECT_EQ(decode_config(input).error().message(), "invalid type: string \"fast\", expected f64");
}

// Every limit in the table is the one decoding enforces: a value at each
// bound (or just inside an open one) is taken, one just outside is refused
// naming the field.
namespace {

json drawn_request() {
    // One level-3 text is enough for a valid request.
    json request = valid_object();
    request["level3_texts"] = {"b"};
    return request;
}

// A request with `value` in `key`'s place (both numbers of a pair where the
// pair's order allows; else the one that keeps the order).
json request_with(std::string_view key, double value, bool at_min) {
    json request = drawn_request();
    const json number = json(value);
    // Counts and seeds stay JSON integers, with a negative kept signed, so a refusal is about the
    // range and not the type.
    if (key == "total_danmaku" || key == "seed") {
        request[std::string(key)] =
            value < 0 ? json(static_cast<std::int64_t>(value)) : json(static_cast<std::uint64_t>(value));
    } else if (!key.starts_with("layout.") && !key.starts_with("import.")) {
        request[std::string(key)] = number;
    } else if (key.starts_with("layout.")) {
        // substr(7) drops the seven characters of "layout."; the same length works for "import."
        // below.
        const std::string name(key.substr(7));
        json& layout = request["layout"];
        if (name == "area") {
            // At the minimum the start of the area moves with 1.0 as its end; at the maximum the
            // end moves with 0.0 as its start, so the pair keeps its order.
            layout[name] = at_min ? json{value, 1.0} : json{0.0, value};
        } else if (name == "frame" || name == "font_sizes") {
            // Both numbers of the pair take the value, truncated to integers.
            layout[name] = {static_cast<std::int64_t>(value), static_cast<std::int64_t>(value)};
        } else {
            layout[name] = number;
        }
    } else {
        const std::string name(key.substr(7));
        // An import needs a path before its other options are read.
        request["import"] = {{"path", "comments.xml"}};
        if (name == "range") {
            // The range's end is always one past its start, so only the bound under test can fail.
            request["import"][name] = {value, value + 1};
        } else if (ribbonfall::danmaku::field_limit(key).integer) {
            request["import"][name] = static_cast<std::int64_t>(value);
        } else {
            request["import"][name] = number;
        }
    }
    return request;
}

// The nearest value past `bound` on the side away from `towards`.
double past(double bound, double towards, bool integer) {
    // Example: with bound 0 and towards +∞, an integer gives -1 and a float gives the nearest
    // value below 0.
    if (integer) return bound + (towards < bound ? 1 : -1);
    return std::nextafter(bound, towards < bound ? INFINITY : -INFINITY);
}

}  // namespace

// Closed bound: the bound itself is taken and one step outward is refused. Open bound: one step
// inward is taken and the bound is refused. For an exclusive integer minimum of 0, 1 is taken and
// 0 is refused.
TEST(DecodeLimits, TheTableIsWhatDecodingRefusesAtEachBound) {
    std::size_t bounds = 0;
    for (const ribbonfall::danmaku::FieldLimit& limit : ribbonfall::danmaku::field_limits()) {
        for (const bool at_min : {true, false}) {
            const std::optional<double>& bound = at_min ? limit.min : limit.max;
            if (!bound) continue;
            ++bounds;
            const bool open = at_min ? limit.min_exclusive : limit.max_exclusive;
            const double inward = at_min ? INFINITY : -INFINITY;
            const double inside = open ? past(*bound, -inward, limit.integer) : *bound;
            const double outside = open ? *bound : past(*bound, inward, limit.integer);
            SCOPED_TRACE(std::string(limit.key) + (at_min ? " min " : " max ") + std::to_string(*bound));
            auto taken = ribbonfall::danmaku::decode_request(request_with(limit.key, inside, at_min));
            EXPECT_TRUE(taken) << (taken ? "" : taken.error().message());
            auto refused = ribbonfall::danmaku::decode_request(request_with(limit.key, outside, at_min));
            ASSERT_FALSE(refused);
            EXPECT_EQ(refused.error().field(), limit.key) << refused.error().message();
            // A value past a bound is reported as OutOfRange, not as a type or format fault.
            EXPECT_EQ(refused.error().fault(), ribbonfall::Error::Fault::OutOfRange) << refused.error().message();
        }
    }
    // The table must hold at least one bound, or the loop would pass without checking anything.
    EXPECT_GT(bounds, 0u);
}

TEST(DecodeLimits, RefusalsNameTheFieldAtFault) {
    // An invalid value is attributed to its dotted key, while a misspelt option such as "spead"
    // gets an empty field name.
    const std::pair<json, std::string> cases[] = {
        {with(drawn_request(), "frame_rate", "50"), "frame_rate"},
        {without(drawn_request(), {"duration_seconds"}), "duration_seconds"},
        {with(drawn_request(), "layout", {{"area", {0.6, 0.4}}}), "layout.area"},
        {with(drawn_request(), "layout", {{"overflow", "wait"}}), "layout.overflow"},
        {with(drawn_request(), "import", {{"path", "x.xml"}, {"range", {5, 3}}}), "import.range"},
        {with(drawn_request(), "seed", 1.5), "seed"},
        {with(drawn_request(), "layout", {{"spead", 10}}), ""},
    };
    for (const auto& [request, field] : cases) {
        auto refused = ribbonfall::danmaku::decode_request(request);
        ASSERT_FALSE(refused) << request.dump();
        EXPECT_EQ(refused.error().field(), field) << refused.error().message();
    }
}

// What decode_request answers is a valid request: the rules over the whole
// request are applied in decoding, with the words the generator uses for a
// request made in code.
TEST(DecodeRequest, RefusesWhatNoGeneratorWouldTake) {
    json overlong = drawn_request();
    // The second text is one character over the limit, and the message names it by its index.
    overlong["level3_texts"] = {"b", std::string(1001, 'x')};
    const std::pair<json, std::string> cases[] = {
        {with(with(with(drawn_request(), "level1_texts", json::array()), "level2_texts", json::array()), "level3_texts",
              json::array()),
         "At least one level text is required"},
        {overlong, "level3_texts[1] has 1001 characters; a comment has at most 1000"},
        {json::parse(R"(["p", 5, 1, false, 2.5, 60, [], [], []])"), "At least one level text is required"},
    };
    for (const auto& [request, message] : cases) {
        auto refused = ribbonfall::danmaku::decode_request(request);
        ASSERT_FALSE(refused) << request.dump();
        EXPECT_EQ(refused.error().kind(), ribbonfall::Error::Kind::InvalidConfig);
        EXPECT_EQ(refused.error().message(), message);
    }
    auto taken = ribbonfall::danmaku::decode_request(drawn_request());
    ASSERT_TRUE(taken) << taken.error().message();
    // A request decode_request accepts also passes check_request.
    EXPECT_TRUE(ribbonfall::danmaku::check_request(taken.value()));
}

// Unknown keys: a saved request may carry keys of its own at the top, which
// are ignored; inside "layout" and "import" an unknown key is refused with
// the keys each takes.
TEST(DecodeRequest, UnknownKeysAreIgnoredAtTheTopAndRefusedInsideOptions) {
    // A top-level key of a saved request's own is ignored.
    auto taken = ribbonfall::danmaku::decode_request(with(drawn_request(), "saved_by", "ribbonfall 1.0"));
    EXPECT_TRUE(taken) << taken.error().message();
    const std::pair<json, std::string> cases[] = {
        {with(drawn_request(), "layout", {{"colour", "red"}}),
         "layout has no option \"colour\" (known: mode, frame, speed, cross_seconds, font, font_sizes, text_scale, "
         "area, overflow, tracks, fixed_seconds, fixed_layer, line_spacing, gap, max_delay, embed_font, emoji)"},
        {with(drawn_request(), "import", {{"path", "x.xml"}, {"seed", 1}}),
         "import has no option \"seed\" (known: path, files, format, offset, range, block, block_file, "
         "merge_seconds, merge_count_suffix, max_per_second, min_weight)"},
    };
    for (const auto& [request, message] : cases) {
        auto refused = ribbonfall::danmaku::decode_request(request);
        ASSERT_FALSE(refused) << request.dump();
        EXPECT_EQ(refused.error().message(), message);
        // An unknown option is not tied to a field, so the field name is empty.
        EXPECT_EQ(refused.error().field(), "");
    }
}

// The field table holds a row for each key the request's "layout" and
// "import" objects take, and no other: the decoder's list of known keys is
// the table's, in its order.
TEST(FieldTable, HoldsTheKeysEachObjectTakes) {
    for (const std::string object : {"layout", "import"}) {
        SCOPED_TRACE(object);
        json request = drawn_request();
        request[object] = {{"no_such_key", 1}};
        const auto refused = ribbonfall::danmaku::decode_request(request);
        ASSERT_FALSE(refused);
        const std::string& message = refused.error().message();
        const auto open = message.find("(known: ");
        ASSERT_NE(open, std::string::npos) << message;
        // Skips the eight characters of "(known: " and drops the closing ")": the length is size −
        // open − 9.
        const std::string known = message.substr(open + 8, message.size() - open - 9);
        std::string rows;
        for (const ribbonfall::danmaku::Field& field : ribbonfall::danmaku::request_field_table()) {
            // Only this object's rows count, with their "layout." or "import." prefix removed, in
            // table order.
            if (!field.key().starts_with(object + ".")) continue;
            rows += (rows.empty() ? "" : ", ") + std::string(field.key().substr(object.size() + 1));
        }
        EXPECT_EQ(known, rows);
    }
}
