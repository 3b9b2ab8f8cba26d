#pragma once

#include "app/history/HistoryErasureOutcome.hpp"
#include "app/model/ClipboardData.hpp"
#include "app/model/VelmoraItem.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace velmora {

// What automation reads and changes of the history, all on the main executor.
// The application's is made over the history manager by HistoryPorts (app/shell/assembly);
// tests give their own.
class AgentHistory {
public:
    struct Counts {
        std::int64_t total = 0;
        std::int64_t encrypted = 0;
        std::int64_t pinned = 0;
    };

    virtual ~AgentHistory() = default;

    // The loaded clips' count, and those of them that are encrypted and pinned.
    virtual Counts counts() const = 0;
    // Whether a loaded clip has this id.
    virtual bool contains(const std::string& id) const = 0;
    // The most recent clip, or none for an empty history.
    virtual std::optional<VelmoraItem> lastReachableClip() const = 0;
    // The clip's decrypted payload; throws when it cannot be read or opened.
    virtual Task<ClipboardData> retrieveClipboardData(std::string id) = 0;
    // The clips the history's own search finds for the query, in its order (the newest
    // clips that its database has not taken yet first).
    virtual Task<std::vector<VelmoraItem>> searchHistory(std::string query) = 0;
    // The ids of the loaded clips and of the rows not loaded yet.
    virtual std::unordered_set<std::string> allKnownHistoryIDs() const = 0;
    // Removes every clip but the pinned ones and the written snippets when asked to keep them.
    virtual Task<HistoryErasureOutcome> clearHistory(bool preservePinned) = 0;
    // How many stored clips the launch could not open (another key, damage): a clear that keeps
    // pinned clips keeps them too, since whether they are pinned cannot be read.
    virtual std::int64_t clipsThatDoNotOpen() const = 0;
    // Hands the paste over and returns at once; `shouldProceed` is asked just before the clip is written.
    virtual void pasteClipboardItem(VelmoraItem item, ClipboardData data, std::function<bool()> shouldProceed) = 0;
    // Why nothing can be put on the clipboard on this desktop; none while it can.
    virtual std::optional<std::string> clipboardUnavailableReason() const = 0;
};

} // namespace velmora
