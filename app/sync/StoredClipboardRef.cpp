/*
 * Builds the sync view of a clip from its history row alone, copying the row's values and filling
 * in a revision or modification time the row lacks. The row is left unchanged.
 */
#include "app/sync/StoredClipboardRef.hpp"

#include "app/model/ClipboardHistoryMetadata.hpp"

namespace velmora {

StoredClipboardRef StoredClipboardRef::fromHistoryRow(const ClipboardHistoryMetadata& row) {
    StoredClipboardRef ref;
    ref.id = row.id;
    ref.version = row.syncRevision.value_or(1);
    // A clip captured at 10:00 with no modification time gets 10:00 here, the same value as
    // capturedAt.
    ref.modifiedAt = row.contentModifiedAt.value_or(row.timestamp);
    ref.contentTypes.reserve(row.contentTypes.size());
    for (const ClipboardContentType type : row.contentTypes) ref.contentTypes.emplace_back(rawValue(type));
    ref.sizeBytes = row.size;
    ref.capturedAt = row.timestamp;

    SyncItemMutableState state;
    state.isPinned = row.isPinned;
    state.pinnedAt = row.pinnedAt;
    state.category = row.category;
    state.kind = row.kind;
    // A row without an edit leaves the state's edit unset.
    if (row.edit) {
        // Whether this computer adopted or has shown a rewrite does not travel.
        ClipEditRecord edit;
        edit.count = row.edit->count;
        edit.deviceID = row.edit->deviceID;
        edit.editedAt = row.edit->editedAt;
        state.edit = std::move(edit);
    }
    ref.mutableState = std::move(state);
    return ref;
}

} // namespace velmora
