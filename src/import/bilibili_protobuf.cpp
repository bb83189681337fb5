// Bilibili's DmSegMobileReply: field 1 repeats a DanmakuElem (2 progress ms,
// 3 mode, 4 fontsize, 5 color, 6 midHash, 7 content, 9 weight; other fields
// skipped by wire type). Concatenated segments parse as one message, read a
// comment at a time from the input.
#include <algorithm>
#include <limits>
#include <protozero/exception.hpp>
#include <protozero/pbf_reader.hpp>
#include <protozero/varint.hpp>

#include "readers.hpp"
#include "styles.hpp"
#include "text/files.hpp"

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
    // Numbers are read whole, so that one outside its type (int32, uint32)
    // is refused rather than wrapped into range.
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
            case Elem::progress: varint ? void(progress_ms = elem.get_int64()) : elem.skip(); break;
            case Elem::mode: varint ? void(elem_mode = elem.get_int64()) : elem.skip(); break;
            case Elem::fontsize: varint ? void(font = elem.get_int64()) : elem.skip(); break;
            case Elem::color:
                varint ? void(comment.colour = static_cast<std::int64_t>(
                                  std::min<std::uint64_t>(elem.get_uint64(), std::numeric_limits<std::int64_t>::max())))
                       : elem.skip();
                break;
            case Elem::mid_hash: length ? void(sender = std::string(view_of(elem.get_view()))) : elem.skip(); break;
            case Elem::content: length ? void(comment.text = view_of(elem.get_view())) : elem.skip(); break;
            case Elem::weight:
                if (varint) {
                    comment.weight = static_cast<std::uint32_t>(std::clamp<std::int64_t>(elem.get_int64(), 0, 10));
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
    // progress is an int32: a longer number is no time ("bad time").
    const bool int32 = progress_ms >= std::numeric_limits<std::int32_t>::min() &&
                       progress_ms <= std::numeric_limits<std::int32_t>::max();
    comment.time = int32 ? static_cast<double>(progress_ms) / 1000 : -1;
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

namespace {

// Calls on_comment(bytes, offset) for each comment (field 1) of the segments
// in input, skipping other fields without holding them.
template <class OnComment>
Status walk_comments(Input& input, std::string_view name, OnComment on_comment) {
    std::uint64_t comments = 0;
    try {
        for (;;) {
            const std::string_view window = input.window();
            const std::uint64_t at = input.offset();
            protozero::pbf_reader reply(window.data(), window.size());
            try {
                if (!reply.next()) {
                    if (input.more()) continue;
                    break;
                }
                const auto header = static_cast<std::size_t>(window.size() - reply.length());
                if (reply.wire_type() != protozero::pbf_wire_type::length_delimited) {
                    reply.skip();
                    input.release(window.size() - reply.length());
                    continue;
                }
                // The length, read ahead of get_view(): a comment must be
                // whole in the window, a field of another number need not.
                const char* length_at = window.data() + header;
                const auto length = static_cast<protozero::pbf_length_type>(
                    protozero::decode_varint(&length_at, window.data() + window.size()));
                const auto start = static_cast<std::size_t>(length_at - window.data());
                if (reply.tag() != 1) {
                    input.release(start);
                    if (!input.skip(length)) throw protozero::end_of_buffer_exception();
                    continue;
                }
                // A comment past the cap is refused once that much of it is
                // there; one that the input ends within is cut short.
                const std::size_t there = window.size() - start;
                if (length > max_protobuf_comment_bytes && there > max_protobuf_comment_bytes) {
                    throw Failure{at, "a comment of " + std::to_string(length) + " bytes, more than " +
                                          text::byte_size_text(max_protobuf_comment_bytes)};
                }
                if (there < length) {
                    if (input.more()) continue;
                    throw protozero::end_of_buffer_exception();
                }
                if (comments++ >= max_comments_per_file) {
                    throw Failure{at, "more than " + std::to_string(max_comments_per_file) + " comments"};
                }
                on_comment(protozero::data_view(window.data() + start, length), at + start);
                input.release(start + length);
            } catch (const protozero::end_of_buffer_exception& e) {
                // Read on: the field may end in the next piece.
                if (input.more()) continue;
                throw Failure{at, reason_of(e)};
            } catch (const protozero::exception& e) {
                throw Failure{at, reason_of(e)};
            }
        }
    } catch (const Failure& failure) {
        return at_byte(name, failure.offset, failure.reason);
    }
    return Status::success();
}

}  // namespace

Status read_bilibili_protobuf(Input& input, std::string_view name, Collector& out) {
    return walk_comments(input, name,
                         [&](protozero::data_view elem, std::uint64_t start) { read_elem(elem, start, out); });
}

std::uint64_t count_protobuf_comments(Input& input) {
    std::uint64_t count = 0;
    try {
        // A fault ends the count: the reading says what it is.
        (void)walk_comments(input, {}, [&](protozero::data_view, std::uint64_t) { ++count; });
    } catch (const InputError&) {
    }
    return count;
}

}  // namespace ribbonfall::import::detail
