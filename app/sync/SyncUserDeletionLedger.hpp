#pragma once

#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/runtime/Mutex.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace velmora {

class Clock;
class UserDefaults;

// Every deletion the user made on this computer, and every remote deletion
// this computer honoured, with the clip's version and the time. Entries expire
// 456 days after they were last recorded. Every operation, its write to the
// persistence included, runs under the ledger's lock; any thread may call in.
class SyncUserDeletionLedger {
public:
    static constexpr const char* defaultsKey = "sync.userDeletions";
    // Appended to the key to name where a damaged document is set aside.
    static constexpr const char* setAsideSuffix = ".unreadable";
    // 456 days.
    static constexpr double retentionSeconds = 39'398'400.0;

    struct Entry {
        // The clip's sync revision at deletion.
        std::int64_t version = 0;
        Date deletedAt{};
        // True for a remote deletion this computer honoured; never stored false.
        std::optional<bool> honoured{};
        bool operator==(const Entry&) const = default;
    };
    using Entries = std::map<std::string, Entry>;

    class Persistence {
    public:
        virtual ~Persistence() = default;
        virtual Entries load() = 0;
        // A failed write is not reported.
        virtual void save(const Entries& entries) = 0;
        // No entries at all: the document goes (the default writes an empty one).
        virtual void clear() { save({}); }
    };

    // The bytes of a JSON object, clip id to {"version", "deletedAt",
    // "honoured" when present}, under `key`. An entry that does not decode is
    // dropped; when anything was dropped (or the whole document is not such an
    // object) the bytes as read are set aside once under key + ".unreadable",
    // never over an earlier copy.
    class UserDefaultsPersistence final : public Persistence {
    public:
        UserDefaultsPersistence(UserDefaults& defaults, std::string key);
        Entries load() override;
        void save(const Entries& entries) override;
        void clear() override;

        static Bytes encode(const Entries& entries);
        // The entries that decode, and whether any part of `bytes` did not.
        struct Decoded {
            Entries entries{};
            bool damaged = false;
        };
        static Decoded decode(const Bytes& bytes);

    private:
        void setAside(const Bytes& bytes);

        UserDefaults& defaults_;
        const std::string key_;
    };

    class InMemoryPersistence final : public Persistence {
    public:
        Entries load() override;
        void save(const Entries& entries) override;

    private:
        Mutex lock_;
        Entries stored_ GUARDED_BY(lock_);
    };

    // Loads the entries, then drops the expired ones (saving when it dropped
    // any). `clock` gives the time of every record and expiry and must outlive
    // the ledger.
    SyncUserDeletionLedger(std::unique_ptr<Persistence> persistence, const Clock& clock);

    // A deletion made here.
    void record(const std::string& id, std::int64_t version);
    // Each id keeps the higher of its old and given version and takes the
    // present time; honoured stays true once true. Saves in every case.
    void record(const std::map<std::string, std::int64_t>& versions, bool honoured);
    // Drops the id's entry, as if its deletion had never been made here (the self test's own clip,
    // which never left this computer). A ledger left empty leaves no document behind.
    void forget(const std::string& id);
    // Id to version of every live entry.
    std::map<std::string, std::int64_t> versions();
    // The ids of honoured remote deletions.
    std::set<std::string> honouredIDs();

private:
    Date now() const;
    bool pruneExpiredLocked() REQUIRES(lock_);

    Mutex lock_;
    const std::unique_ptr<Persistence> persistence_;
    const Clock& clock_;
    Entries entries_ GUARDED_BY(lock_);
};

} // namespace velmora
