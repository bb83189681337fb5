#pragma once
// The two XML formats, read from a parsed document's root element.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "ribbonfall/result.hpp"

#include "reading.hpp"

namespace ribbonfall::import::detail {

// Root <i>: <d p="time,mode,size,colour,..."> comments; gifts, super chats
// and guard purchases from live-stream recorders are counted, other
// elements ignored.
void read_bilibili(pugi::xml_node root, Collector& out);

// Root <packet>: <chat vpos="..." mail="..."> comments; other elements ignored.
void read_niconico(pugi::xml_node root, Collector& out);

// The text directly inside an element: its text and CDATA children joined.
std::string element_text(pugi::xml_node element);

// The format of a document with this root element, checked against the one
// asked for (nullopt: any); the error names the file.
Result<Format> xml_format_of(std::string_view root_name, std::optional<Format> format, std::string_view name);

// The comments of a plain XML document (in `buffer` after its first `skip`
// bytes) read `per_piece` child elements at a time; the buffer is emptied
// once they are read. nullopt, with the buffer as it was, when the document
// is not one the pieces can be read from (see xml_pieces.cpp), or is
// malformed, or gives too many comments: the whole-document parse then reads
// it or says what is wrong.
std::optional<Result<ImportResult>> read_xml_in_pieces(std::string& buffer, std::size_t skip, std::string_view name,
                                                       std::optional<Format> format, std::size_t per_piece = 4096,
                                                       const Intake& intake = {});

}  // namespace ribbonfall::import::detail
