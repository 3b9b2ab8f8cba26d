#pragma once

#include "core/sync/SyncPassClock.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/runtime/Mutex.hpp"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace velmora {

class UserDefaults;

// Per signed-in account, the start of the last completed pass and the copies
// it held back, kept across launches. Accounts are known only by the SHA-256
// of their user id (64 lower-case hex digits): ids never reach the store.
// Every operation holds one lock, persistence included; any thread may call.
class SyncPassClockStore {
public:
    using Stamps = std::map<std::string, Date>;
    using Held = std::map<std::string, SyncPassClock::Holds>;

    class Persistence {
    public:
        virtual ~Persistence() = default;
        virtual Stamps load() = 0;
        virtual void save(const Stamps& stamps) = 0;
        // None when the stored record cannot be read.
        virtual std::optional<Held> loadHeld() = 0;
        virtual void saveHeld(const Held& held) = 0;
    };

    // The maps as JSON data values under "sync.lastCompletedPass" and "sync.heldBackCopies".
    class UserDefaultsPersistence final : public Persistence {
    public:
        static constexpr const char* stampsKey = "sync.lastCompletedPass";
        static constexpr const char* heldKey = "sync.heldBackCopies";
        static constexpr const char* setAsideSuffix = ".unreadable";

        explicit UserDefaultsPersistence(UserDefaults& defaults) : defaults_(defaults) {}
        Stamps load() override;
        void save(const Stamps& stamps) override;
        // An unreadable held-copies record is set aside once under its key +
        // ".unreadable" and reset to none held: kept, it would stop every pass
        // of every account for good.
        std::optional<Held> loadHeld() override;
        void saveHeld(const Held& held) override;

    private:
        UserDefaults& defaults_;
    };

    class InMemoryPersistence final : public Persistence {
    public:
        Stamps load() override;
        void save(const Stamps& stamps) override;
        std::optional<Held> loadHeld() override;
        void saveHeld(const Held& held) override;

    private:
        Mutex mutex_;
        Stamps stored_ GUARDED_BY(mutex_);
        Held storedHeld_ GUARDED_BY(mutex_);
    };

    explicit SyncPassClockStore(std::unique_ptr<Persistence> persistence);

    static std::string ownerKey(const std::string& owner);

    std::optional<Date> lastCompletedPass(const std::string& account);
    void record(const std::string& account, Date startedAt);
    // None when the stored record could not be read; empty when none are held.
    std::optional<SyncPassClock::Holds> heldBackCopies(const std::string& account);
    // Writes only a change; an empty map removes the account's entry.
    void recordHeldBackCopies(const SyncPassClock::Holds& copies, const std::string& account);

private:
    Mutex mutex_;
    std::unique_ptr<Persistence> persistence_;
    Stamps stamps_ GUARDED_BY(mutex_);
    std::optional<Held> held_ GUARDED_BY(mutex_);
};

// The store seen by the account backend's engine: each call asks who owns the
// current pass; without an owner nothing is read or recorded.
class AccountSyncPassClock final : public SyncPassClock {
public:
    AccountSyncPassClock(std::function<Task<std::optional<std::string>>()> owner, std::shared_ptr<SyncPassClockStore> store);

    Task<std::optional<Date>> lastCompletedPassAt() override;
    Task<void> recordCompletedPass(Date startedAt) override;
    Task<std::optional<Holds>> heldBackCopies() override;
    Task<void> recordHeldBackCopies(Holds holds) override;

private:
    std::function<Task<std::optional<std::string>>()> owner_;
    std::shared_ptr<SyncPassClockStore> store_;
};

} // namespace velmora
