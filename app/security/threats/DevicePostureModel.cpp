/*
 * Maps two device states, where the encryption key is kept and whether the disk is encrypted, to
 * the names used in log lines and the rows shown in the security settings. Each function is a
 * plain switch over its argument: it keeps no state and can be called in any order. A state that
 * could not be determined maps to a neutral row, so missing knowledge is shown neither as good nor
 * as a warning.
 */
#include "app/security/threats/DevicePostureModel.hpp"

namespace velmora {

const char* caseName(FileVaultStatus status) {
    switch (status) {
    case FileVaultStatus::on:
        return "on";
    case FileVaultStatus::off:
        return "off";
    case FileVaultStatus::undetermined:
        return "undetermined";
    }
    // Reached when the value is none of the enumerators, as after a cast from a stray integer.
    // With no default label above, a compiler that warns about unhandled enumerators can still
    // point out a newly added one.
    return "undetermined";
}

const char* caseName(KeyProtectionState state) {
    switch (state) {
    case KeyProtectionState::enclaveWrapped:
        return "enclaveWrapped";
    case KeyProtectionState::keychainOnlyNoEnclave:
        return "keychainOnlyNoEnclave";
    case KeyProtectionState::keychainOnlyAfterFailure:
        return "keychainOnlyAfterFailure";
    case KeyProtectionState::keychainInLoginKeychain:
        return "keychainInLoginKeychain";
    case KeyProtectionState::unknown:
        return "unknown";
    }
    return "unknown";
}

PostureRow DevicePostureModel::keyStorageRow(KeyProtectionState state) {
    switch (state) {
    case KeyProtectionState::enclaveWrapped:
        return {"Hardware-wrapped", PostureSeverity::good, std::nullopt, false};
    case KeyProtectionState::keychainOnlyNoEnclave:
        return {"Desktop keyring (this computer only)", PostureSeverity::neutral,
                "This computer has no hardware key store, so your key is kept in the desktop keyring — encrypted, "
                "kept on this computer, opened with your login, and never synced. Your clipboard is fully encrypted "
                "either way.",
                false};
    // Shows the same value text as the state before it, so severity and detail alone tell the two
    // apart: absent hardware is neutral, a failed wrap asks for attention.
    case KeyProtectionState::keychainOnlyAfterFailure:
        return {"Desktop keyring (this computer only)", PostureSeverity::attention,
                "Your key couldn't be wrapped by a hardware key store, so it's being kept in the desktop keyring "
                "instead — still encrypted and still kept on this computer.",
                false};
    case KeyProtectionState::keychainInLoginKeychain:
        return {"Desktop keyring (older entry)", PostureSeverity::attention,
                "A copy of your key, or an older key, is in a keyring that is not tied to this computer. It is still "
                "encrypted, and so is your clipboard. Each time it starts, while you are logged in, Velmora tries to "
                "move the key it is using out of it. It never deletes a different key it finds there.",
                false};
    case KeyProtectionState::unknown:
        return {"Checking\u2026", PostureSeverity::neutral, std::nullopt, false};
    }
    // Repeats the unknown row, so a value outside the enumerators is never shown as good.
    return {"Checking\u2026", PostureSeverity::neutral, std::nullopt, false};
}

PostureRow DevicePostureModel::fileVaultRow(FileVaultStatus status) {
    switch (status) {
    case FileVaultStatus::on:
        return {"On", PostureSeverity::good, std::nullopt, false};
    case FileVaultStatus::off:
        return {"Off", PostureSeverity::attention,
                "Recommended, not required — your vault is encrypted either way, but disk encryption also protects "
                "the rest of your disk if this computer is lost or stolen.",
                false};
    // Leaves the switch for the return below, which also serves a value outside the enumerators.
    case FileVaultStatus::undetermined:
        break;
    }
    return {"Unknown", PostureSeverity::neutral,
            "Velmora couldn't read the disk encryption status on this computer. You can check it yourself in your "
            "system settings.",
            false};
}

} // namespace velmora
