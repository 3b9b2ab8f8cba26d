#pragma once

#include "app/selftest/VaultKeySelfTest.hpp"
#include "core/account/keychain/KeychainItemOperations.hpp"
#include "core/account/unavailable/BiometricVaultKeyStore.hpp"
#include "platform/runtime/Mutex.hpp"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmora {

// A biometric keychain that passes additions, presence probes and deletions
// to the real one, records every call, and refuses every read: a read of a
// gated entry is the only call that could prompt, so nothing driven through
// it ever can. Each record is appended under the lock after the forwarded
// call returned.
class NoPromptKeychain final : public BiometricKeychainSeam {
public:
    struct Entry {
        std::string operation; // "add", "presence", "delete" or "read refused"
        std::string service;
        OSStatus status = errSec::success;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    explicit NoPromptKeychain(std::shared_ptr<BiometricKeychainSeam> inner) : inner_(std::move(inner)) {}

    OSStatus add(const std::string& service, const std::string& account, const Bytes& data,
                 const BiometricItemAccess& access) override;
    // Through this keychain's own presence probe, so the probe is recorded.
    bool exists(const std::string& service, const std::string& account) override;
    OSStatus presence(const std::string& service, const std::string& account) override;
    // Never forwarded: answers -25308 and no data.
    Copied copy(const std::string& service, const std::string& account, const std::string& prompt) override;
    OSStatus remove(const std::string& service, const std::string& account) override;

    // The status of the latest call of `operation`, or nothing when none was made.
    std::optional<OSStatus> lastStatus(const std::string& operation) const;
    std::vector<Entry> recorded() const;

private:
    void append(const char* operation, const std::string& service, OSStatus status);

    const std::shared_ptr<BiometricKeychainSeam> inner_;
    mutable Mutex lock_;
    std::vector<Entry> recorded_ GUARDED_BY(lock_);
};

// Drives the biometric copy of the vault key under the self-test services
// only, unattended: the opt-in marker always, and the gated entry where
// biometric unlock can be used; then accounts for every keychain call made.
struct TouchIDStoreSelfTest {
    using Line = VaultKeySelfTest::Line;

    static constexpr const char* userID = "selftest";

    // "com.velmora.account.biometric-vault-key.selftest".
    static const std::string& service();
    // The service and its ".pending" and ".opt-in" slots.
    static const std::set<std::string>& services();

    std::shared_ptr<NoPromptKeychain> keychain;
    // Built under service() over `keychain`.
    std::shared_ptr<BiometricVaultKeyStoring> store;
    // Whether biometric unlock can be used now, read once before the run.
    bool biometryAvailable = false;

    // The system store over a NoPromptKeychain over `items`.
    static TouchIDStoreSelfTest live(std::shared_ptr<KeychainItemOperations> items);

    // Never throws; every outcome is a line.
    std::vector<Line> run() const;

    // Removes the three self-test slots; how many held an item.
    std::size_t sweepLeftovers() const;

    // The note comparing the probe's answers for the gated entry and the marker.
    static std::string control(std::optional<OSStatus> markerProbe, std::optional<OSStatus> entryProbe);
    // The two accounting checks over the recorded calls.
    static std::vector<Line> accounting(const std::vector<NoPromptKeychain::Entry>& recorded);

private:
    std::optional<OSStatus> markerSteps(std::vector<Line>& lines) const;
    void entrySteps(std::vector<Line>& lines, std::optional<OSStatus> markerProbe) const;
};

} // namespace velmora
