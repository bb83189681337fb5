/*
 * One constant table describes every setting of a generation request: its key and numeric limits,
 * its kind, its command-line option and help, its label and unit, and optionally a fallback that
 * computes its default from FieldDefaults. The rest of the file only reads that table. It looks a
 * row up by key, takes the long flag of an option, renders the default as text and splices it into
 * help at its "{default}" mark, and builds a JSON map from key to label. Nothing here changes the
 * table, so its row order is the order request_field_table hands out.
 */
#include "danmaku/fields.hpp"

#include <algorithm>

namespace ribbonfall::danmaku {

namespace {

using Kind = FieldKind;
using D = FieldDefaults;
using nlohmann::json;

// The layout's fallbacks, from the defaults' own LayoutOptions.
json frame(const D& d) { return {d.layout.frame_width, d.layout.frame_height}; }
// Font sizes as a two-element array, minimum first; default_text joins the pair with ":", so a
// font_min of 20 and a font_max of 40 render as the two numbers around a colon.
json font_sizes(const D& d) { return {d.layout.font_min, d.layout.font_max}; }
// The scrolling band as fractions of the frame height, top then bottom; its row also carries scale
// 100, which field_labels_json passes on beside the label.
json area(const D& d) { return {d.layout.area_top, d.layout.area_bottom}; }

// Each row is one request key. A row without an option has no command-line flag, and flag() yields
// empty for it. A row without a fallback has no default text, except layout.speed, which
// default_text handles by name. The seed row has neither a fallback nor a "{default}" mark, and
// its help names its default in words. A form_name makes field_labels_json list the row a second
// time under that name.
constexpr Field fields[] = {
    // The request's top level.
    {.limit = {.key = "output_path"}, .kind = Kind::Text, .label = "输出路径"},
    {.limit = {.key = "output_format"}, .kind = Kind::Choice, .label = "文件格式"},
    {.limit = {.key = "total_danmaku", .min = 0, .max = static_cast<double>(max_comments), .integer = true},
     .kind = Kind::Whole,
     .option = "-n,--count",
     .value_name = "N [{default}]",
     .help = "Number of comments wanted",
     .label = "弹幕数量",
     .form_name = "count",
     .fallback = [](const D& d) -> json { return d.request.total_danmaku; }},
    // 0 or less never colours, 1 or more always does.
    {.limit = {.key = "colorful_ratio"},
     .option = "--colorful",
     .value_name = "SHARE [{default}]",
     .help = "Share of comments drawn in a random light colour (0 to 1)",
     .label = "彩色比例",
     .fallback = [](const D& d) -> json { return d.request.colorful_ratio; }},
    {.limit = {.key = "outside_stroke_enabled"},
     .kind = Kind::Switch,
     .option = "--no-stroke",
     .help = "Draw the text without its black outline",
     .label = "描边",
     .fallback = [](const D& d) -> json { return d.request.outside_stroke_enabled; }},
    {.limit =
         {.key = "duration_seconds", .min = 0, .max = max_duration_seconds, .min_exclusive = true, .quiet_max = true},
     .option = "-d,--duration",
     .value_name = "SECONDS [{default}]",
     .help = "Seconds over which the comments fly; with --import, the timeline's length (default: up to its last "
             "title)",
     .label = "时长",
     .unit = " 秒",
     .fallback = [](const D& d) -> json { return d.request.duration_seconds; }},
    {.limit = {.key = "frame_rate", .min = 0, .max = max_frame_rate, .min_exclusive = true},
     .option = "--fps",
     .value_name = "FPS [{default}]",
     .help = "Frame rate of the timeline",
     .label = "帧率",
     .form_name = "fps",
     .fallback = [](const D& d) -> json { return d.request.frame_rate; }},
    {.limit = {.key = "level1_texts"}, .kind = Kind::Texts, .label = "一级弹幕"},
    {.limit = {.key = "level2_texts"}, .kind = Kind::Texts, .label = "二级弹幕"},
    {.limit = {.key = "level3_texts"}, .kind = Kind::Texts, .label = "三级弹幕"},
    {.limit = {.key = "seed", .min = 0, .max = static_cast<double>(max_seed), .integer = true},
     .kind = Kind::Whole,
     .option = "--seed",
     .value_name = "UINT",
     .help = "Seed for a reproducible schedule (default: random)",
     .label = "种子"},

    // "layout".
    {.limit = {.key = "layout.mode"},
     .kind = Kind::Choice,
     .option = "--layout",
     .value_name = "MODE",
     .help = "random (default) or lanes (default with --import): see below",
     .label = "排布方式",
     .fallback = [](const D& d) -> json { return layout_word(d.layout.mode); }},
    {.limit = {.key = "layout.frame", .min = 16, .max = 16384, .integer = true},
     .kind = Kind::WholePair,
     .option = "--frame",
     .value_name = "SIZE",
     .help = "Frame size: WIDTHxHEIGHT, 1080p (default), 4k or vertical (1080x1920)",
     .parts = "width and height",
     .label = "画面尺寸",
     .unit = " 像素",
     .fallback = frame},
    {.limit = {.key = "layout.speed", .min = 0, .max = 1e6, .min_exclusive = true},
     .option = "--speed",
     .value_name = "PX",
     .help = "Lanes: every title moves at this many pixels per second (default: the frame width per {default} s)",
     .label = "速度",
     .unit = " 像素/秒"},
    {.limit = {.key = "layout.cross_seconds", .min = 0, .max = 3600, .min_exclusive = true},
     .option = "--cross-seconds",
     .value_name = "S",
     .help = "Lanes: every title takes this long to cross the frame (longer titles move faster)",
     .label = "穿屏时间",
     .unit = " 秒"},
    {.limit = {.key = "layout.font"},
     .kind = Kind::Text,
     .option = "--font",
     .value_name = "NAME",
     .help = "Font family written into the titles and used to measure them (default '{default}')",
     .label = "字体",
     .fallback = [](const D& d) -> json { return d.layout.font; }},
    {.limit = {.key = "layout.font_sizes", .min = 1, .max = 1000, .integer = true},
     .kind = Kind::WholePair,
     .option = "--sizes",
     .value_name = "MIN:MAX",
     .help = "Font sizes in points drawn for each comment (default {default}); with --import, their middle is a "
             "comment's standard size",
     .parts = "MIN and MAX",
     .order = "MIN must be at most MAX",
     .label = "字号",
     .fallback = font_sizes},
    {.limit = {.key = "layout.text_scale", .min = 0, .max = 100, .min_exclusive = true},
     .option = "--text-scale",
     .value_name = "X",
     .help = "Pixels per point on a 1080-pixel-high frame, to match an editor (default {default})",
     .label = "文字缩放",
     .fallback = [](const D& d) -> json { return d.layout.text_scale; }},
    {.limit = {.key = "layout.area", .min = 0, .max = 1},
     .kind = Kind::NumberPair,
     .option = "--area",
     .value_name = "TOP:BOTTOM",
     .help = "Lanes: the band of the frame height scrolling titles use, as fractions from the top (default "
             "{default})",
     .parts = "top and bottom",
     .order = "top must be below bottom",
     .label = "区域",
     .unit = "%",
     .scale = 100,
     .fallback = area},
    {.limit = {.key = "layout.overflow"},
     .kind = Kind::Choice,
     .option = "--overflow",
     .value_name = "POLICY",
     .help = "Lanes: a comment with no free lane waits (delay, default), is dropped (drop, default with --import), "
             "or overlaps the lane that frees first (overlap)",
     .label = "放不下时",
     .fallback = [](const D& d) -> json { return layout_word(d.layout.overflow.value_or(d.overflow)); }},
    {.limit = {.key = "layout.tracks"},
     .kind = Kind::Choice,
     .option = "--tracks",
     .value_name = "KIND",
     .help = "per-comment (one video track each; the default) or packed (as few tracks as titles on screen at "
             "once; the default with --import)",
     .label = "轨道",
     .fallback = [](const D& d) -> json { return layout_word(d.layout.tracks); }},
    {.limit = {.key = "layout.fixed_seconds", .min = 0, .max = 3600, .min_exclusive = true},
     .label = "固定弹幕时长",
     .unit = " 秒",
     .fallback = [](const D& d) -> json { return d.layout.fixed_seconds; }},
    {.limit = {.key = "layout.fixed_layer"},
     .kind = Kind::Choice,
     .option = "--fixed-layer",
     .value_name = "LAYER",
     .help = "Lanes: top and bottom comments in rows of their own, drawn over the scrolling ones (own, default), "
             "or sharing rows with them (shared)",
     .label = "顶部/底部弹幕",
     .fallback = [](const D& d) -> json { return layout_word(d.layout.fixed_layer); }},
    {.limit = {.key = "layout.line_spacing", .min = 0, .max = 2},
     .option = "--line-spacing",
     .value_name = "EM",
     .help = "Lanes: room between rows, as a fraction of the text's em (default {default})",
     .label = "行距",
     .fallback = [](const D& d) -> json { return d.layout.line_spacing; }},
    {.limit = {.key = "layout.gap", .min = 0, .max = 10},
     .option = "--gap",
     .value_name = "EM",
     .help = "Lanes: least room between two titles in a row, in em (default {default})",
     .label = "间距",
     .fallback = [](const D& d) -> json { return d.layout.gap; }},
    {.limit = {.key = "layout.max_delay", .min = 0, .max = 600},
     .option = "--max-delay",
     .value_name = "S",
     .help = "Lanes with --overflow delay: the longest a comment waits for room, in seconds (default {default})",
     .label = "最长等待",
     .unit = " 秒",
     .fallback = [](const D& d) -> json { return d.layout.max_delay; }},
    {.limit = {.key = "layout.embed_font"},
     .kind = Kind::Choice,
     .option = "--embed-font",
     .value_name = "WHEN",
     .help = "ASS: carry the glyphs of the font the titles were measured with in the file, so players draw what "
             "was measured: when --font is not installed here (missing, default), always, or never",
     .label = "嵌入字体",
     .fallback = [](const D& d) -> json { return layout_word(d.layout.embed_font); }},
    {.limit = {.key = "layout.emoji"},
     .kind = Kind::Choice,
     .option = "--emoji",
     .value_name = "FORM",
     .help = "ASS: emoji as typed (keep, default), left out (drop), or as short names such as :thumbsup: (text), "
             "for players that draw them as boxes",
     .label = "表情符号",
     .fallback = [](const D& d) -> json { return layout_word(d.layout.emoji); }},

    // "import".
    {.limit = {.key = "import.path"},
     .kind = Kind::Text,
     .option = "--import",
     .value_name = "FILE",
     .help = "A comment file to place at its own times (see below); given again, the files are read as one",
     .label = "弹幕文件"},
    {.limit = {.key = "import.files"}, .kind = Kind::Texts, .label = "弹幕文件"},
    {.limit = {.key = "import.format"},
     .kind = Kind::Choice,
     .option = "--import-format",
     .value_name = "FORMAT",
     .help = "Read FILE as {formats} (default: from its content)",
     .label = "指定格式"},
    {.limit = {.key = "import.offset",
               .min = -max_duration_seconds,
               .max = max_duration_seconds,
               .quiet_min = true,
               .quiet_max = true},
     .option = "--offset",
     .value_name = "S",
     .help = "Move every comment by S seconds (negative: earlier; those before 0 are left out)",
     .label = "时间偏移",
     .unit = " 秒"},
    {.limit = {.key = "import.range", .min = 0},
     .kind = Kind::NumberPair,
     .option = "--range",
     .value_name = "A:B",
     .help = "Keep the comments from A to B seconds (after --offset); A becomes the timeline's start",
     .parts = "A and B",
     .order = "B must be after A",
     .label = "区间",
     .unit = " 秒"},
    {.limit = {.key = "import.block"},
     .kind = Kind::Texts,
     .option = "--block",
     .value_name = "WORD",
     .help = "Leave out comments containing WORD (ASCII case ignored), or matching /regex/ or /regex/i; may be "
             "given again",
     .label = "屏蔽词"},
    {.limit = {.key = "import.block_file"},
     .kind = Kind::Text,
     .option = "--block-file",
     .value_name = "F",
     .help = "Block entries, one per line (# starts a comment line)",
     .label = "屏蔽词文件"},
    {.limit = {.key = "import.merge_seconds", .min = 0},
     .option = "--merge",
     .value_name = "S",
     .help = "Fold the same text repeated within S seconds into its first comment",
     .label = "合并间隔",
     .unit = " 秒"},
    {.limit = {.key = "import.merge_count_suffix"},
     .kind = Kind::Switch,
     .option = "--merge-count",
     .help = "With --merge: mark a folded comment with its count, as in text×3",
     .label = "显示合并数"},
    {.limit = {.key = "import.max_per_second", .min = 1, .integer = true},
     .kind = Kind::Whole,
     .option = "--max-per-second",
     .value_name = "K",
     .help = "At most K comments starting in each second; the earliest are kept",
     .label = "每秒上限"},
    {.limit = {.key = "import.min_weight", .min = 0, .max = 10, .integer = true},
     .kind = Kind::Whole,
     .option = "--min-weight",
     .value_name = "W",
     .help = "Leave out comments whose weight (Bilibili's block level, 0-10) is below W; comments without a "
             "weight are kept",
     .label = "最低权重"},
};

// Joins the parts of a JSON array with `between`, numbers through shortest and every other part
// read as a string, so a part that is neither makes get throw. An empty array gives an empty
// string.
std::string joined(const json& value, std::string_view between) {
    std::string text;
    for (const json& part : value) {
        // The separator is added only once text holds something, so it never leads the result.
        if (!text.empty()) text += between;
        text += part.is_number() ? shortest(part.get<double>()) : part.get<std::string>();
    }
    return text;
}

}  // namespace

// The last comma-separated form of the option, so "-n,--count" gives "--count". An option without
// a comma is returned whole, and an empty option gives an empty flag.
std::string_view Field::flag() const {
    const std::size_t comma = option.find_last_of(',');
    return comma == std::string_view::npos ? option : option.substr(comma + 1);
}

// The table is static, so the span stays valid for the whole run.
std::span<const Field> request_field_table() { return fields; }

// Linear search by exact key. An unknown key gives nullptr, and among equal keys the first row
// would win.
const Field* find_field(std::string_view key) {
    const auto* found =
        std::find_if(std::begin(fields), std::end(fields), [key](const Field& field) { return field.key() == key; });
    // find_if returns the end pointer when nothing matches, which is turned into nullptr so
    // callers need not know the table's bounds.
    return found == std::end(fields) ? nullptr : found;
}

// The default as a user sees it in help. Arrays are joined with ":", strings are kept, booleans
// are written as true or false, and anything else is read as a number. A fallback returning null
// or an object would therefore make get throw.
std::string default_text(const Field& field, const FieldDefaults& defaults) {
    // Left out, the speed is the frame width per this many seconds.
    if (field.key() == "layout.speed") return shortest(default_cross_width_seconds);
    // This check comes after the speed case because the speed row has no fallback, yet its help
    // still names a default.
    if (!field.fallback) return {};
    // The fallback reads the FieldDefaults it is given. For the overflow row this picks
    // d.layout.overflow when set and d.overflow otherwise, so the same row can show different
    // defaults.
    const json value = field.fallback(defaults);
    if (value.is_array()) return joined(value, ":");
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
    return shortest(value.get<double>());
}

// Replaces only the first "{default}" in text with the field's default text; text with no mark
// comes back unchanged. For the count row, "N [{default}]" becomes N followed by the default count
// in brackets.
std::string with_default(std::string_view text, const Field& field) {
    std::string out(text);
    constexpr std::string_view mark = "{default}";
    if (const auto at = out.find(mark); at != std::string::npos) out.replace(at, mark.size(), default_text(field));
    return out;
}

// Builds a JSON object from each key to a row of label and flag. A unit is added only when set,
// and a scale only when it is not 1, which among these rows is only the area's 100.
json field_labels_json() {
    json labels = json::object();
    for (const Field& field : fields) {
        // flag() is empty for rows with no option, so those rows carry an empty option string.
        json row = {{"label", field.label}, {"option", field.flag()}};
        if (!field.unit.empty()) row["unit"] = field.unit;
        if (field.scale != 1) row["scale"] = field.scale;
        labels[std::string(field.key())] = row;
        // A row with a form_name, such as count or fps, is stored again under that name, so a form
        // can find the same label by either name.
        if (!field.form_name.empty()) labels[std::string(field.form_name)] = row;
    }
    return labels;
}

}  // namespace ribbonfall::danmaku
