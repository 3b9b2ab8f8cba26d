#pragma once

#include "app/automation/AgentAccessGuard.hpp"
#include "app/automation/AgentHistory.hpp"
#include "app/model/ClipboardMetadata.hpp"
#include "app/model/VelmoraItem.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace velmora::testing {

// Secrets the scanner finds on its own.
inline const std::string awsKey = "AKIAZ7Q2M4R8T1VX6WYB";
inline const std::string githubToken = "ghp_ZYxwvutsrqponmlkjihgfedcba0987654321";

inline ClipboardMetadata automationMetadata(const std::string& id, std::optional<std::string> sourceApplication,
                                            std::optional<bool> sensitive) {
    return ClipboardMetadata(id, "text", Date{}, 10, "", 0, std::nullopt, std::move(sourceApplication), std::nullopt,
                             std::nullopt, std::nullopt, sensitive, std::nullopt);
}

struct ItemShape {
    bool pinned = false;
    bool secure = true;
    std::optional<bool> sensitive = std::nullopt;
    std::optional<std::string> sourceApplication = std::nullopt;
    std::optional<std::string> preview = std::nullopt;
    bool truncated = false;
};

inline VelmoraItem automationItem(const std::string& id, const std::string& content, ItemShape shape = {}) {
    VelmoraItem item;
    item.id = id;
    item.content = content;
    item.preview.text = shape.preview.value_or(content);
    item.preview.isTruncated = shape.truncated;
    item.isPinned = shape.pinned;
    item.isSecure = shape.secure;
    if (shape.sensitive || shape.sourceApplication) {
        item.metadata = automationMetadata(id, shape.sourceApplication, shape.sensitive);
    }
    return item;
}

// The audit entries a guard wrote, in order.
struct AuditCapture {
    std::vector<std::map<std::string, std::string>> entries;
    std::function<void(const std::map<std::string, std::string>&)> sink() {
        return [this](const std::map<std::string, std::string>& details) { entries.push_back(details); };
    }
    std::vector<std::string> values(const std::string& key) const {
        std::vector<std::string> found;
        for (const auto& entry : entries) {
            const auto it = entry.find(key);
            found.push_back(it == entry.end() ? "" : it->second);
        }
        return found;
    }
};

// A guard over in-memory settings with automation allowed and no administrator policy in force.
struct GuardRig {
    std::unique_ptr<UserDefaults> defaults =
        UserDefaults::makeInMemory({{AgentAccessSetting::key, DefaultsValue(true)}});
    AdminPolicy policy{};
    AuditCapture audits;
    AgentAccessGuard guard{AgentAccessGuard::Environment{*defaults, [this] { return policy; }, audits.sink(), nullptr}};
};

// Runs the task on the manual executor until it is done; work finishing on
// other threads posts back to it, so this also waits in real time (bounded).
template <typename T>
T runToEnd(ManualExecutor& executor, Task<T> task, std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    auto handle = spawn(executor, std::move(task));
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!handle.isDone()) {
        if (executor.runUntilIdle() == 0) {
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("the task did not finish in time");
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return handle.result();
}

// A history of given clips; the most recent is the first.
class FakeAgentHistory final : public AgentHistory {
public:
    std::vector<VelmoraItem> items;
    std::map<std::string, ClipboardData> payloads;
    // The search's answer; none: every clip.
    std::optional<std::vector<VelmoraItem>> searchAnswer;
    std::unordered_set<std::string> unloadedIDs;
    HistoryErasureOutcome clearOutcome;
    std::function<void()> duringRetrieve;
    std::vector<std::function<bool()>> pasteGates;
    std::vector<std::string> pasted;
    // Why this desktop gives no clipboard; none: it gives one.
    std::optional<std::string> unavailableClipboard;

    Counts counts() const override {
        Counts counts;
        for (const auto& item : items) {
            ++counts.total;
            if (item.isSecure) ++counts.encrypted;
            if (item.isPinned) ++counts.pinned;
        }
        return counts;
    }
    bool contains(const std::string& id) const override {
        for (const auto& item : items) {
            if (item.id == id) return true;
        }
        return false;
    }
    std::optional<VelmoraItem> lastReachableClip() const override {
        if (items.empty()) return std::nullopt;
        return items.front();
    }
    Task<ClipboardData> retrieveClipboardData(std::string id) override {
        if (duringRetrieve) duringRetrieve();
        const auto it = payloads.find(id);
        if (it == payloads.end()) throw std::runtime_error("no payload");
        co_return it->second;
    }
    Task<std::vector<VelmoraItem>> searchHistory(std::string) override { co_return searchAnswer.value_or(items); }
    std::unordered_set<std::string> allKnownHistoryIDs() const override {
        auto ids = unloadedIDs;
        for (const auto& item : items) ids.insert(item.id);
        return ids;
    }
    Task<HistoryErasureOutcome> clearHistory(bool preservePinned) override {
        if (preservePinned) {
            std::erase_if(items, [](const VelmoraItem& item) {
                return !item.isPinned && item.kind != ClipboardItemKind::authored;
            });
        } else {
            items.clear();
        }
        co_return clearOutcome;
    }
    void pasteClipboardItem(VelmoraItem item, ClipboardData, std::function<bool()> shouldProceed) override {
        pasted.push_back(item.id);
        pasteGates.push_back(std::move(shouldProceed));
    }
    std::optional<std::string> clipboardUnavailableReason() const override { return unavailableClipboard; }
    std::int64_t clipsThatDoNotOpen() const override { return unopened; }
    // The stored clips the launch could not open.
    std::int64_t unopened = 0;
};

} // namespace velmora::testing
