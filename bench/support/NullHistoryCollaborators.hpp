/*
 * Implements the history's search index, clip companions and deletion recorder interfaces with
 * stateless, empty classes; InMemoryManagerRig hands one of each to HistoryComponents, so
 * benchmark figures leave their work out.
 */
#pragma once

#include "app/history/HistoryCollaborators.hpp"

#include <cstdint>
#include <functional>
#include <string>

namespace velmora::bench {

// Collaborators of the clipboard manager that a benchmark does not measure:
// each call does nothing.
class NullSearchIndex : public HistorySearchIndex {
public:
    // The co_return makes this a coroutine, so the caller still gets a Task to await; empty braces
    // would return none. The function passed in is never called.
    Task<void> indexItem(VelmoraItem, std::function<bool()>) override { co_return; }
    Task<void> removeFromIndex(std::string) override { co_return; }
    Task<void> invalidateCachedResults(std::string) override { co_return; }
};

class NullClipCompanions : public ClipCompanions {
public:
    void cancelRecognitions(const std::string&) override {}
    void removeFromPasteStack(const std::string&) override {}
    void removeHoverCaches(const std::string&) override {}
    void deleteClipboardMetadata(const std::string&) override {}
    void itemCaptured(const VelmoraItem&) override {}
    void pinCreated() override {}
};

class NullSyncDeletionRecorder : public SyncDeletionRecorder {
public:
    // Answers false whatever was recorded before, since the recorder keeps nothing.
    bool deletionPropagates() override { return false; }
    void recordTombstone(const std::string&) override {}
    void recordUserDeletion(const std::string&, std::int64_t) override {}
    void removeSyncIssue(const std::string&) override {}
};

} // namespace velmora::bench
