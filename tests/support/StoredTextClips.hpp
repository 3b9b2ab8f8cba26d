#pragma once

#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/model/ClipboardData.hpp"
#include "app/model/ClipboardHistoryMetadata.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/history/HistoryStoreEnvelope.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace velmora::testing {

// The time of the i-th clip writeStoredTextClips writes.
inline Date storedTextClipDate(std::int64_t i) { return Date(700000000.0 + static_cast<double>(i)); }

// The text of the i-th clip writeStoredTextClips writes unless told otherwise.
inline std::string storedClipText(std::int64_t i) {
    return "clip number " + std::to_string(i) + " about topic " + std::to_string(i % 97);
}

// Writes `count` text clips into the history database at `database`: each
// clip's header row and overview, sealed by `seal`, in batches of 5,000.
// Returns the ids and texts of the newest `keepNewest` clips (all of them unless
// told), whose payloads the caller writes: a row without its payload file is a
// clip whose content is lost, and the application tells of it.
inline std::vector<std::pair<std::string, std::string>> writeStoredTextClips(
    const std::filesystem::path& database, std::int64_t count, const HistoryStoreEnvelope::SealFunction& seal,
    std::int64_t keepNewest = std::numeric_limits<std::int64_t>::max(),
    const std::function<std::string(std::int64_t)>& textOf = storedClipText) {
    HistoryStore store(database);
    std::vector<HistoryStore::ClipInput> batch;
    std::vector<std::pair<std::string, std::string>> newest;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::string id = "00000000-0000-4000-8000-" + std::to_string(100000000000 + i);
        const std::string text = textOf(i);
        ClipboardHistoryMetadata row(id, {ClipboardContentType::text}, storedTextClipDate(i),
                                     static_cast<std::int64_t>(text.size()), 0, std::nullopt,
                                     "sum-" + std::to_string(i), false, std::nullopt, std::nullopt, std::nullopt, 1,
                                     std::nullopt, std::nullopt, std::nullopt, "Editor", std::nullopt, std::nullopt);
        // A long text's row shows its start, as capture's rows do.
        const bool longText = text.size() > 200;
        const auto overview = HistoryStoreOverview::make(longText ? text.substr(0, 200) : text, std::nullopt, std::nullopt,
                                                         std::nullopt, text, std::nullopt,
                                                         longText ? std::optional<bool>(true) : std::nullopt);
        batch.push_back({id, HistoryStoreEnvelope::sealMeta(row, 1, HistoryStoreEnvelope::metaLabel, seal),
                         HistoryStoreEnvelope::sealOverview(overview, id, 1, seal)});
        if (batch.size() == 5000 || i + 1 == count) {
            syncWait(store.insertClipBatch(std::move(batch)));
            batch.clear();
        }
        if (keepNewest >= count - i) newest.emplace_back(id, text);
    }
    syncWait(store.close());
    return newest;
}

// Seals and writes the text payload file of each clip, as capture would have
// written it, in batches flushed together as an import writes them.
inline void writeTextPayloads(const std::vector<std::pair<std::string, std::string>>& clips,
                              const SecureStorageManager& storage, EncryptionManager& encryption) {
    std::vector<std::pair<std::string, EncryptedData>> batch;
    for (const auto& [id, text] : clips) {
        ClipboardData data;
        data.text = text;
        data.contentTypes = {ClipboardContentType::text};
        const std::string json = data.encode();
        batch.emplace_back(id,
                           encryption.encrypt(std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size())));
        if (batch.size() == 5000) {
            SecureStorageManager::writePayloadsTogether(storage.encryptedDataDirectory(), batch);
            batch.clear();
        }
    }
    if (!batch.empty()) SecureStorageManager::writePayloadsTogether(storage.encryptedDataDirectory(), batch);
}

} // namespace velmora::testing
