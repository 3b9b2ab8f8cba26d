#pragma once

#include "app/model/VelmoraItem.hpp"
#include "platform/runtime/Task.hpp"

#include <memory>
#include <optional>
#include <string>

namespace velmora {

class ClipHistory;
class ClipRewriteLane;
class ClipboardCopyBack;
class HistoryStoreWriter;
class LoadedClipChanges;

// What is attached to a loaded clip without changing its content: its title,
// its note and the category a content rule gave it. Each is written into the
// clip's payload in line with the clip's other rewrites, then into the list.
// Main executor only.
class ClipAnnotations {
public:
    // The clip's row and saves go through the writer; its payload is read through the copy-back.
    ClipAnnotations(ClipHistory& clips, ClipRewriteLane& rewrites, LoadedClipChanges& changes,
                    HistoryStoreWriter& storeWriter, ClipboardCopyBack& copyBack);
    ClipAnnotations(const ClipAnnotations&) = delete;
    ClipAnnotations& operator=(const ClipAnnotations&) = delete;

    // The clip as it is afterwards; a blank title or note removes it. Throws
    // ClipboardAuthoringError when the clip is gone or would grow past the save limit.
    Task<VelmoraItem> retitleItem(std::string id, std::optional<std::string> title);
    Task<VelmoraItem> annotateItem(std::string id, std::optional<std::string> note);
    // Writes the content rule's category into the clip's payload, then into the
    // list while the clip is loaded; nothing when it carries that label already.
    Task<void> rewriteContentRuleCategory(std::string id, std::optional<std::string> label);

    // A loaded clip's labels as the category coordinator sets them, in the
    // list only; false when the clip is not loaded.
    bool setLoadedItemMetadata(const std::string& id, const ClipboardMetadata& metadata);
    bool setLoadedItemContentRuleCategory(const std::string& id, std::optional<std::string> label);
    // Marks the loaded clip as changed here, for sync; false when it is not loaded.
    bool bumpSyncRevisionOf(const std::string& id);

private:
    Task<VelmoraItem> rewriteAttachedField(std::string id, std::optional<std::string> value, bool isTitle);

    ClipHistory& clips_;
    ClipRewriteLane& rewrites_;
    LoadedClipChanges& changes_;
    HistoryStoreWriter& storeWriter_;
    ClipboardCopyBack& copyBack_;
    // Lets a rewrite that outlives the component see that it is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace velmora
