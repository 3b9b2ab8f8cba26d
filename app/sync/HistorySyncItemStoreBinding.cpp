#include "app/sync/HistorySyncItemStoreBinding.hpp"

#include "app/crypto/EncryptionError.hpp"
#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/history/HistorySyncIngest.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/history/HistoryStoreEnvelopeRows.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <unordered_set>

namespace velmora {

namespace {

struct HistorySyncBindingState {
    HistorySyncItemStoreBinding::HistoryView view;
    SecureStorageManager& storage;
    const EncryptionManager& encryption;
    Executor& main;
    Executor& background;
    const Logger logger{"Sync"};
};

using WantedHistoryIDs = std::optional<std::unordered_set<std::string>>;

bool isHistoryKeyNotAvailable(const std::exception_ptr& error) {
    return inspectStoredException<EncryptionError>(error, false, [](const EncryptionError& failure) {
        return failure.code() == EncryptionError::Code::keyNotAvailable;
    });
}

// The sync pass calls these from an executor of its own, and an awaited task resumes its awaiter
// where the awaiter was: each road below that reads or changes the history starts by going to main,
// so that everything it waits on brings it back there.

// Waits on main for the history's load; true when the history is loaded.
Task<bool> historyLoadedOnMain(std::shared_ptr<HistorySyncBindingState> state) {
    co_await resumeOn(state->main);
    auto waiting = state->view.whenLoaded();
    const bool loaded = co_await std::move(waiting);
    co_await resumeOn(state->main);
    co_return loaded;
}

// Why the loaded history is not the whole of what history.sqlite holds; none when it is.
std::optional<std::string> whyHistoryIsNotWhole(const HistorySyncBindingState& state) {
    const std::int64_t unopened = state.view.rowsLeftUnopened ? state.view.rowsLeftUnopened() : 0;
    if (unopened < 1) return std::nullopt;
    return std::string(HistorySyncItemStoreBinding::historyNotRead) + ": " + std::to_string(unopened) +
           (unopened == 1 ? " of its rows does not open" : " of its rows do not open");
}

// On main: why the history cannot take another computer's changes once its load has settled: not
// loaded, or loaded without rows its store holds. None: it can.
Task<std::optional<std::string>> whyChangesAreRefused(std::shared_ptr<HistorySyncBindingState> state) {
    auto waiting = historyLoadedOnMain(state);
    const bool loaded = co_await std::move(waiting);
    if (!loaded) co_return std::string(HistorySyncItemStoreBinding::historyNotLoaded);
    co_return whyHistoryIsNotWhole(*state);
}

// The same, failing with the reason when the history cannot take them.
Task<void> requireLoadedHistory(std::shared_ptr<HistorySyncBindingState> state) {
    auto asking = whyChangesAreRefused(state);
    const std::optional<std::string> refused = co_await std::move(asking);
    if (refused) throw std::runtime_error(*refused);
}

// The header rows of the stored clips (only the `wanted` ones when given):
// the sealed rows of history.sqlite opened, minus the queued deletions, with
// the queued updates in place of what is stored. A row that does not open is
// left out and counted in the log; a missing key fails the whole read.
Task<std::vector<ClipboardHistoryMetadata>> readSyncHistoryRows(std::shared_ptr<HistorySyncBindingState> state,
                                                                WantedHistoryIDs wanted) {
    // Read once the load has settled, whatever it found: before, the queued changes and the
    // rows before the cut-over are not yet what the history holds.
    co_await resumeOn(state->main);
    auto settling = historyLoadedOnMain(state);
    const bool loaded = co_await std::move(settling);
    // A listing without the rows that did not open would tell the other computer this one
    // lacks those clips.
    if (loaded) {
        if (const auto partial = whyHistoryIsNotWhole(*state)) throw std::runtime_error(*partial);
    }
    const SyncHistoryStoreSnapshot pending = state->view.pendingWrites();
    const auto isWanted = [&wanted](const std::string& id) { return !wanted || wanted->contains(id); };
    if (!pending.isCutOver) {
        std::vector<ClipboardHistoryMetadata> rows = state->view.rowsBeforeCutOver();
        std::erase_if(rows, [&](const ClipboardHistoryMetadata& row) { return !isWanted(row.id); });
        co_return rows;
    }
    const std::optional<std::filesystem::path> url = state->view.databaseURL();

    co_await resumeOn(state->background);
    std::vector<ClipboardHistoryMetadata> rows;
    if (url && !pending.pendingClearAll) {
        const std::vector<HistoryStore::StoredMetaRow> sealed = HistoryStore::readClipMetaRows(*url);
        const HistoryStoreEnvelope::OpenFunction open =
            [&encryption = state->encryption](std::span<const std::uint8_t> blob,
                                              std::span<const std::uint8_t> associatedData) {
                return encryption.openHistoryEnvelope(blob, associatedData);
            };
        rows.reserve(wanted ? std::min(wanted->size(), sealed.size()) : sealed.size());
        std::vector<std::string> unopened;
        for (const auto& row : sealed) {
            // Opening is the costly step: only rows that are asked for and not
            // replaced or removed by a queued change are opened.
            if (!isWanted(row.id) || pending.pendingDeletes.contains(row.id) ||
                pending.pendingUpserts.contains(row.id)) {
                continue;
            }
            try {
                rows.push_back(HistoryStoreEnvelope::openMeta<ClipboardHistoryMetadata>(
                                   row.meta, row.id, HistoryStoreEnvelope::metaLabel, open)
                                   .row);
            } catch (...) {
                if (isHistoryKeyNotAvailable(std::current_exception())) throw;
                unopened.push_back(row.id);
            }
        }
        HistorySyncIngest::logSyncIndexGaps(unopened, pending.pendingDeletes);
    } else {
        HistorySyncIngest::logSyncIndexGaps({}, pending.pendingDeletes);
    }
    for (const auto& [id, row] : pending.pendingUpserts) {
        if (isWanted(id)) rows.push_back(row);
    }
    co_return rows;
}

Task<std::optional<EncryptedData>> readSyncPayloadFile(std::shared_ptr<HistorySyncBindingState> state, std::string id) {
    co_await resumeOn(state->background);
    std::optional<EncryptedData> envelope;
    try {
        envelope = state->storage.readStoredPayload(id);
    } catch (...) {
        // Missing or unreadable alike: the source tells them apart by whether the file exists.
        state->logger.debug("A synced item's payload file was not read ({}); the source checks whether it exists",
                            {pub(currentExceptionTypeName())});
        envelope.reset();
    }
    co_return envelope;
}

Task<void> ingestOnMain(std::shared_ptr<HistorySyncBindingState> state, std::string id, EncryptedData encrypted,
                        std::int64_t version, Date modifiedAt, std::vector<std::string> contentTypes,
                        std::optional<SyncItemMutableState> mutableState) {
    co_await resumeOn(state->main);
    auto loading = requireLoadedHistory(state);
    co_await std::move(loading);
    auto ingesting = state->view.ingest(std::move(id), std::move(encrypted), version, modifiedAt,
                                        std::move(contentTypes), std::move(mutableState));
    co_await std::move(ingesting);
}

Task<std::vector<std::exception_ptr>> ingestBatchOnMain(std::shared_ptr<HistorySyncBindingState> state,
                                                        std::vector<SyncArrival> arrivals) {
    co_await resumeOn(state->main);
    auto asking = whyChangesAreRefused(state);
    const std::optional<std::string> reason = co_await std::move(asking);
    if (reason) {
        const auto refused = std::make_exception_ptr(std::runtime_error(*reason));
        co_return std::vector<std::exception_ptr>(arrivals.size(), refused);
    }
    auto ingesting = state->view.ingestBatch(std::move(arrivals));
    co_return co_await std::move(ingesting);
}

// The end of a pass never fails the pass, nor does a removal once the history is loaded: a
// failure there is logged. A history that is not loaded fails it: nothing was removed.
Task<void> removeLocallyOnMain(std::shared_ptr<HistorySyncBindingState> state, std::vector<std::string> ids) {
    co_await resumeOn(state->main);
    auto loading = requireLoadedHistory(state);
    co_await std::move(loading);
    try {
        auto removing = state->view.removeLocally(std::move(ids));
        co_await std::move(removing);
    } catch (...) {
        state->logger.error("Applying deletions from another computer failed: {}", {pub(currentExceptionTypeName())});
    }
}

Task<void> finishApplyingOnMain(std::shared_ptr<HistorySyncBindingState> state) {
    co_await resumeOn(state->main);
    try {
        auto finishing = state->view.finishApplying();
        co_await std::move(finishing);
    } catch (...) {
        state->logger.error("Finishing a sync pass's changes failed: {}", {pub(currentExceptionTypeName())});
    }
}

Task<void> failSyncIngestUnavailable() {
    throw std::runtime_error(HistorySyncItemStoreBinding::ingestUnavailable);
    co_return;
}

Task<void> reportSyncIngestUnavailable(std::shared_ptr<HistorySyncBindingState> state) {
    state->logger.error("{}; the received clips were not stored",
                        {pub(HistorySyncItemStoreBinding::ingestUnavailable)});
    co_return;
}

} // namespace

HistoryFileEncryptedStore::Dependencies HistorySyncItemStoreBinding::make(
    HistoryView view, SecureStorageManager& storage, const EncryptionManager& encryption, Executor& main,
    Executor& background, std::shared_ptr<SyncTombstoneLedger> tombstones) {
    if (!view.databaseURL || !view.pendingWrites || !view.rowsBeforeCutOver || !view.whenLoaded) {
        throw std::invalid_argument("HistorySyncItemStoreBinding needs every part of the history view");
    }
    auto state = std::make_shared<HistorySyncBindingState>(
        HistorySyncBindingState{std::move(view), storage, encryption, main, background});

    HistoryFileEncryptedStore::Dependencies deps;
    deps.historyMetadata = [state] { return readSyncHistoryRows(state, std::nullopt); };
    deps.historyMetadataFor = [state](std::vector<std::string> ids) {
        return readSyncHistoryRows(state, std::unordered_set<std::string>(ids.begin(), ids.end()));
    };
    deps.retrieveEncrypted = [state](std::string id) { return readSyncPayloadFile(state, std::move(id)); };
    deps.hasStoredContent = [state](const std::string& id) { return state->storage.payloadIsStored(id); };
    if (state->view.ingest && state->view.removeLocally && state->view.finishApplying) {
        deps.ingest = [state](std::string id, EncryptedData encrypted, std::int64_t version, Date modifiedAt,
                              std::vector<std::string> contentTypes, std::optional<SyncItemMutableState> mutableState) {
            return ingestOnMain(state, std::move(id), std::move(encrypted), version, modifiedAt,
                                std::move(contentTypes), std::move(mutableState));
        };
        if (state->view.ingestBatch) {
            deps.ingestBatch = [state](std::vector<SyncArrival> arrivals) {
                return ingestBatchOnMain(state, std::move(arrivals));
            };
        }
        deps.removeLocally = [state](std::vector<std::string> ids) { return removeLocallyOnMain(state, std::move(ids)); };
        deps.finishApplying = [state] { return finishApplyingOnMain(state); };
    } else {
        deps.ingest = [](std::string, EncryptedData, std::int64_t, Date, std::vector<std::string>,
                         std::optional<SyncItemMutableState>) { return failSyncIngestUnavailable(); };
        deps.removeLocally = [](std::vector<std::string>) { return failSyncIngestUnavailable(); };
        // The end of an apply may not fail (an apply fails only as a whole); with
        // every ingest refused there is nothing to finish, and the log says why.
        deps.finishApplying = [state] { return reportSyncIngestUnavailable(state); };
    }
    deps.tombstones = std::move(tombstones);
    return deps;
}

} // namespace velmora
