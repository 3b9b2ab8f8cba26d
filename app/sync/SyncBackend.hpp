#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

class UserDefaults;

// The ways this computer can sync, by the raw value kept under "sync.backend".
// An absent or unknown value means the account backend wherever a backend is
// needed; only the exact raw values name a backend (letter case counts).
enum class SyncBackend { account, iCloud, multipeer };

// Every backend, in declaration order.
inline constexpr std::array<SyncBackend, 3> allSyncBackends{SyncBackend::account, SyncBackend::iCloud,
                                                            SyncBackend::multipeer};

// "account", "iCloud", "multipeer".
std::string_view rawValue(SyncBackend backend);
// The backend with exactly this raw value; none for any other text.
std::optional<SyncBackend> syncBackendFromRawValue(std::string_view raw);

// Reads of the backend setting.
struct SyncBackendSetting {
    // True exactly when "sync.backend" holds "multipeer".
    static bool localPeerEnabled(const UserDefaults& defaults);
    // The backend "sync.backend" names; the account backend when it is absent or unknown.
    static SyncBackend current(const UserDefaults& defaults);
};

} // namespace velmora

template <>
struct std::hash<velmora::SyncBackend> {
    std::size_t operator()(velmora::SyncBackend backend) const noexcept {
        return std::hash<std::string_view>()(velmora::rawValue(backend));
    }
};
