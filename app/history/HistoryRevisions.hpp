#pragma once

#include "platform/runtime/Published.hpp"

#include <cstdint>

namespace velmora {

// The history's two revisions, for those that redraw on any change of it: the loaded clips'
// (ClipHistory::revision) and the unloaded rows'. Both live as long as the history manager.
struct HistoryRevisions {
    Published<std::uint64_t>& clips;
    Published<std::uint64_t>& unloadedRows;
};

} // namespace velmora
