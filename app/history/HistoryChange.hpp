#pragma once

#include <string_view>

namespace velmora {

// Why the clip list changed, as the one who changed it says. The sync acts on it: housekeeping
// (retention, another computer's clips) starts no pass, and a change that frees sync space lifts a
// quota halt before its pass.
enum class HistoryChangeReason {
    // No reason given: a copy, an import, a restore, a load; the sync takes it as a copy of the user's.
    unstated,
    edit,
    annotation,
    pinToggle,
    promote,
    userDelete,
    // A clip was left out of cloud sync, or let back in.
    syncExclusionToggle,
    retentionPurge,
    peerSync,
};

// The reason's name in the log ("userCopy" for an unstated one).
constexpr std::string_view historyChangeReasonName(HistoryChangeReason reason) {
    switch (reason) {
    case HistoryChangeReason::unstated: return "userCopy";
    case HistoryChangeReason::edit: return "edit";
    case HistoryChangeReason::annotation: return "annotation";
    case HistoryChangeReason::pinToggle: return "pinToggle";
    case HistoryChangeReason::promote: return "promote";
    case HistoryChangeReason::userDelete: return "userDelete";
    case HistoryChangeReason::syncExclusionToggle: return "syncExclusionToggle";
    case HistoryChangeReason::retentionPurge: return "retentionPurge";
    case HistoryChangeReason::peerSync: return "peerSync";
    }
    return "userCopy";
}

// One change of the clip list.
struct HistoryChange {
    HistoryChangeReason reason = HistoryChangeReason::unstated;
    bool operator==(const HistoryChange&) const = default;
};

} // namespace velmora
