#pragma once

#include "app/history/HistoryRowList.hpp"
#include "app/history/PayloadFolderAgreement.hpp"
#include "app/history/QuarantinedIndexRecovery.hpp"
#include "app/history/UnloadedRowTally.hpp"
#include "app/model/ClipboardHistoryMetadata.hpp"
#include "app/model/VelmoraItem.hpp"
#include "core/history/HistoryHeaderTable.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace velmora {

class HistoryStore;

using ClipHeaderTable = HistoryHeaderTable<ClipboardHistoryMetadata>;
// A large history holds 100,000 entries: each is its row and two numbers, the
// overview flag sitting in the row's tail padding.
static_assert(sizeof(ClipHeaderTable::Entry) <= sizeof(ClipboardHistoryMetadata) + 2 * sizeof(std::int64_t));
// 160 bytes, and a slot of 176 with its shared count: each byte more costs
// 100 KB at 100,000 clips.
static_assert(sizeof(ClipHeaderTable::Entry) <= 160);

// What of history.json and its set-aside copies a launch drained, and what the
// store still has to be given before the legacy files may go.
struct HistoryJSONDrainPlan {
    std::optional<std::filesystem::path> indexURL;
    std::unordered_set<std::string> drainedIDs;
    std::unordered_set<std::string> writeIDs;
    std::int64_t skippedDeletedCount = 0;
    std::unordered_set<std::string> blockedIDs;
    QuarantinedIndexRecovery recovery;

    static HistoryJSONDrainPlan none() { return {}; }
    // Names no file to remove.
    bool isEmpty() const { return !indexURL && recovery.openedCopies.empty(); }
};

// A header row that did not become a clip, and why.
struct HistoryLoadFailure {
    ClipboardHistoryMetadata row;
    std::exception_ptr error;
};

// The ids the store held when the launch read it: its opened rows and those
// that did not open. Listed only when someone asks, which is rare.
struct HeldStoreIDs {
    std::shared_ptr<const ClipHeaderTable::Entries> entries;
    std::vector<std::string> unopened;
    // The payload folder's record's digest of the ids of `entries`, when the read took it of
    // this very list (beside its other work, on the pool); none otherwise, and the check of the
    // payload folder takes it itself.
    std::optional<PayloadFolderAgreement::StoreDigest> entriesDigest;

    static PayloadFolderAgreement::StoreDigest digestOf(const ClipHeaderTable::Entries& entries) {
        PayloadFolderAgreement::StoreDigest digest;
        for (const auto& entry : entries) digest.add(entry.row.id.unpacked());
        return digest;
    }

    std::unordered_set<std::string> all() const {
        std::unordered_set<std::string> ids(unopened.begin(), unopened.end());
        if (entries) {
            ids.reserve(entries->size() + unopened.size());
            for (const auto& entry : *entries) ids.insert(entry.row.id);
        }
        return ids;
    }
};

// What a launch read (or a batch of older clips) hands to the main executor.
struct HistoryLoadResult {
    std::vector<VelmoraItem> items;
    HistoryRowList unloaded;
    // The tally of `unloaded`, taken where the read ran so that the main
    // executor need not walk the rows again; none when not taken.
    std::optional<UnloadedRowTally> unloadedTally;
    // The same tally while the pool still counts it (it starts once the read knows which
    // rows stay unloaded); HistoryLaunchReader::takeTally waits for it and puts it above.
    std::optional<JoinHandle<UnloadedRowTally>> unloadedTallying;
    std::vector<HistoryLoadFailure> failed;
    // Rows of the window whose clips the launch showed already
    // (`HistoryLaunchReadInputs::heldClipIDs`): neither rebuilt nor failed.
    std::size_t heldInWindow = 0;
    bool leavesIndexUnread = false;
    bool indexAwaitsKey = false;
    QuarantinedIndexRecovery recovery;
    std::shared_ptr<ClipHeaderTable> storeTable;
    HistoryJSONDrainPlan drain;
    std::optional<HeldStoreIDs> storeIDs;
    // Why history.sqlite was left unread: its open or its read failed so.
    std::exception_ptr storeFailure;

    static HistoryLoadResult empty() { return {}; }
    static HistoryLoadResult leftUnread(bool awaitingKey) {
        HistoryLoadResult result;
        result.leavesIndexUnread = true;
        result.indexAwaitsKey = awaitingKey;
        return result;
    }
};

// The values the background launch read needs, taken on the main executor.
struct HistoryLaunchReadInputs {
    std::shared_ptr<HistoryStore> store;
    bool wasCutOver = false;
    bool promoteRestoredItems = true;
    std::map<std::string, std::int64_t> deletedVersions;
    std::int64_t captureBudget = 10000;
    std::optional<Date> lastClearedAt;
    // Clips the launch shows already (its first page): their rows count in the
    // window as any other, but their payloads are not read and opened again,
    // since the merge keeps the clips it holds.
    std::unordered_set<std::string> heldClipIDs;
};

} // namespace velmora
