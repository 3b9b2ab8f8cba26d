#pragma once

#include "app/sync/HistorySyncItemStoreBinding.hpp"
#include "app/shell/assembly/HistoryPorts.hpp"
#include "app/sync/SyncTombstoneLedger.hpp"
#include "tests/app/history/ManagerFixture.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::testing {

// A manager over the real payload store, history database and encryption,
// with the sync ingest's background scan and category writer wired to
// recording stand-ins.
class SyncIngestFixture : public ManagerFixture {
protected:
    void arrange(HistoryComponents::Inputs& dependencies) override {
        auto& services = dependencies.syncIngest;
        services.background = &background;
        // A category writer that files the clip and advances its revision, as the coordinator once
        // did: the ingest keeps the revision and date the clip arrived with all the same.
        services.writeCategory = [this](const std::string& category, const std::string& id) {
            categoryWrites.push_back(category + " " + id);
            for (const auto& item : manager->clipboardItems()) {
                if (item.id != id || !item.metadata) continue;
                ClipboardMetadata filed = *item.metadata;
                filed.category = category;
                parts->annotations().setLoadedItemMetadata(id, filed);
                parts->annotations().bumpSyncRevisionOf(id);
                break;
            }
        };
    }

    EncryptedData seal(const ClipboardData& data) {
        const std::string encoded = data.encode();
        return encryption.encrypt(std::span(reinterpret_cast<const std::uint8_t*>(encoded.data()), encoded.size()));
    }

    static ClipboardData textData(const std::string& text, std::optional<bool> sensitive = std::nullopt) {
        ClipboardData data;
        data.text = text;
        data.contentTypes.insert(ClipboardContentType::text);
        data.hasSensitiveData = sensitive;
        return data;
    }

    EncryptedData textPayload(const std::string& text) { return seal(textData(text)); }

    // An envelope that does not open under the history's key.
    EncryptedData garbagePayload() {
        EncryptedData sealed = textPayload("will be damaged");
        sealed.tag.back() ^= 0xFF;
        return sealed;
    }

    static SyncItemMutableState state(bool bound, bool pinned = false,
                                      std::optional<ClipboardItemKind> kind = std::nullopt) {
        SyncItemMutableState mutableState;
        mutableState.openedBoundToItsID = bound;
        mutableState.isPinned = pinned;
        mutableState.kind = kind;
        return mutableState;
    }

    // A text clip from another computer, bound to its id, as a pass's batch hands it over.
    SyncArrival boundTextArrival(const std::string& id, const std::string& text, std::int64_t version,
                                 double modifiedAt) {
        SyncArrival arriving;
        arriving.id = id;
        arriving.encrypted = textPayload(text);
        arriving.version = version;
        arriving.modifiedAt = Date(modifiedAt);
        arriving.contentTypes = {"text"};
        arriving.mutableState = state(true);
        return arriving;
    }

    void ingest(const std::string& id, const EncryptedData& payload, std::int64_t version, double modifiedAt,
                std::optional<SyncItemMutableState> mutableState) {
        await(parts->syncIngest().ingestSyncedItem(id, payload, version, Date(modifiedAt), {"text"},
                                                   std::move(mutableState)));
    }

    std::optional<VelmoraItem> loaded(const std::string& id) const {
        for (const auto& item : manager->clipboardItems()) {
            if (item.id == id) return item;
        }
        return std::nullopt;
    }

    bool unloadedHolds(const std::string& id) const {
        for (const auto& row : manager->unloadedHistoryRows()) {
            if (row.id == id) return true;
        }
        return false;
    }

    // A loaded clip at `revision` (none: never synced) with its payload on disk.
    VelmoraItem loadClip(VelmoraItem item, std::optional<std::int64_t> revision) {
        item.syncRevision = revision;
        storePayload(item.id);
        std::vector<VelmoraItem> items(manager->clipboardItems().begin(), manager->clipboardItems().end());
        items.push_back(item);
        manager->adoptLoadedItems(items);
        return item;
    }

    HistoryFileEncryptedStore::Dependencies bridge() {
        return HistorySyncItemStoreBinding::make(HistoryPorts::syncHistoryView(*parts), storage, encryption, main,
                                                 background, tombstones);
    }

    std::shared_ptr<SyncTombstoneLedger> tombstones =
        std::make_shared<SyncTombstoneLedger>(std::make_unique<SyncTombstoneLedger::InMemory>());
    std::vector<std::string> categoryWrites;
};

} // namespace velmora::testing
