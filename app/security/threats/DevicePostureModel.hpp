#pragma once

#include <optional>
#include <string>

namespace velmora {

// Whether the disk holding the data folder is encrypted (dm-crypt / LUKS).
// Its case name is what log lines show.
enum class FileVaultStatus { on, off, undetermined };
const char* caseName(FileVaultStatus status);

// Where the active local encryption key is kept.
enum class KeyProtectionState {
    enclaveWrapped,
    keychainOnlyNoEnclave,
    keychainOnlyAfterFailure,
    keychainInLoginKeychain,
    unknown
};
const char* caseName(KeyProtectionState state);

enum class PostureSeverity { good, attention, neutral };

// One row of the security settings' posture section.
struct PostureRow {
    std::string value{};
    PostureSeverity severity{PostureSeverity::neutral};
    std::optional<std::string> detail{};
    // The row links to the system's settings; never here: this desktop has
    // no settings page to open.
    bool offersSettingsLink{false};
    friend bool operator==(const PostureRow&, const PostureRow&) = default;
};

// The posture rows the security settings show ("Disk encryption" and the
// key-storage row).
namespace DevicePostureModel {

// No settings page can be opened from here: always absent.
inline const std::optional<std::string> privacySecuritySettingsURL{};

PostureRow keyStorageRow(KeyProtectionState state);
// Shown under the title "Disk encryption".
PostureRow fileVaultRow(FileVaultStatus status);

} // namespace DevicePostureModel

} // namespace velmora
