/*
 * Gathers the ids, versions and rows of stored clips from three sources: history.sqlite, the
 * legacy index beside it and the payload files. A wipe must miss no clip, so its path goes on when
 * a row or a file will not open and falls back to the payload files for names. The path that
 * returns rows is stricter: it stops when the key is unavailable, leaves out rows that do not
 * open, and merges in index rows only where a payload file exists. Both paths open data through
 * small functions that wrap the one encryption manager.
 */
#include "app/history/StoredHistoryRows.hpp"

#include "core/history/HistoryStore.hpp"
#include "core/history/HistoryStoreEnvelopeRows.hpp"
#include "platform/foundation/ErrorTypeName.hpp"

#include "app/crypto/EncryptionError.hpp"
#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/history/HistoryIndexCodec.hpp"
#include "app/history/HistoryLaunchReader.hpp"
#include "app/history/HistoryLoadErrors.hpp"
#include "app/history/QuarantinedIndexRecovery.hpp"
#include "core/history/HistoryStoreMigration.hpp"

namespace velmora {

namespace {

// Keeps the highest version seen for an id, so the order in which sources are entered does not
// matter: 3, then 5, then 1 leaves 5. A fallback entry at 1 can therefore never lower a version
// already read.
void enter(std::map<std::string, std::int64_t>& versions, const std::string& id, std::int64_t version) {
    auto [found, inserted] = versions.emplace(id, version);
    if (!inserted) found->second = std::max(found->second, version);
}

// The opener holds the manager by reference, so it must not outlive it. Here it is used only
// within the decode call it is passed to.
HistoryIndexCodec::Opener indexOpenerOf(EncryptionManager& encryption) {
    return [&encryption](const EncryptedData& envelope) { return encryption.decrypt(envelope); };
}

HistoryStoreEnvelope::OpenFunction envelopeOpenerOf(EncryptionManager& encryption) {
    return [&encryption](std::span<const std::uint8_t> blob, std::span<const std::uint8_t> aad) {
        return encryption.openHistoryEnvelope(blob, aad);
    };
}

} // namespace

StoredHistoryRows::StoredHistoryRows(Collaborators collaborators) : collaborators_(std::move(collaborators)) {}

// The store's place is derived from the index's folder: an index at /data/history.json gives
// /data/history.sqlite. The path is returned whether or not a file exists there.
std::optional<std::filesystem::path> StoredHistoryRows::historyStoreURL() const {
    if (!collaborators_.historyIndexURL) return std::nullopt;
    return collaborators_.historyIndexURL->parent_path() / "history.sqlite";
}

std::map<std::string, std::int64_t> StoredHistoryRows::undrainedIndexClipVersions() const {
    std::map<std::string, std::int64_t> versions;
    if (!collaborators_.historyIndexURL) return versions;
    const auto bytes = QuarantinedIndexRecovery::readWholeFile(*collaborators_.historyIndexURL);
    if (!bytes) return versions;
    try {
        // The temporary that decode returns lives until the loop ends, because the loop is bound
        // to its rows member. If decode throws, no row has been entered yet.
        for (const auto& row : HistoryIndexCodec::decode(*bytes, indexOpenerOf(collaborators_.encryption)).rows) {
            // A row with no sync revision counts as version 1, the same value given to a clip
            // whose version cannot be read.
            enter(versions, row.id, row.syncRevision.value_or(1));
        }
    } catch (...) {
        if (HistoryLoadErrors::isKeyNotAvailable(std::current_exception())) {
            // The index cannot say which clips it names: every stored payload is named.
            if (auto listed = collaborators_.payloadStore.storedClipIdentifiersIfListed()) {
                for (const auto& id : *listed) enter(versions, id, 1);
            }
        }
    }
    return versions;
}

std::map<std::string, std::int64_t> StoredHistoryRows::storedClipVersions() const {
    std::map<std::string, std::int64_t> versions;
    if (auto url = historyStoreURL()) {
        std::vector<HistoryStore::StoredMetaRow> rows;
        // Set only when the read failed, which tells an unreadable store from one that merely has
        // no rows. The type name is taken inside the catch, while the exception is still current.
        std::optional<std::string> unreadable;
        try {
            rows = HistoryStore::readClipMetaRows(*url);
        } catch (...) {
            unreadable = currentExceptionTypeName();
        }
        if (unreadable) {
            logger_.error("history.sqlite could not be read for a wipe ({}); naming the stored clips from their files "
                          "(CLIP-1607)",
                          {pub(*unreadable)});
            if (auto listed = collaborators_.payloadStore.storedClipIdentifiersIfListed()) {
                for (const auto& id : *listed) enter(versions, id, 1);
            }
        } else {
            const auto open = envelopeOpenerOf(collaborators_.encryption);
            std::int64_t unopened = 0;
            for (const auto& row : rows) {
                // Stays 1 when opening throws, so the row is entered below all the same. Dropping
                // it would let a wipe miss a clip whose metadata is damaged.
                std::int64_t version = 1;
                try {
                    version = HistoryStoreEnvelope::openMeta<ClipboardHistoryMetadata>(
                                  row.meta, row.id, HistoryStoreEnvelope::metaLabel, open)
                                  .row.syncRevision.value_or(1);
                } catch (...) {
                    // The clip is still named; its version is unknown, so it counts as the first.
                    logger_.debug("The row of {} did not open for a wipe ({})",
                                  {pub(row.id), pub(currentExceptionTypeName())});
                    ++unopened;
                }
                enter(versions, row.id, version);
            }
            if (unopened > 0) {
                logger_.error("{} rows of history.sqlite did not open; they are named at version 1", {pub(unopened)});
            }
        }
    }
    // The index is added even when the store was read, since it can name clips the store does not
    // have. A clip at 3 in the store and 5 in the index ends at 5.
    for (const auto& [id, version] : undrainedIndexClipVersions()) enter(versions, id, version);
    return versions;
}

// Unlike the wipe's path, a row that does not open is left out here, as there is no metadata to
// return for it. Errors from reading the store or decoding the index are not caught and reach the
// caller.
std::vector<ClipboardHistoryMetadata> StoredHistoryRows::storedHistoryRowsBeforeCutOver() const {
    std::vector<ClipboardHistoryMetadata> stored;
    std::unordered_set<std::string> unopened;
    const auto url = historyStoreURL();
    const auto open = envelopeOpenerOf(collaborators_.encryption);
    if (url) {
        // Asked before any row is opened: the catch in the loop below takes every error, so a
        // missing key would otherwise leave out row after row and look like an empty history.
        if (collaborators_.activeKeyAvailable && !collaborators_.activeKeyAvailable())
            throw EncryptionError(EncryptionError::Code::keyNotAvailable);
        for (const auto& row : HistoryStore::readClipMetaRows(*url)) {
            try {
                stored.push_back(HistoryStoreEnvelope::openMeta<ClipboardHistoryMetadata>(
                                     row.meta, row.id, HistoryStoreEnvelope::metaLabel, open)
                                     .row);
            } catch (...) {
                logger_.debug("The row of {} did not open ({}); it is left out",
                              {pub(row.id), pub(currentExceptionTypeName())});
                unopened.insert(row.id);
            }
        }
        if (!unopened.empty()) {
            logger_.error("{} rows of history.sqlite did not open and are left out", {pub(unopened.size())});
        }
    }
    if (!collaborators_.historyIndexURL) return stored;
    const auto bytes = QuarantinedIndexRecovery::readWholeFile(*collaborators_.historyIndexURL);
    const auto listed = collaborators_.payloadStore.storedClipIdentifiersIfListed();
    // With no index to read, or no listing to check its rows against, the store's rows are the
    // whole answer.
    if (!bytes || !listed) return stored;
    const std::unordered_set<std::string> payloads(listed->begin(), listed->end());
    std::vector<ClipboardHistoryMetadata> indexRows;
    for (auto& row : HistoryIndexCodec::decode(*bytes, indexOpenerOf(collaborators_.encryption)).rows) {
        // An index row whose payload file is gone has no content behind it, so it does not reach
        // the merge.
        if (payloads.contains(row.id)) indexRows.push_back(std::move(row));
    }
    std::unordered_set<std::string> imported;
    // Differs from an empty `imported`: a store with no migration record leaves this false and
    // blocks nothing, while a record that fails to open sets it.
    bool importsUnknown = false;
    if (url) {
        if (auto record = HistoryStore::readStoreInfo(*url, HistoryStoreMigration::storeInfoKey)) {
            try {
                for (const auto& [id, digest] : HistoryStoreMigration::openRecord(*record, open).rowDigests) {
                    imported.insert(id);
                }
            } catch (...) {
                importsUnknown = true;
                logger_.error("The migration record of history.sqlite did not open ({}); rows of history.json that "
                              "the store lacks are left out",
                              {pub(currentExceptionTypeName())});
            }
        }
    }
    std::unordered_set<std::string> storeIDs;
    for (const auto& row : stored) storeIDs.insert(row.id);
    // Without the record there is no telling which index rows were taken in before. If the store
    // gave A and the index lists A and B, B is the one blocked.
    const std::unordered_set<std::string> blocked =
        importsUnknown ? HistoryLaunchReader::withRowsTheStoreLacks({}, indexRows, storeIDs) : std::unordered_set<std::string>{};
    return HistoryLaunchReader::mergeDrainedRows(stored, indexRows, imported,
                                                 collaborators_.deletedVersions ? collaborators_.deletedVersions()
                                                                                : std::map<std::string, std::int64_t>{},
                                                 blocked)
        .rows;
}

} // namespace velmora
