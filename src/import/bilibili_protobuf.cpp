// Bilibili's DmSegMobileReply: field 1 repeats a DanmakuElem (2 progress ms,
// 3 mode, 4 fontsize, 5 color, 6 midHash, 7 content, 9 weight; other fields
// skipped by wire type). Concatenated segments parse as one message.
#include <algorithm>
#include <protozero/exception.hpp>
#include <protozero/pbf_reader.hpp>

#include "readers.hpp"
#include "styles.hpp"

namespace ribbonfall::import::detail {
namespace {

enum Elem : protozero::pbf_tag_type {
    progress = 2,
    mode = 3,
    fontsize = 4,
    color = 5,
    mid_hash = 6,
    content = 7,
    weight = 9,
};

// What protozero found wrong, in the user's words.
std::string reason_of(const protozero::exception& e) {
    if (dynamic_cast<const protozero::end_of_buffer_exception*>(&e)) {
        return "truncated: a field runs past the end of its message";
    }
    if (dynamic_cast<const protozero::varint_too_long_exception*>(&e)) return "a number longer than 10 bytes";
    if (dynamic_cast<const protozero::unknown_pbf_wire_type_exception*>(&e)) return "unknown protobuf wire type";
    if (dynamic_cast<const protozero::invalid_tag_exception*>(&e)) return "invalid protobuf field number";
    if (dynamic_cast<const protozero::invalid_length_exception*>(&e)) return "invalid protobuf length";
    return "malformed protobuf";
}

std::string_view view_of(protozero::data_view view) { return {view.data(), view.size()}; }

struct Failure {
    std::uint64_t offset;
    std::string reason;
};

// Fields of the expected wire type are read; a field with another wire type
// is skipped like an unknown one. Absent numbers keep protobuf's defaults,
// except that mode and fontsize 0 (never sent) read as scroll and standard.
void read_elem(protozero::data_view bytes, std::uint64_t start, Collector& out) {
    protozero::pbf_reader elem(bytes);
    BilibiliComment comment;
    std::int64_t progress_ms = 0;
    std::int64_t font = 0;
    std::int64_t elem_mode = 0;
    comment.colour = 0;
    std::string sender;
    for (;;) {
        const std::uint64_t at = start + (bytes.size() - elem.length());
        try {
            if (!elem.next()) break;
            const bool varint = elem.wire_type() == protozero::pbf_wire_type::varint;
            const bool length = elem.wire_type() == protozero::pbf_wire_type::length_delimited;
            switch (elem.tag()) {
            case Elem::progress: varint ? void(progress_ms = elem.get_int32()) : elem.skip(); break;
            case Elem::mode: varint ? void(elem_mode = elem.get_int32()) : elem.skip(); break;
            case Elem::fontsize: varint ? void(font = elem.get_int32()) : elem.skip(); break;
            case Elem::color: varint ? void(comment.colour = elem.get_uint32()) : elem.skip(); break;
            case Elem::mid_hash: length ? void(sender = std::string(view_of(elem.get_view()))) : elem.skip(); break;
            case Elem::content: length ? void(comment.text = view_of(elem.get_view())) : elem.skip(); break;
            case Elem::weight:
                if (varint) {
                    comment.weight = static_cast<std::uint32_t>(std::clamp<std::int32_t>(elem.get_int32(), 0, 10));
                } else {
                    elem.skip();
                }
                break;
            default: elem.skip();
            }
        } catch (const protozero::exception& e) {
            throw Failure{at, reason_of(e)};
        }
    }
    comment.time = static_cast<double>(progress_ms) / 1000;
    comment.mode = elem_mode == 0 ? 1 : elem_mode;
    comment.size = font == 0 ? 25 : static_cast<double>(font);
    comment.sender = std::move(sender);
    offer_bilibili(out, comment);
}

}  // namespace

bool looks_like_protobuf(std::string_view content) {
    if (!content.starts_with('\x0A')) return false;
    const std::string_view head = content.substr(0, 256);
    return std::any_of(head.begin(), head.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x09 || (b >= 0x0E && b < 0x20);
    });
}

Status read_bilibili_protobuf(std::string_view content, std::string_view name, Collector& out) {
    protozero::pbf_reader reply(content.data(), content.size());
    try {
        for (;;) {
            const std::uint64_t at = content.size() - reply.length();
            protozero::data_view elem;
            try {
                if (!reply.next()) break;
                if (reply.tag() != 1 || reply.wire_type() != protozero::pbf_wire_type::length_delimited) {
                    reply.skip();
                    continue;
                }
                elem = reply.get_view();
            } catch (const protozero::exception& e) {
                throw Failure{at, reason_of(e)};
            }
            if (out.read() >= max_comments_per_file) {
                throw Failure{at, "more than " + std::to_string(max_comments_per_file) + " comments"};
            }
            read_elem(elem, static_cast<std::uint64_t>(elem.data() - content.data()), out);
        }
    } catch (const Failure& failure) {
        return at_byte(name, failure.offset, failure.reason);
    }
    return Status::success();
}

}  // namespace ribbonfall::import::detail
