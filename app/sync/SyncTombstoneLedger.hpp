#pragma once

#include "platform/runtime/Mutex.hpp"

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace velmora {

class UserDefaults;

// The ids of clips deleted on this computer whose deletion has not yet been
// delivered to the other side. Every change is written through to the
// persistence, as the whole set sorted ascending, inside the ledger's lock; a
// call that changes nothing writes nothing. Any thread may call in.
class SyncTombstoneLedger {
public:
    static constexpr const char* defaultsKey = "sync.tombstones";

    class Persistence {
    public:
        virtual ~Persistence() = default;
        virtual std::vector<std::string> load() = 0;
        // `ids` sorted ascending. A failed write is not reported.
        virtual void save(const std::vector<std::string>& ids) = 0;
    };

    // A string array under `key`; missing or of another type loads as empty.
    class UserDefaultsPersistence final : public Persistence {
    public:
        UserDefaultsPersistence(UserDefaults& defaults, std::string key);
        std::vector<std::string> load() override;
        void save(const std::vector<std::string>& ids) override;

    private:
        UserDefaults& defaults_;
        const std::string key_;
    };

    // Keeps the list in memory.
    class InMemory final : public Persistence {
    public:
        explicit InMemory(std::vector<std::string> initial = {});
        std::vector<std::string> load() override;
        void save(const std::vector<std::string>& ids) override;
        std::vector<std::string> stored() const;

    private:
        mutable Mutex lock_;
        std::vector<std::string> stored_ GUARDED_BY(lock_);
    };

    // Loads the set.
    explicit SyncTombstoneLedger(std::unique_ptr<Persistence> persistence);

    void record(const std::string& id);
    void record(const std::vector<std::string>& ids);
    // Removes ids whose deletions were delivered.
    void clear(const std::vector<std::string>& ids);
    // The pending ids, sorted ascending.
    std::vector<std::string> sortedIDs() const;

private:
    void saveLocked() REQUIRES(lock_);

    mutable Mutex lock_;
    const std::unique_ptr<Persistence> persistence_;
    std::set<std::string> ids_ GUARDED_BY(lock_);
};

} // namespace velmora
