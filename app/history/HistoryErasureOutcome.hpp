#pragma once

#include <string>
#include <vector>

namespace velmora {

// What a clear or an erasure of the history could not remove. Empty when
// everything it set out to remove is gone; callers must look at it, since a
// clip whose files stayed behind is gone from the history but not from disk.
struct HistoryErasureOutcome {
    // Clip (or Recently Deleted row) ids whose payload or thumbnail file is
    // still on disk, in the order they were erased.
    std::vector<std::string> dataLeftFor;
    // Steps that did not do their work, by name: "searchIndex", "payloads",
    // "historyIndex", "recentlyDeleted", "categories", "originDeviceNames",
    // "historyStore".
    std::vector<std::string> failedSteps;

    bool succeeded() const { return dataLeftFor.empty() && failedSteps.empty(); }
    // Adds a failed step once.
    void noteFailedStep(const std::string& step);
    // Adds what another part of the same clear or erasure left behind.
    void include(const HistoryErasureOutcome& other);
    // The failed steps joined with ",", as the audit entry names them.
    std::string failedStepsText() const;
    bool operator==(const HistoryErasureOutcome&) const = default;
};

} // namespace velmora
