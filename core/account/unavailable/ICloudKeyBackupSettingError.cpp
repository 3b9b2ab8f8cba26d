/*
 * Builds the backup switch's errors through two factories that attach a keychain error exactly
 * when the code is accountAndKeychainNotUpdated, and turns code and status into the exception's
 * message.
 */
#include "core/account/unavailable/ICloudKeyBackupSettingError.hpp"

#include <string>
#include <utility>

namespace velmora {

namespace {

std::string iCloudKeyBackupSettingWhat(ICloudKeyBackupSettingError::Code code,
                                       const std::optional<KeychainSeamError>& keychain) {
    std::string text = ICloudKeyBackupSettingError::caseName(code);
    // A keychain status of -50 gives "accountAndKeychainNotUpdated(-50)"; the other cases are the
    // bare name.
    if (keychain) text += "(" + std::to_string(keychain->status()) + ")";
    return text;
}

} // namespace

// The base class is initialised before the members, so the message is built from `keychain` before
// it is moved into keychain_.
ICloudKeyBackupSettingError::ICloudKeyBackupSettingError(Code code, std::optional<KeychainSeamError> keychain)
    : std::runtime_error(iCloudKeyBackupSettingWhat(code, keychain)), code_(code), keychain_(std::move(keychain)) {}

ICloudKeyBackupSettingError ICloudKeyBackupSettingError::accountAndKeychainNotUpdated(KeychainSeamError keychain) {
    return ICloudKeyBackupSettingError(Code::accountAndKeychainNotUpdated, std::move(keychain));
}

ICloudKeyBackupSettingError ICloudKeyBackupSettingError::make(Code code) {
    if (code == Code::accountAndKeychainNotUpdated) {
        throw std::invalid_argument("accountAndKeychainNotUpdated carries the keychain's error");
    }
    return ICloudKeyBackupSettingError(code, std::nullopt);
}

const char* ICloudKeyBackupSettingError::caseName(Code code) {
    switch (code) {
    case Code::accountAndKeychainNotUpdated:
        return "accountAndKeychainNotUpdated";
    case Code::accountNotUpdated:
        return "accountNotUpdated";
    case Code::vaultLocked:
        return "vaultLocked";
    case Code::commitmentMismatch:
        return "commitmentMismatch";
    case Code::proofRefused:
        return "proofRefused";
    case Code::tryAgain:
        return "tryAgain";
    case Code::serverUnavailable:
        return "serverUnavailable";
    }
    // Reached only by a value outside the enumeration. The switch has no default label, so a
    // compiler can warn when a new case is not named here.
    return "unknown";
}

} // namespace velmora
