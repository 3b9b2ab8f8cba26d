#include "app/history/ClipboardManager.hpp"

#include "core/history/HistoryStoreEnvelopeRows.hpp"
#include "app/crypto/EncryptionError.hpp"
#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/history/HeaderTableIndex.hpp"
#include "app/history/HistoryLaunchReader.hpp"
#include "app/history/HistoryLoadErrors.hpp"
#include "app/history/HistoryStoreRowWriter.hpp"
#include "app/security/secrets/HeuristicSecretRegistry.hpp"
#include "app/security/secrets/SecretScanner.hpp"
#include "app/security/audit/SecurityAuditLogger.hpp"
#include "platform/foundation/Text.hpp"
#include "core/history/HistoryStoreMigration.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/Signposts.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <algorithm>

namespace velmora {

std::shared_ptr<HistoryStore> ClipboardManager::databaseOf(const std::shared_ptr<HistoryRowStore>& store) {
    return store ? store->database() : nullptr;
}

HistoryIndexCodec::Opener ClipboardManager::indexOpener() const {
    return [&encryption = encryptionManager_](const EncryptedData& envelope) { return encryption.decrypt(envelope); };
}

HistoryStoreEnvelope::OpenFunction ClipboardManager::envelopeOpener() const {
    return [&encryption = encryptionManager_](std::span<const std::uint8_t> blob, std::span<const std::uint8_t> aad) {
        return encryption.openHistoryEnvelope(blob, aad);
    };
}

bool ClipboardManager::keyAvailable() const {
    return loading_.activeKeyAvailable ? loading_.activeKeyAvailable() : true;
}

void ClipboardManager::audit(const std::string& disposition, const std::optional<std::string>& destinationName) {
    if (loading_.auditLogger != nullptr) loading_.auditLogger->logHistoryIndexQuarantine(disposition, destinationName);
}

void ClipboardManager::replaceClipboardItems(std::vector<VelmoraItem> items) {
    history_.replaceLoaded(std::move(items));
    refreshSnippetCount();
}

VelmoraItem ClipboardManager::rehydrateHistoryRow(const ClipboardHistoryMetadata& row) const {
    const Bytes plaintext = Signposts::interval(Signposts::history(), "history.item_decrypt", [&] {
        const EncryptedData sealed = storageManager_.readStoredPayload(row.id);
        return encryptionManager_.decrypt(sealed);
    });
    const ClipboardData payload =
        ClipboardData::decode(std::string_view(reinterpret_cast<const char*>(plaintext.data()), plaintext.size()));
    return HistoryRowItems::rehydratedItem(row, payload, loading_.makePreview, loading_.storedMetadata,
                                           loading_.registerSecret);
}

std::vector<ClipboardHistoryMetadata> ClipboardManager::loadedHistoryMetadata() const {
    std::vector<ClipboardHistoryMetadata> rows;
    rows.reserve(history_.size());
    for (const auto& item : history_.items()) rows.push_back(historyMetadata(item));
    return rows;
}

bool ClipboardManager::holdsItem(const std::string& id, const std::string& previewText) const {
    for (const auto& clip : history_.items()) {
        if (clip.id == id) return clip.preview.text == previewText;
    }
    return false;
}

void ClipboardManager::indexLoadedItemsForSearch(const std::vector<VelmoraItem>& items) {
    std::weak_ptr<bool> alive = alive_;
    for (const auto& item : items) {
        auto stillWanted = [this, alive, id = item.id, text = item.preview.text] {
            return alive.lock() && holdsItem(id, text);
        };
        spawn(main_, searchIndex_.indexItem(item, stillWanted));
    }
}

void ClipboardManager::registerSecretsPastTheBound(const std::vector<VelmoraItem>& items) {
    constexpr std::size_t bound = 100000;
    std::vector<std::pair<std::string, std::string>> candidates;
    for (const auto& item : items) {
        if (item.metadata && item.metadata->hasSensitiveData == true) continue;
        if (item.content.size() <= bound || Text::characterCount(item.content) <= bound) continue;
        candidates.emplace_back(item.id, item.content);
    }
    if (candidates.empty()) return;
    auto previous = std::move(secretsPastTheBoundRead_);
    auto link = std::make_shared<HistoryWriteLink>();
    secretsPastTheBoundRead_ = link;
    auto scan = [](ClipboardManager* manager, std::weak_ptr<bool> alive, Executor& main, Executor& background,
                   std::vector<std::pair<std::string, std::string>> candidates,
                   std::shared_ptr<HistoryWriteLink> previous, std::shared_ptr<HistoryWriteLink> link) -> Task<void> {
        if (previous) {
            HistoryWriteLink::Awaiter waiting = HistoryWriteLink::after(previous);
            co_await waiting;
        }
        for (const auto& candidate : candidates) {
            const std::string& id = candidate.first;
            const std::string& content = candidate.second;
            co_await resumeOn(main);
            if (!alive.lock() || !manager->holdsCapturedItem(id)) continue;
            co_await resumeOn(background);
            if (SecretScanner::registryFinding(content) || !SecretScanner::containsSecretBeyondBound(content)) continue;
            co_await resumeOn(main);
            if (!alive.lock() || !manager->holdsCapturedItem(id)) continue;
            if (manager->loading_.registerSecret) {
                manager->loading_.registerSecret(content);
            } else {
                HeuristicSecretRegistry::shared().registerText(content);
            }
        }
        link->finish();
    };
    Executor& background = loading_.background != nullptr ? *loading_.background : main_;
    spawn(background, scan(this, alive_, main_, background, std::move(candidates), std::move(previous), link));
}

} // namespace velmora
