#pragma once

#include "app/history/HistoryChange.hpp"
#include "app/model/ClipboardData.hpp"
#include "app/model/VelmoraItem.hpp"
#include "app/model/ClipboardPreview.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

// What a component that rewrites a loaded clip asks of the manager that owns the
// list: the list preview of a payload, and the steps that follow a change of a
// clip in the list (the snippet count, the sync revision and the change notice).
// The clip's row and its save go to HistoryStoreWriter, its payload is read
// through ClipboardCopyBack. Main executor only.
class LoadedClipChanges {
public:
    virtual ~LoadedClipChanges() = default;

    // The list preview of a payload (the history's preview maker).
    virtual ClipboardPreview previewOf(const ClipboardData& data) const = 0;
    virtual void refreshSnippetCount() = 0;
    // Marks the clip at `index` of the list as changed here, for sync.
    virtual void bumpSyncRevision(std::int64_t index) = 0;
    // The time on the history's clock, as bumpSyncRevision dates a change.
    virtual Date now() const = 0;
    // Tells the history's change road of a change of the clip list, and why.
    virtual void postChange(HistoryChangeReason reason) = 0;
};

} // namespace velmora
