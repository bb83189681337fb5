#pragma once
// Hand-written comment tables: CSV (RFC 4180 quoting) or TSV.

#include <cstddef>
#include <string_view>

#include "import/comments.hpp"
#include "input.hpp"
#include "reading.hpp"
#include "ribbonfall/result.hpp"

namespace ribbonfall::import::detail {

// The header (first non-blank line) names the columns, in any order and
// any ASCII case: time and text are needed; color or colour, mode and size
// are optional; other columns are ignored. A tab in the header line makes
// the table tab-separated. Fields may be quoted with "..." ("" for a quote)
// and then hold separators and line breaks.
//
// Tables are written by hand, so a value that cannot be read (a time, mode,
// colour or size; a row with more fields than the header, or with separators
// and no value) stops the reading with "NAME:LINE: reason" rather than
// guessing. Texts, like in every format, are skipped and counted; so is a
// well-formed negative time ("bad time").
//
// The input is read a record at a time: a record (a line, or more where a
// quoted field holds line breaks) of more than max_table_record_bytes or
// max_table_fields is refused before more of it is held.
Result<ImportResult> read_table(Input& input, std::string_view name, const Intake& intake);
Result<ImportResult> read_table(std::string_view content, std::string_view name);

// Far above any table written by hand or exported: a comment's text is at
// most a few thousand bytes, and a table has a few columns.
inline constexpr std::size_t max_table_record_bytes = std::size_t{1} << 20;
inline constexpr std::size_t max_table_fields = 10'000;

}  // namespace ribbonfall::import::detail
