#include "app/collaboration/EncryptionSettingsModel.hpp"

namespace velmora {

std::vector<EncryptionSettingsModel::Section> EncryptionSettingsModel::sections() {
    return {
        {"Encryption", {{"Encryption Method", "AES-256-GCM"}, {"Key Derivation", "HKDF-SHA256 (per-item keys)"}}, ""},
        {"Key Rotation", {{"Last Rotation", "Never"}}, rotateKeysTitle},
    };
}

} // namespace velmora
