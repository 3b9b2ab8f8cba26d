#pragma once

#include <optional>
#include <string>

namespace velmora {

class SyncStatusListener;
class UserDefaults;

// The sync backend the user has chosen, as the settings offer it. It lives only
// in the user defaults: the truth values "sync.accountSyncEnabled" and
// "iCloudSyncEnabled" and the text "sync.backend".
enum class SyncChoice { account, iCloud, off };

struct SyncChoiceKeys {
    static constexpr const char* accountSyncEnabled = "sync.accountSyncEnabled";
    static constexpr const char* iCloudSyncEnabled = "iCloudSyncEnabled";
    static constexpr const char* backend = "sync.backend";
    static constexpr const char* iCloudBackend = "iCloud";
    static constexpr const char* accountBackend = "account";
};

// The account screen's phase, as far as the reason a choice is unavailable
// reads it (the account view model's phases, without the e-mail they carry).
enum class SyncChoiceAccountPhase {
    locked,
    needsMasterPassword,
    signedOut,
    working,
    unlocked,
    recoveryRequest,
    recoveryRedeem,
    needsVaultKey,
};

// The current choice: neither switch on gives off; only the iCloud switch,
// iCloud; only the account switch, account; both, iCloud when "sync.backend"
// holds "iCloud" and account otherwise.
SyncChoice currentSyncChoice(const UserDefaults& defaults);

// Stores a choice and then tells `syncStatus` that the backend changed. account: account switch on, iCloud switch off, backend "account";
// iCloud: iCloud switch on, account switch off, backend "iCloud"; off: both
// switches off and the backend text left as it was.
void applySyncChoice(SyncChoice choice, UserDefaults& defaults, SyncStatusListener& syncStatus);

// Why a choice cannot be switched on, or none when it can. Off always can; the
// retired iCloud way never can; the account way needs the administrator's
// consent to cloud sync first (`cloudSyncAllowedByAdmin`, the onboarding's
// availability flag) and then an unlocked account.
std::optional<std::string> syncChoiceDisabledReason(SyncChoice choice, SyncChoiceAccountPhase phase,
                                                    bool cloudSyncAllowedByAdmin);

} // namespace velmora
