#pragma once

#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/history/ClipSecretCheck.hpp"
#include "app/history/HeaderTableIndex.hpp"
#include "app/history/HistoryComponents.hpp"
#include "app/history/HistoryStoreRowWriter.hpp"
#include "bench/support/NullHistoryCollaborators.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/app/history/HistoryTestSupport.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <memory>
#include <optional>

namespace velmora::bench {

// A clipboard manager with no history limit over a private temporary folder
// (payloads, history database), a fixed key, every executor driven by hand,
// and no search index, companions or sync ledgers. Settings go in before
// `startManager`.
struct InMemoryManagerRig {
    InMemoryManagerRig() {
        Logger::setMinimumLevel(LogLevel::fault);
        settings->set("maxHistoryItems", std::int64_t{0});
    }

    // `withHistoryIndex`: the manager also keeps the legacy index file in the folder.
    void startManager(bool withHistoryIndex = false, HistoryComponents::OperationServices operations = {},
                      HistorySyncIngest::Services syncIngest = {}) {
        HistoryComponents::Inputs dependencies{main,
                                               writeQueue,
                                               clock,
                                               *settings,
                                               center,
                                               encryption,
                                               storage,
                                               opener,
                                               std::make_unique<HeaderTableIndex>(),
                                               searchIndex,
                                               companions,
                                               ledgers,
                                               withHistoryIndex ? std::optional(folder / "history.json") : std::nullopt,
                                               false};
        dependencies.operations = std::move(operations);
        dependencies.syncIngest = std::move(syncIngest);
        parts = std::make_unique<HistoryComponents>(std::move(dependencies));
        manager = &parts->manager();
    }

    // The `i`-th of a run of loaded text clips of a couple of hundred characters each.
    static VelmoraItem meetingNote(int i) {
        VelmoraItem item = testing::clip("clip-" + std::to_string(i), 1000 + i, 100 + (i * 37) % 5000);
        item.content = "Meeting notes " + std::to_string(i) +
                       ": the draft for the quarterly report goes out on Friday, please review sections two "
                       "and three and send comments to the team before noon; numbers are in the shared sheet.";
        return item;
    }

    testing::TemporaryFolder folder;
    ManualClock clock;
    ManualExecutor main{clock};
    ManualExecutor writeQueue{clock};
    ManualExecutor storeQueue{clock};
    ManualExecutor background{clock};
    std::unique_ptr<UserDefaults> settings = UserDefaults::makeInMemory();
    NotificationCenter center;
    testing::FixedKeyProvider keys;
    EncryptionManager encryption{keys};
    SecureStorageManager storage{folder / "EncryptedData", main, background};
    HistoryStoreRowWriterOpener opener{keys, encryption, ClipSecretCheck::holdsSecret, &storeQueue};
    NullSearchIndex searchIndex;
    NullClipCompanions companions;
    NullSyncDeletionRecorder ledgers;
    // The history's components and the manager among them.
    std::unique_ptr<HistoryComponents> parts;
    ClipboardManager* manager = nullptr;
};

} // namespace velmora::bench
