#pragma once

namespace velmora {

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
    // Posted (no object) after every change of the choice.
    static constexpr const char* syncBackendDidChange = "velmora.sync.backendDidChange";
};

// The current choice: neither switch on gives off; only the iCloud switch,
// iCloud; only the account switch, account; both, iCloud when "sync.backend"
// holds "iCloud" and account otherwise.
SyncChoice currentSyncChoice(const UserDefaults& defaults);

} // namespace velmora
