#pragma once

#include "app/model/ClipboardHistoryMetadata.hpp"
#include "app/model/json/Json.hpp"
#include "platform/foundation/Dates.hpp"

#include <optional>

namespace velmora {

// A header row read leniently from the history index: a row that does not read is kept
// as an absent row, so one damaged entry costs only that entry.
struct SalvagedHistoryRow {
    std::optional<ClipboardHistoryMetadata> row;

    // Never fails.
    static SalvagedHistoryRow fromJson(const Json& value, Date readingTime = Date::now());
};

} // namespace velmora
