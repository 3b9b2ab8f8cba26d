/*
 * Turns a local clip into the item that sync works with, and applies settled items to this
 * computer's payload store and metadata table. The sealed bytes travel in both directions as they
 * are; applying opens them just to choose which copy to keep and to derive the language and origin
 * device. performSync reaches the first step through resolveConflicts, then hands the settled list
 * to the second before the same list is uploaded. A payload that cannot be read or written affects
 * that one clip, and the others still go through.
 */
#include "app/cloudkit/CloudKitManager.hpp"

#include "app/model/ClipboardData.hpp"
#include "app/model/classification/CodeLanguageDetector.hpp"
#include "app/model/PaddedOriginDeviceID.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/NotificationCenter.hpp"

namespace velmora {

namespace {

// Whether two envelopes carry the same sealed bytes.
bool sameSealedContent(const EncryptedData& lhs, const EncryptedData& rhs) {
    // The salt, timestamp and metadata stay out of the comparison: a cloud item brings no salt,
    // and the rebuilt envelope takes its timestamp from the clip, so those may differ for the very
    // same sealed bytes.
    return lhs.ciphertext == rhs.ciphertext && lhs.nonce == rhs.nonce && lhs.tag == rhs.tag;
}

} // namespace

// Gives nothing when the services, the payload or the metadata entry cannot be had.
// resolveConflict then falls back to the remote item, and resolveConflicts leaves a clip that is
// only here out of the pass.
Task<std::optional<CloudSyncItem>> CloudKitManager::createCloudSyncItem(VelmoraItem local) {
    if (!servicesPresent("createCloudSyncItem")) co_return std::nullopt;
    auto services = environment_.services;
    EncryptedData envelope;
    std::optional<std::string> retrievalFailure;
    try {
        auto read = services->retrievePayload(local.id);
        envelope = co_await std::move(read);
    } catch (...) {
        retrievalFailure = currentExceptionTypeName();
    }
    if (retrievalFailure) {
        logger_.error("Failed to retrieve encrypted data for item {} ({}); it is not uploaded",
                      {pub(local.id), pub(*retrievalFailure)});
        co_return std::nullopt;
    }
    auto metadata = services->clipboardMetadata(local.id);
    if (!metadata) {
        logger_.error("Failed to retrieve metadata for item {}", {pub(local.id)});
        co_return std::nullopt;
    }
    const std::string deviceID = getDeviceID();
    CloudSyncItem item;
    item.id = local.id;
    // The ciphertext is copied without being opened, so the nonce, tag and version below must come
    // from this same envelope or the bytes can no longer be opened.
    item.encryptedContent = envelope.ciphertext;
    item.encryptionMetadata.algorithm = EncryptionAlgorithm::aes256GCM;
    item.encryptionMetadata.keyId = "device-" + deviceID;
    item.encryptionMetadata.nonce = envelope.nonce;
    item.encryptionMetadata.authTag = envelope.tag;
    item.encryptionMetadata.version = envelope.metadata.version;
    item.encryptionMetadata.creationDate = envelope.timestamp;
    item.timestamp = local.timestamp;
    // This is the time of conversion, not of the clip. resolveConflict compares a clip's timestamp
    // with it, so a clip untouched since its upload loses to its own cloud copy and is not
    // converted again.
    item.modifiedAt = currentDate();
    item.deviceID = deviceID;
    item.contentHash = local.contentHash.value_or(local.checksum);
    const auto members = local.contentTypes.members();
    // An item has room for one type, so the first member stands for the whole set; a clip with no
    // types is sent as "mixed".
    item.contentType = members.empty() ? std::string("mixed") : std::string(rawValue(members.front()));
    item.size = local.size;
    item.isPinned = local.isPinned;
    item.pinnedAt = local.pinnedAt;
    item.category = metadata->category;
    item.syncVersion = 1;
    item.isExcludedFromSync = false;
    co_return item;
}

// Works through the items one at a time: read what is here, rebuild the synced envelope, pick one
// of the two, then store metadata and sync state. The list is taken by value because the loop
// holds references into it across suspensions.
Task<void> CloudKitManager::updateLocalItems(std::vector<CloudSyncItem> items) {
    logger_.info("Updating local items with {} cloud items", {pub(items.size())});
    auto services = environment_.services;
    // Emptying the list skips the loop, which would use the absent services, while the
    // notification at the end is still posted.
    if (!items.empty() && !servicesPresent("updateLocalItems")) items.clear();
    for (const auto& item : items) {
        if (item.isExcludedFromSync) continue;

        // This computer's payload for the id, when it has one that opens.
        std::optional<EncryptedData> localEnvelope;
        std::optional<Bytes> localPlaintext;
        try {
            auto read = services->retrievePayload(item.id);
            localEnvelope = co_await std::move(read);
            // When the payload is found but does not open, localEnvelope stays set and
            // localPlaintext stays empty. The salt and the comparison of sealed bytes below can
            // then still use the envelope.
            localPlaintext = services->open(*localEnvelope);
        } catch (...) {
            // Often no payload at all: the item came from another computer.
            logger_.debug("Item {} has no readable payload here ({}); the synced copy is taken",
                          {pub(item.id), pub(currentExceptionTypeName())});
            localPlaintext.reset();
        }

        // The rebuilt envelope. An item carries no salt; it takes the salt of
        // this computer's payload for the id (the item may have come from it),
        // else none.
        EncryptedData rebuilt;
        rebuilt.ciphertext = item.encryptedContent;
        rebuilt.nonce = item.encryptionMetadata.nonce;
        rebuilt.tag = item.encryptionMetadata.authTag;
        rebuilt.salt = localEnvelope ? localEnvelope->salt : Bytes{};
        rebuilt.timestamp = item.timestamp;
        rebuilt.metadata = item.encryptionMetadata;

        std::optional<Bytes> rebuiltPlaintext;
        try {
            rebuiltPlaintext = services->open(rebuilt);
        } catch (...) {
            logger_.debug("The synced copy of item {} does not open here ({})",
                          {pub(item.id), pub(currentExceptionTypeName())});
            rebuiltPlaintext.reset();
        }

        // A readable payload is never replaced by one that does not open here,
        // and a payload holding the very same sealed bytes (the item came from
        // this computer) is kept as it is, with the key id that seals it.
        const bool sameContent = localEnvelope && sameSealedContent(*localEnvelope, rebuilt);
        // If both copies open and their bytes differ, the synced one replaces the local one. It is
        // also written when neither opens, or when there is no payload here, so a clip that cannot
        // be read yet is still stored.
        const bool keepLocal = sameContent || (localPlaintext && !rebuiltPlaintext);
        std::optional<Bytes> plaintext = rebuiltPlaintext;
        if (keepLocal) {
            plaintext = localPlaintext;
            if (!sameContent) {
                logger_.notice("Kept the readable local payload of item {}: the synced copy does not open here",
                               {pub(item.id)});
            }
        } else {
            std::exception_ptr writeFailure;
            try {
                auto write = services->writePayload(rebuilt, item.id);
                co_await std::move(write);
            } catch (...) {
                writeFailure = std::current_exception();
            }
            if (writeFailure) {
                logger_.error("Failed to update local item {}: {}",
                              {pub(item.id), pub(CKErrors::localizedDescription(writeFailure))});
                // Skipping the rest keeps the cache, the metadata and the sync state from
                // describing an envelope that never reached the payload file. For the same reason
                // the cache is filled only after the write.
                continue;
            }
            auto cache = services->cachePayload(rebuilt, item.id);
            co_await std::move(cache);
        }

        std::optional<std::string> language;
        std::optional<std::string> originDeviceID;
        // Plaintext can be empty here, when the chosen copy does not open; the metadata is then
        // stored without a language or origin device.
        if (plaintext) {
            try {
                const ClipboardData data = ClipboardData::decode(
                    std::string_view(reinterpret_cast<const char*>(plaintext->data()), plaintext->size()));
                if (data.text && !data.text->empty()) language = CodeLanguageDetector::detectLanguage(*data.text);
                originDeviceID = PaddedOriginDeviceID::normalize(data.originDeviceID.wrappedValue());
            } catch (const std::exception&) {
                // Decoding can fail after the language was set, so both values are cleared and no
                // half-derived pair is stored.
                language.reset();
                originDeviceID.reset();
            }
        }
        std::optional<std::string> category;
        if (item.category) category = services->validatedSyncedCategory(*item.category);
        ClipboardMetadata metadata(item.id, item.contentType, item.timestamp, item.size, item.contentHash, 0,
                                   std::nullopt, std::nullopt, std::nullopt, category, language, std::nullopt,
                                   originDeviceID);
        services->storeClipboardMetadata(metadata, item.id);
        // One entry per clip id; a later pass overwrites it with the device and version of the
        // item applied last.
        deviceSyncStates_[item.id] = DeviceSyncState{item.id, item.deviceID, item.syncVersion, currentDate()};
    }
    environment_.notifications->post(cloudSyncDidUpdateNotification);
}

} // namespace velmora
