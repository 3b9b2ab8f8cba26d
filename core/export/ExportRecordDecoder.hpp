#pragma once

#include "core/export/ExportItem.hpp"

#include <cstdint>
#include <span>
#include <variant>

namespace velmora::ExportRecordDecoder {

// One body record of an archive: an item, or the end record's count.
using BodyRecord = std::variant<ExportItem, std::int64_t>;

// Reads a body record's JSON text straight into its item, or the end record's
// "items", in one pass and without building a general JSON value first: the
// record's fields are known. Takes and refuses exactly the texts that parsing
// them as a JSON object (JSONReading, nesting bounded the same way) and then
// reading "type" and the item's fields (ExportArchive::decodeItem) takes and
// refuses: a repeated key counts with its last value, an unknown key's value
// only has to be JSON, and an item's fields are not looked at in an end record.
// ExportCodingError for any other text.
BodyRecord decodeBodyRecord(std::span<const std::uint8_t> json);

} // namespace velmora::ExportRecordDecoder
