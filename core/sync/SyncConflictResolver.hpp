#pragma once

#include "core/sync/SyncBlob.hpp"

#include <string>
#include <unordered_map>
#include <vector>

namespace velmora {

// Last-writer-wins by id: the higher version wins, the later modification
// time breaks a tie, and two copies in the same item state (same version, same
// whole second) do not conflict at all; the remote copy is then kept. The
// device never decides.
class SyncConflictResolver {
public:
    template <typename Record>
    struct Reconciled {
        // One surviving record per id, in no defined order.
        std::vector<Record> winners{};
        int conflictCount{};
        // Ids of conflicts each side won, in remote-list order.
        std::vector<std::string> remoteWonIDs{};
        std::vector<std::string> localWonIDs{};

        bool operator==(const Reconciled&) const = default;
    };
    using Resolution = Reconciled<SyncBlob>;
    using MetadataResolution = Reconciled<SyncBlobMetadata>;

    static Resolution resolve(const std::vector<SyncBlob>& local, const std::vector<SyncBlob>& remote) {
        return reconcile(local, remote);
    }
    static MetadataResolution resolve(const std::vector<SyncBlobMetadata>& local,
                                      const std::vector<SyncBlobMetadata>& remote) {
        return reconcile(local, remote);
    }

    template <SyncLWWKeyed Record>
    static Reconciled<Record> reconcile(const std::vector<Record>& local, const std::vector<Record>& remote) {
        Reconciled<Record> result;
        // Index into `winners`, so the winners keep the order of first arrival.
        std::unordered_map<std::string, std::size_t> slotByID;
        slotByID.reserve(local.size() + remote.size());
        result.winners.reserve(local.size() + remote.size());
        for (const auto& record : local) {
            auto [slot, inserted] = slotByID.try_emplace(record.id, result.winners.size());
            if (inserted) {
                result.winners.push_back(record);
            } else {
                result.winners[slot->second] = record;
            }
        }
        for (const auto& record : remote) {
            auto [slot, inserted] = slotByID.try_emplace(record.id, result.winners.size());
            if (inserted) {
                result.winners.push_back(record);
                continue;
            }
            Record& held = result.winners[slot->second];
            if (logicallyMatches(held, record)) {
                held = record;
                continue;
            }
            ++result.conflictCount;
            const bool remoteWins = record.version != held.version
                                        ? record.version > held.version
                                        : record.modifiedAt.timeIntervalSinceReferenceDate() >
                                              held.modifiedAt.timeIntervalSinceReferenceDate();
            if (remoteWins) {
                held = record;
                result.remoteWonIDs.push_back(record.id);
            } else {
                result.localWonIDs.push_back(record.id);
            }
        }
        return result;
    }
};

} // namespace velmora
