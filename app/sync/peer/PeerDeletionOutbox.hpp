#pragma once

#include "platform/runtime/Mutex.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace velmora {

class UserDefaults;

// The deletion notices owed to each paired computer: per peer name, the item
// versions whose deletion that peer has not yet acknowledged. Entries stay,
// across restarts, until the peer acknowledges them or is no longer paired.
//
// Every operation holds the outbox's lock for its whole run, its save
// included (enqueue of nothing takes no lock). The lock is not re-entrant and
// the outbox never calls out to anything but its persistence: callers may hold
// their own lock while they call in (their lock first, then the outbox's).
// Nothing is thrown or logged.
class PeerDeletionOutbox {
public:
    // Peer name to item id to version.
    using Pending = std::map<std::string, std::map<std::string, std::int64_t>>;

    static constexpr const char* defaultsKey = "sync.multipeer.deletionOutbox";

    class Persistence {
    public:
        virtual ~Persistence() = default;
        // The stored map, or an empty one.
        virtual Pending load() = 0;
        // Replaces the stored map; a failure is not reported.
        virtual void save(const Pending& pending) = 0;
    };

    // The JSON bytes of the map, as a data value under `key`: an object of peer
    // names, each an object of item id to version (a JSON integer). No value,
    // a value that is not data, or bytes that are not that form load as an
    // empty map; a map that cannot be encoded leaves the stored value as it was.
    class UserDefaultsPersistence final : public Persistence {
    public:
        // `defaults` must outlive the persistence.
        UserDefaultsPersistence(UserDefaults& defaults, std::string key);
        Pending load() override;
        void save(const Pending& pending) override;

    private:
        UserDefaults& defaults_;
        const std::string key_;
    };

    class InMemoryPersistence final : public Persistence {
    public:
        Pending load() override;
        void save(const Pending& pending) override;

    private:
        Mutex lock_;
        Pending stored_ GUARDED_BY(lock_);
    };

    // Loads what is owed.
    explicit PeerDeletionOutbox(std::unique_ptr<Persistence> persistence);
    PeerDeletionOutbox(const PeerDeletionOutbox&) = delete;
    PeerDeletionOutbox& operator=(const PeerDeletionOutbox&) = delete;

    // Each listed peer is owed each item, at the higher of the version already
    // owed and the given one. Saves once; with no versions or no peers nothing
    // changes and nothing is saved.
    void enqueue(const std::map<std::string, std::int64_t>& versions, const std::vector<std::string>& peers);
    // Removes each owed entry of `peer` whose acknowledged version is at least
    // the owed one; a peer left owing nothing is removed. Saves only when
    // something was removed.
    void acknowledge(const std::map<std::string, std::int64_t>& versions, const std::string& peer);
    // Drops every peer not in `peers`. Saves only when one was dropped.
    void retain(const std::set<std::string>& peers);
    // The peers owed at least one entry, in no defined order.
    std::vector<std::string> peersOwed();
    // What `peer` is owed (empty when nothing).
    std::map<std::string, std::int64_t> pending(const std::string& peer);
    // Every item owed to anyone, at the highest version owed for it.
    std::map<std::string, std::int64_t> owedVersions();

private:
    Mutex lock_;
    const std::unique_ptr<Persistence> persistence_;
    Pending pending_ GUARDED_BY(lock_);
};

} // namespace velmora
