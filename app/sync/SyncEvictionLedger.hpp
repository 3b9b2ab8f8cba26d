#pragma once

#include "platform/runtime/Mutex.hpp"

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace velmora {

class UserDefaults;

// The ids of clips this computer's retention evicted, oldest first, at most
// `capacity` of them: newer ids push the oldest out. Every change is written
// through inside the ledger's lock; nothing is written at creation.
class SyncEvictionLedger {
public:
    static constexpr const char* defaultsKey = "sync.locallyEvicted";
    static constexpr std::size_t defaultCapacity = 5000;

    class Persistence {
    public:
        virtual ~Persistence() = default;
        virtual std::vector<std::string> load() = 0;
        // Oldest first. A failed write is not reported.
        virtual void save(const std::vector<std::string>& order) = 0;
    };

    // A string array under `key`; missing or of another type loads as empty.
    class UserDefaultsPersistence final : public Persistence {
    public:
        UserDefaultsPersistence(UserDefaults& defaults, std::string key);
        std::vector<std::string> load() override;
        void save(const std::vector<std::string>& order) override;

    private:
        UserDefaults& defaults_;
        const std::string key_;
    };

    // Loads the stored list keeping each id's first occurrence, and the newest
    // `capacity` (at least 1) of those.
    SyncEvictionLedger(std::unique_ptr<Persistence> persistence, std::size_t capacity = defaultCapacity);

    // Appends the ids not yet present, in the given order.
    void record(const std::vector<std::string>& ids);
    // The ids, oldest first.
    std::vector<std::string> order() const;

private:
    bool trimLocked() REQUIRES(lock_);

    mutable Mutex lock_;
    const std::unique_ptr<Persistence> persistence_;
    const std::size_t capacity_;
    std::deque<std::string> order_ GUARDED_BY(lock_);
    std::unordered_set<std::string> membership_ GUARDED_BY(lock_);
};

} // namespace velmora
