#include "app/history/ClipboardManager.hpp"

#include "app/crypto/SecureStorageManager.hpp"
#include "app/history/RecentlyDeletedFile.hpp"
#include "platform/foundation/ProcessInfo.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <algorithm>

namespace velmora {

namespace {

bool pathPresent(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error) || error;
}

bool isCategoryFile(const std::string& name) {
    return name == "category-store.json" || name == "origin-device-names.json" ||
           (name.starts_with("category-store.unreadable-") && name.ends_with(".json"));
}

} // namespace

std::string_view ClipboardManager::label(TotalErasureOrigin origin) {
    return origin == TotalErasureOrigin::gdprDelete ? "gdpr_delete" : "clear_all_stored_data";
}

std::map<std::string, std::int64_t> ClipboardManager::totalErasureItemVersions(const std::vector<VelmoraItem>& inMemory) {
    std::map<std::string, std::int64_t> versions;
    auto add = [&versions](const std::string& id, std::int64_t version) {
        auto [position, inserted] = versions.emplace(id, version);
        if (!inserted) position->second = std::max(position->second, version);
    };
    for (const auto& item : inMemory) add(item.id, item.syncRevision.value_or(1));
    if (!isHistoryLoaded_ && operations_.loadState != nullptr) {
        for (const auto& [id, version] : operations_.loadState->storedClipVersions()) add(id, version);
    }
    return versions;
}

Task<bool> ClipboardManager::removeHistoryIndexForTotalErasure() {
    std::weak_ptr<bool> alive = alive_;
    if (!historyIndexURL_) co_return true;
    {
        auto flush = afterQueuedHistoryFileWrites();
        co_await std::move(flush);
    }
    if (!alive.lock()) co_return false;
    const std::filesystem::path url = *historyIndexURL_;
    std::error_code error;
    if (std::filesystem::exists(url, error)) {
        std::filesystem::remove(url, error);
        if (error) logger_.error("Failed to remove history metadata file: {}", {priv(error.message())});
    }
    const bool gone = !pathPresent(url);
    if (gone) removeOwedHistoryErasureRecord();
    if (!isHistoryLoaded_) {
        if (clipboardItems_.empty() && unloadedHistoryRows_.empty() && operations_.loadState != nullptr) {
            operations_.loadState->clearDeferredHistoryWrite();
        }
        if (historyIndexLeftUnread_ && gone) {
            pendingHistoryErasure_.reset();
            if (operations_.loadState != nullptr) {
                operations_.loadState->markHistoryLoaded();
            } else {
                isHistoryLoaded_ = true;
            }
        }
    }
    co_return gone;
}

bool ClipboardManager::removeCategoryStoreForTotalErasure() {
    if (operations_.removeCategoryData) operations_.removeCategoryData();
    if (operations_.clearOriginDeviceNames) operations_.clearOriginDeviceNames();
    if (!historyIndexURL_) return true;
    bool removedAll = true;
    std::error_code error;
    std::filesystem::directory_iterator entries(historyIndexURL_->parent_path(), error);
    if (error) return true;
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (!isCategoryFile(name)) continue;
        std::error_code removal;
        std::filesystem::remove(entry.path(), removal);
        if (removal) removedAll = false;
    }
    return removedAll;
}

Task<void> ClipboardManager::performUserDataDeletion(TotalErasureOrigin origin) {
    std::weak_ptr<bool> alive = alive_;
    const std::string originLabel(label(origin));
    logger_.info("Deleting all user data ({})", {pub(originLabel)});
    ++erasureGeneration_;
    ++erasuresInFlight_;
    const std::string userName = operations_.userName ? operations_.userName() : ProcessInfo::userName();

    if (!isHistoryLoaded_) {
        pendingHistoryErasure_ = PendingHistoryErasure{false, true};
        persistOwedErasureWhileIndexAwaitsKey();
    }
    std::vector<VelmoraItem> erased(clipboardItems_.begin(), clipboardItems_.end());
    for (const auto& row : unloadedHistoryRows_) erased.push_back(deferredItem(row));
    const auto versions = totalErasureItemVersions(erased);
    recordUserDeletions(versions);

    if (operations_.cancelAllRecognitions) operations_.cancelAllRecognitions();
    if (operations_.pasteStack != nullptr) operations_.pasteStack->removeAll();

    replaceLoadedItems({});
    setUnloadedHistoryRows({});
    historyHeaderTable_->clear();
    refreshSnippetCount();
    saveClipboardHistoryAsync();

    // Every step runs whatever the one before it did; the steps that did not
    // finish their work are named in the audit entry instead of a success.
    std::vector<std::string> failedSteps;
    if (operations_.clearSearchIndex) {
        try {
            auto clear = operations_.clearSearchIndex();
            co_await std::move(clear);
        } catch (const std::exception& error) {
            logger_.error("Search index not cleared: {}", {priv(error.what())});
            failedSteps.push_back("searchIndex");
        }
        if (!alive.lock()) co_return;
    }
    try {
        auto clear = storageManager_.clearAllData();
        co_await std::move(clear);
    } catch (const std::exception& error) {
        logger_.error("Payload files not erased: {}", {priv(error.what())});
    }
    if (!alive.lock()) co_return;
    if (auto left = storageManager_.storedFileIdentifiersIfListed(); !left || !left->empty()) {
        failedSteps.push_back("payloads");
    }
    for (const auto& [id, version] : versions) companions_.deleteClipboardMetadata(id);
    for (const auto& item : erased) {
        if (!versions.contains(item.id)) companions_.deleteClipboardMetadata(item.id);
    }

    {
        auto index = removeHistoryIndexForTotalErasure();
        if (!co_await std::move(index)) failedSteps.push_back("historyIndex");
    }
    if (!alive.lock()) co_return;
    removeRecentlyDeletedForTotalErasure();
    {
        auto drain = afterQueuedHistoryFileWrites();
        co_await std::move(drain);
        co_await resumeOn(main_);
    }
    if (!alive.lock()) co_return;
    if (auto url = recentlyDeletedFileURL(); url && pathPresent(*url)) failedSteps.push_back("recentlyDeleted");
    if (!removeCategoryStoreForTotalErasure()) failedSteps.push_back("categories");
    {
        auto store = removeHistoryStoreForTotalErasure();
        co_await std::move(store);
    }
    if (!alive.lock()) co_return;
    if (auto url = getHistoryStoreURL(); url && pathPresent(*url)) failedSteps.push_back("historyStore");
    if (operations_.loadState != nullptr) operations_.loadState->removeQuarantinedHistoryIndexes();

    postChange("userDelete");
    const std::string count = std::to_string(versions.size());
    HistoryOperationAudit::Details details{{"action", originLabel},
                                           {"userId", userName},
                                           {"deletedItemCount", count},
                                           {"result", failedSteps.empty() ? "success" : "failure"}};
    if (!failedSteps.empty()) {
        std::string joined;
        for (const auto& step : failedSteps) joined += (joined.empty() ? "" : ",") + step;
        details["failedSteps"] = joined;
        logger_.error("Total erasure ({}) left data behind: {}", {pub(originLabel), pub(joined)});
    }
    if (operations_.audit != nullptr) operations_.audit->complianceEvent(userName, details);
    logger_.info("Total erasure completed ({}). Removed {} items", {pub(originLabel), pub(versions.size())});
    --erasuresInFlight_;
    ++erasureGeneration_;
}

} // namespace velmora
