#pragma once

#include "app/model/ClipboardData.hpp"
#include "app/model/VelmoraItem.hpp"
#include "app/model/preview/ClipboardPreview.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

// What a component that rewrites a loaded clip asks of the rest of the
// history: the clip's payload as stored, and the steps that follow a change
// of a clip in the list (the snippet count, the sync revision, the clip's row
// in history.sqlite, the save and the change notice). Main executor only.
class LoadedClipChanges {
public:
    virtual ~LoadedClipChanges() = default;

    // Reads, opens and decodes the clip's payload; throws when any step fails.
    virtual Task<ClipboardData> retrieveClipboardData(std::string id) = 0;
    // The list preview of a payload (the history's preview maker).
    virtual ClipboardPreview previewOf(const ClipboardData& data) const = 0;
    virtual void refreshSnippetCount() = 0;
    // Marks the clip at `index` of the list as changed here, for sync.
    virtual void bumpSyncRevision(std::int64_t index) = 0;
    // Queues the clip's row (with its overview when `bumpOverview`) for history.sqlite.
    virtual void recordHistoryStoreUpsert(const VelmoraItem& item, bool bumpOverview) = 0;
    virtual void saveClipboardHistoryAsync() = 0;
    // Posts clipboardDidChange, with the reason when one is given.
    virtual void postChange(const std::optional<std::string>& reason) = 0;
};

} // namespace velmora
