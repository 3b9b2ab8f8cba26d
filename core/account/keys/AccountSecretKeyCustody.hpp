#pragma once

#include "core/account/keys/AccountKDFParams.hpp"
#include "core/account/keys/AccountSecretKeyStore.hpp"
#include "core/account/keys/ICloudSecretKeySyncing.hpp"
#include "platform/runtime/Task.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

// What the Secret Key rules read of the account profile.
struct SecretKeyProfileFacts {
    // No password-wrapped vault key.
    bool isPasswordless = false;
    std::optional<AccountKDFParams> kdfParams{};

    // Keys derived with a Secret Key: parameters present with a version above 1.
    bool isVersion2() const { return kdfParams && kdfParams->version > 1; }
};

// Which Secret Key sign-in can use for an address.
enum class SecretKeyDisposition { local, iCloudKeychain, missing };

// The Secret Keys of a password change: `old` opens the account now (none:
// without a Secret Key), `newKey` is the one after the change.
struct PasswordChangeSecretKeys {
    std::optional<std::string> old{};
    std::string newKey{};
    bool upgrading = false;
    friend bool operator==(const PasswordChangeSecretKeys&, const PasswordChangeSecretKeys&) = default;
};

// The account enrollment's rules for the Secret Key: which key this computer
// uses, when a new one is made and promoted, which goes on a new Emergency
// Kit, when keys are forgotten, and when the key may live in, be taken from or
// be deleted from the synchronised keychain (an administrator's ban deletes
// the copy; the user's opt-out marker deletes it; only canonical keys of the
// address are ever written or taken).
//
// Runs on the enrollment's actor: it keeps no state of its own beyond its
// collaborators, and the availability source is asked afresh on every use.
// Keychain statuses never become exceptions here except where a member says
// it throws; the log names an error's type, never a key.
class AccountSecretKeyCustody {
public:
    using AvailabilityProvider = std::function<Task<ICloudKeychainAvailability>()>;
    // The e-mail address of the stored signed-in session, or none.
    using SignedInEmail = std::function<std::optional<std::string>()>;

    struct Dependencies {
        std::shared_ptr<AccountSecretKeyStore> secretKeys{};
        // None: every call on the copy is refused as not available (and said so in the log).
        std::shared_ptr<ICloudSecretKeySync> iCloudSecretKeySync{};
        // None: answered unavailable (the enrollment passes its own source).
        AvailabilityProvider iCloudKeychainAvailability{};
        SignedInEmail signedInEmail{};
        bool capabilityEnabled = true;
    };

    explicit AccountSecretKeyCustody(Dependencies dependencies);

    // --- the synchronised copy ---
    Task<std::optional<std::string>> allowedICloudSecretKey(std::string email);
    Task<void> syncSecretKeyToICloudIfAllowed(std::optional<std::string> secretKey, std::string email);
    Task<void> syncCurrentSecretKeyToICloudIfAllowed(std::string email);
    Task<SecretKeyICloudSyncState> secretKeyICloudSyncState();
    // True turns the copy off.
    Task<SecretKeyICloudSyncUpdateResult> setSecretKeyICloudOptOut(bool optOut, std::string email);
    Task<void> purgeICloudSecretKeyIfDisabledByAdmin();

    // --- this computer's keys ---
    // The current key, else the pending one. A read error of the current entry throws.
    std::optional<std::string> heldSecretKey(const std::string& email);
    bool hasSecretKey(const std::string& email);
    Task<SecretKeyDisposition> secretKeyDisposition(std::string email);
    // The pending key, or a new one saved as pending and read back; throws
    // AccountSecretKeyError::notKept when that fails.
    std::string pendingSecretKey(const std::string& email);
    Task<void> keepSecretKey(std::string secretKey, std::string email);
    Task<void> keepPendingSecretKeyIfUsed(std::string secretKey, std::string email);
    Task<void> promotePendingSecretKey(std::string email);
    void forgetSecretKey(const std::string& email);
    std::optional<std::string> secretKeyForNewKit(const std::string& email);
    std::optional<std::string> kitSecretKey(const SecretKeyProfileFacts& profile,
                                            const std::optional<std::string>& email,
                                            const std::optional<std::string>& proven);
    // (key, isPending) in the order to try.
    std::vector<std::pair<std::optional<std::string>, bool>> secretKeyCandidates(const std::string& email,
                                                                                 const SecretKeyProfileFacts& profile);
    PasswordChangeSecretKeys passwordChangeSecretKeys(const SecretKeyProfileFacts& profile, const std::string& email);

private:
    Task<ICloudKeychainAvailability> availability();
    std::optional<std::string> currentCanonicalKey(const std::string& email);

    Dependencies deps_;
};

} // namespace velmora
