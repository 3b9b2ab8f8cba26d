#pragma once

#include "app/history/HistoryOperationSeams.hpp"

#include <map>
#include <string>
#include <vector>

namespace velmora {

// The small numbers the popup's rows show beside queued clips: 1 is the clip
// the next paste from the stack takes.
struct PasteStackOrdinals {
    std::map<std::string, int> ordinalByItemID;

    bool operator==(const PasteStackOrdinals&) const = default;

    static PasteStackOrdinals empty() { return {}; }
    // `entries` oldest first, as the stack holds them; `newestFirst` as the
    // stack's order setting says. A clip listed twice keeps its first number.
    static PasteStackOrdinals resolve(const std::vector<PasteStackSource::Entry>& entries, bool newestFirst);
};

} // namespace velmora
