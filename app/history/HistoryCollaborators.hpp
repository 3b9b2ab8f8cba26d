#pragma once

#include "app/model/VelmoraItem.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <functional>
#include <string>

namespace velmora {

// The search index as the history uses it: index a new clip (unless it is no
// longer wanted when its turn comes) and forget a removed one.
class HistorySearchIndex {
public:
    virtual ~HistorySearchIndex() = default;
    virtual Task<void> indexItem(VelmoraItem item, std::function<bool()> stillWanted) = 0;
    virtual Task<void> removeFromIndex(std::string id) = 0;
    virtual Task<void> invalidateCachedResults(std::string id) = 0;
};

// What hangs off a clip outside the history and goes when the clip goes: text
// recognition in flight, its paste-stack entry, hover caches and in-memory
// metadata; and the category assignment of a new capture.
class ClipCompanions {
public:
    virtual ~ClipCompanions() = default;
    virtual void cancelRecognitions(const std::string& id) = 0;
    virtual void removeFromPasteStack(const std::string& id) = 0;
    virtual void removeHoverCaches(const std::string& id) = 0;
    virtual void deleteClipboardMetadata(const std::string& id) = 0;
    virtual void itemCaptured(const VelmoraItem& item) = 0;
    virtual void pinCreated() = 0;
};

// The sync ledgers a user deletion is recorded in.
class SyncDeletionRecorder {
public:
    virtual ~SyncDeletionRecorder() = default;
    // Whether deletions travel to the user's other computers.
    virtual bool deletionPropagates() = 0;
    virtual void recordTombstone(const std::string& id) = 0;
    virtual void recordUserDeletion(const std::string& id, std::int64_t version) = 0;
    virtual void removeSyncIssue(const std::string& id) = 0;
};

} // namespace velmora
