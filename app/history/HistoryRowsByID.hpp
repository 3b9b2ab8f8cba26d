#pragma once

#include "app/model/ClipboardHistoryMetadata.hpp"
#include "core/history/FlatIDIndex.hpp"

namespace velmora {

// Header rows by their id, through a pointer to each: for callers that index a list of rows
// they hold for the time of a call (the policy's rows kept past a launch, the older clips' read).
struct HistoryRowID {
    PackedClipID::Unpacked operator()(const ClipboardHistoryMetadata* row) const { return row->id.unpacked(); }
};
using HistoryRowsByID = FlatIDIndex<const ClipboardHistoryMetadata*, HistoryRowID>;

} // namespace velmora
