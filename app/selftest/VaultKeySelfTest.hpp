#pragma once

#include "app/selftest/ProductionFingerprint.hpp"
#include "core/account/keychain/KeychainItemOperations.hpp"
#include "core/account/keys/AccountVaultKeyEnclave.hpp"
#include "core/account/keys/PersistedVaultKeyStore.hpp"
#include "core/account/unavailable/ICloudVaultKeyBackup.hpp"
#include "platform/runtime/Mutex.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// Drives this computer's vault-key storage end to end under the self-test
// names only: the stored copy (sealed by a hardware key where there is one,
// keychain-only here), the refusal of a copy filed under another account,
// in-place replacement, listing and removal, and the synchronised copy with
// its opt-out marker where a synchronised keychain exists. A production
// fingerprint taken before and after shows the user's own items untouched.
class VaultKeySelfTest {
public:
    // One result line of a keychain self test.
    struct Line {
        enum class Kind {
            check, // an assertion: `passed` and its message
            note,  // information: a path taken, a control reading
            skip,  // steps that could not run here, with the reason
        };
        Kind kind = Kind::note;
        bool passed = false;
        std::string message{};

        static Line check(bool passed, std::string message) { return {Kind::check, passed, std::move(message)}; }
        static Line note(std::string text) { return {Kind::note, false, std::move(text)}; }
        // `reason` reads after "Skipped ": "the … steps (why)".
        static Line skipped(std::string reason) { return {Kind::skip, false, std::move(reason)}; }

        friend bool operator==(const Line&, const Line&) = default;
    };

    // Item operations that record every call they forward. Each call runs
    // outside the lock; its entry is appended under it afterwards.
    class OperationLog final : public KeychainItemOperations {
    public:
        struct Entry {
            std::string operation; // "copy", "add", "update" or "delete"
            std::optional<std::string> service;
            OSStatus status = errSec::success;

            friend bool operator==(const Entry&, const Entry&) = default;
        };

        explicit OperationLog(std::shared_ptr<KeychainItemOperations> inner) : inner_(std::move(inner)) {}

        KeychainCopyOutcome copyMatching(const KeychainDictionary& query) override;
        OSStatus add(const KeychainDictionary& item) override;
        OSStatus update(const KeychainDictionary& query, const KeychainDictionary& attributesToUpdate) override;
        OSStatus remove(const KeychainDictionary& query) override;

        // The entries from `index` on (none when it lies past the end).
        std::vector<Entry> entries(std::size_t since) const;
        std::size_t count() const;

    private:
        void append(const char* operation, const KeychainDictionary& dictionary, OSStatus status);

        const std::shared_ptr<KeychainItemOperations> inner_;
        mutable Mutex lock_;
        std::vector<Entry> recorded_ GUARDED_BY(lock_);
    };

    // The parts the test drives. The store, the backup and the enclave must
    // all run over `log`, in the self-test namespace.
    struct Parts {
        std::shared_ptr<OperationLog> log;
        std::shared_ptr<AccountVaultKeyEnclave> enclave;
        std::shared_ptr<PersistedVaultKeyStoring> store;
        std::shared_ptr<ICloudVaultKeyBackup> iCloud;
        // Whether a synchronised keychain exists; without one the backup steps
        // are one skip line.
        bool synchronisedKeychainAvailable = false;
    };

    explicit VaultKeySelfTest(Parts parts) : parts_(std::move(parts)) {}

    // The production parts over `items` (the system keychain in the app): a
    // new log, the system enclave, store and backup in the self-test namespace.
    static VaultKeySelfTest live(std::shared_ptr<KeychainItemOperations> items);

    // Never throws; every outcome is a line.
    std::vector<Line> run() const;

    // Removes every item under the self-test names (stored copies, synchronised
    // copies and markers, the wrapping key) and says how many it removed; the
    // wrapping key counts when its delete found it.
    std::size_t sweepLeftovers() const;

    const Parts& parts() const { return parts_; }

private:
    KeychainDictionary itemQuery(const std::string& account) const;
    KeychainDictionary iCloudQuery(const std::optional<std::string>& account) const;
    KeychainDictionary iCloudListing() const;
    KeychainCopyOutcome wrappingKeyLookup(bool returningRef) const;
    std::size_t sweepICloud() const;
    std::vector<Line> cleanUp() const;
    std::vector<Line> enclaveKeyChecks() const;
    bool mismatchedAccountIsRefused(const std::string& userID) const;
    void steps(std::vector<Line>& lines) const;
    void iCloudSteps(std::vector<Line>& lines) const;

    Parts parts_;
};

} // namespace velmora
