/*
 * Assembles a working sync item source over a temporary folder, so that tests can write clips,
 * list them and read them back. The world joins key provider, encryption, payload storage, history
 * database and ledgers, and gives the source callbacks that consult its fields when called, which
 * lets a test change the key, the queued writes or the decryption midway. Storage and source tasks
 * go through `run`, which drives both executors, while history calls are awaited with syncWait.
 */
#pragma once

#include "app/crypto/EncryptionError.hpp"
#include "app/crypto/EncryptionKeyProvider.hpp"
#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/model/ClipboardHistoryMetadata.hpp"
#include "app/sync/CoreDataSyncItemSource.hpp"
#include "app/sync/HistoryFileEncryptedStore.hpp"
#include "app/sync/HistorySyncItemStoreBinding.hpp"
#include "app/sync/SyncTombstoneLedger.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/history/HistoryStoreEnvelopeRows.hpp"
#include "core/sync/SyncItemRetryLedger.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace velmora::testing {

// One master key, always at hand unless the test takes it away.
class SyncSourceKeyProvider final : public EncryptionKeyProvider {
public:
    // Signals a missing key by throwing, whereas getEncryptionKey returns an empty optional; both
    // follow `available`.
    KeyMaterial currentKeyMaterial() override {
        if (!available) throw EncryptionError(EncryptionError::Code::keyNotAvailable);
        return {key, "sync-test-key"};
    }
    // Ignores the key id it is asked for, so an envelope with a different id is still tried with
    // the one key.
    std::optional<SymmetricKey> getEncryptionKey(const std::string&) override {
        if (!available) return std::nullopt;
        return key;
    }

    SymmetricKey key = SymmetricKey(std::vector<std::uint8_t>(32, 0x5A));
    // Consulted on every call, so a change applies from the next request for a key.
    bool available = true;
};

// Log lines of category "Sync" written while it lives.
class SyncLogCapture {
public:
    // The sink holds `this`, so the object must stay in place while it is installed. Captures that
    // overlap have to end in reverse order, because each puts back the sink it found.
    SyncLogCapture() {
        previous_ = Logger::setSink(
            [this](LogLevel, const std::string&, const std::string& category, const std::string& message) {
                if (category != "Sync") return;
                std::lock_guard lock(mutex_);
                lines_.push_back(message);
            });
    }
    // Restoring the earlier sink keeps later log lines from reaching a destroyed object.
    ~SyncLogCapture() { Logger::setSink(previous_); }
    // Returns a copy made under the lock, so callers can walk through it while new lines arrive.
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // Matches any part of a line. It must not take the lock itself, since `lines()` does and the
    // mutex is not recursive.
    bool contains(const std::string& text) const {
        for (const auto& line : lines()) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }

private:
    Logger::Sink previous_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Builds a header row whose capture time, 790000000, differs from its default modification time,
// 800000000, so a test can tell which of them was used. Passing std::nullopt for `revision` or
// `modifiedAt` leaves that field empty.
inline ClipboardHistoryMetadata syncTestRow(const std::string& id, std::int64_t size = 10,
                                            std::optional<std::int64_t> revision = 1,
                                            std::optional<Date> modifiedAt = Date(800000000.0)) {
    return ClipboardHistoryMetadata(id, {ClipboardContentType::text, ClipboardContentType::url}, Date(790000000.0),
                                    size, 0, std::nullopt, "sum-" + id, false, std::nullopt, std::nullopt, std::nullopt,
                                    revision, modifiedAt, std::nullopt, std::nullopt, "Editor", std::nullopt,
                                    std::nullopt);
}

// This computer's history on disk: history.sqlite with sealed header rows,
// the payload files of the clips in the encrypted-data folder, the real
// encryption, and the item source over the production binding. Both
// executors are driven by hand.
struct SyncSourceWorld {
    // Declaration order matters: members are built from top to bottom and destroyed in reverse.
    // The folder comes first because later paths lie inside it, and keys and executors precede the
    // objects that refer to them.
    TemporaryFolder root;
    ManualExecutor main;
    ManualExecutor background;
    SyncSourceKeyProvider keys;
    EncryptionManager encryption{keys};
    SecureStorageManager storage{root.path() / "EncryptedData", main, background};
    std::filesystem::path database = root.path() / "history.sqlite";
    HistoryStore history{database};
    // Queued changes as the source sees them. The view hands out a copy on each call, so a test
    // can edit this between two listings.
    SyncHistoryStoreSnapshot pending{nullptr, true, {}, {}, false};
    std::shared_ptr<SyncTombstoneLedger> tombstones =
        std::make_shared<SyncTombstoneLedger>(std::make_unique<SyncTombstoneLedger::InMemory>());
    // Hand-driven time for the retry ledger, which reads it through the lambda below.
    ManualClock ledgerClock;
    std::shared_ptr<SyncItemRetryLedger> ledger = std::make_shared<SyncItemRetryLedger>(
        3, 60.0, 300.0, [this] { return Date::fromTimePoint(ledgerClock.wallNow()); });
    // Opens payloads with the real encryption by default; a test may assign another function to
    // simulate failures.
    std::function<Bytes(const EncryptedData&)> decrypt = [this](const EncryptedData& envelope) {
        return encryption.decrypt(envelope);
    };
    std::shared_ptr<HistoryFileEncryptedStore> store;
    std::shared_ptr<CoreDataSyncItemSource> source;

    // The lambdas capture `this`, so a world must not be copied or moved once built.
    SyncSourceWorld() {
        HistorySyncItemStoreBinding::HistoryView view;
        view.databaseURL = [this] { return std::optional<std::filesystem::path>(database); };
        view.pendingWrites = [this] { return pending; };
        view.rowsBeforeCutOver = [] { return std::vector<ClipboardHistoryMetadata>{}; };
        // Reports the history as loaded without awaiting anything.
        view.whenLoaded = []() -> Task<bool> { co_return true; };
        store = std::make_shared<HistoryFileEncryptedStore>(
            HistorySyncItemStoreBinding::make(view, storage, encryption, main, background, tombstones));
        source = std::make_shared<CoreDataSyncItemSource>(
            store, [this](const EncryptedData& envelope) { return decrypt(envelope); },
            [this](std::span<const std::uint8_t> plaintext) { return encryption.encrypt(plaintext); },
            maxSyncablePayloadBytes, ledger);
    }
    // Runs before any member is destroyed, so the database is closed while its folder still
    // exists.
    ~SyncSourceWorld() { syncWait(history.close()); }

    // Starts the task on the main executor and returns its result, or throws what the task threw.
    template <typename T>
    T run(Task<T> task) {
        auto handle = spawn(main, std::move(task));
        // Work on one executor can queue work on the other, so both are drained until a whole pass
        // runs nothing. The sum makes sure that both get their turn; `||` would skip the second
        // whenever the first had run something.
        while (main.runUntilIdle() + background.runUntilIdle() > 0) {
        }
        return handle.result();
    }

    // Uses the key directly and not through the provider, so rows can be sealed even while
    // `available` is false.
    Bytes sealRow(const ClipboardHistoryMetadata& row) {
        const HistoryStoreEnvelope::SealFunction seal = [this](std::span<const std::uint8_t> plaintext,
                                                               std::span<const std::uint8_t> aad) {
            return HistoryStoreEnvelope::seal(plaintext, keys.key, "sync-test-key", aad);
        };
        return HistoryStoreEnvelope::sealMeta(row, 1, HistoryStoreEnvelope::metaLabel, seal);
    }
    // Writes (or rewrites) the clip's header row.
    void putRow(const ClipboardHistoryMetadata& row) {
        // Inserting and updating are separate calls, so the row is looked up first. This lets a
        // test put the same id again to change a clip.
        if (syncWait(history.row(row.id))) {
            syncWait(history.updateMeta(row.id, sealRow(row)));
        } else {
            syncWait(history.insert(row.id, sealRow(row)));
        }
    }
    // Seals `content` under the master key as the clip's payload file.
    void putPayload(const std::string& id, const Bytes& content) {
        run(storage.performDirectWrite(encryption.encrypt(content), id));
    }
    // The row's size is not derived from `content`: "new" has 3 bytes under a row that claims 10.
    void putClip(const ClipboardHistoryMetadata& row, const Bytes& content) {
        putRow(row);
        putPayload(row.id, content);
    }
    // Has to follow the storage's own file naming, since tests remove or overwrite the file behind
    // its back.
    std::filesystem::path payloadFile(const std::string& id) const {
        return storage.encryptedDataDirectory() / (id + ".enc");
    }
    void writeRawPayloadFile(const std::string& id, const std::string& text) {
        // The temporary stream closes at the end of the statement, so the text is written out
        // before the next step reads it.
        std::ofstream(payloadFile(id), std::ios::binary | std::ios::trunc) << text;
    }

    SyncItemListing listing() { return run(source->syncableItemListing()); }
    // Reads through the given listing and not the source, so clips are held against the stamps of
    // that listing, even an old one.
    SyncItemReads read(const SyncItemListing& listing, std::vector<std::string> ids) {
        return run(listing.read(std::move(ids)));
    }
};

// Keeps the listing's order and any duplicates, so comparisons with a vector are exact.
inline std::vector<std::string> stampIDs(const SyncItemListing& listing) {
    std::vector<std::string> ids;
    for (const auto& stamp : listing.stamps) ids.push_back(stamp.id);
    return ids;
}

inline Bytes syncTestBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

} // namespace velmora::testing
