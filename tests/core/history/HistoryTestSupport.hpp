/*
 * Gives the history tests sealing and opening functions bound to one key, metadata rows with
 * defaults for what a test does not care about, and bytes made from text.
 */
#pragma once

#include "app/model/ClipboardHistoryMetadata.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/history/HistoryStoreEnvelope.hpp"
#include "platform/crypto/SymmetricKey.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <string>

namespace velmora::testing {

// Seals and opens history blobs under one fixed key, as the application's
// functions do with the active key.
struct TestKey {
    // Drawn at random for each new TestKey, so a test must open a blob with the key that sealed it
    // and can't compare sealed bytes with fixed ones.
    SymmetricKey key = SymmetricKey::random();
    std::string keyId = "test-key";

    HistoryStoreEnvelope::SealFunction sealer() const {
        // Holds a pointer to this TestKey and reads the key when called, so the TestKey must
        // outlive the function.
        return [this](std::span<const std::uint8_t> plaintext, std::span<const std::uint8_t> aad) {
            return HistoryStoreEnvelope::seal(plaintext, key, keyId, aad);
        };
    }
    HistoryStoreEnvelope::OpenFunction opener() const {
        return [this](std::span<const std::uint8_t> blob, std::span<const std::uint8_t> aad) {
            return HistoryStoreEnvelope::open(blob, key, aad);
        };
    }
};

// Rows made with the defaults share the timestamp 1000 and the checksum "c"; a test about order or
// equal content has to set them itself.
inline ClipboardHistoryMetadata makeRow(const std::string& id, double timestamp = 1000, std::string checksum = "c",
                                        bool pinned = false, std::optional<Date> pinnedAt = std::nullopt,
                                        std::optional<Date> lastAccessed = std::nullopt,
                                        std::optional<ClipboardItemKind> kind = std::nullopt, std::int64_t size = 10,
                                        std::optional<std::string> previewText = std::nullopt) {
    return ClipboardHistoryMetadata(id, {ClipboardContentType::text}, Date(timestamp), size, 0, lastAccessed,
                                    std::move(checksum), pinned, pinnedAt, std::move(previewText), std::nullopt,
                                    std::nullopt, std::nullopt, kind, std::nullopt, std::nullopt, std::nullopt,
                                    std::nullopt);
}

// Copies the characters alone, without a closing zero; empty text gives empty Bytes.
inline Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

} // namespace velmora::testing
