/*
 * Keeps one account's vault key as a synchronised keychain item, and a separate marker item saying
 * that the account opted out. Each call builds its query from the service and access group fixed
 * in the constructor plus the user id, so nothing is cached between calls. Writing wraps the key
 * in a payload bound to the user id, and reading unwraps it with the same id and domain before
 * handing back a key. Keychain statuses are turned into result values that keep "not there" apart
 * from "could not be read". The marker and the key copy are independent: neither the store nor the
 * load consults the marker, so callers have to.
 */
#include "core/account/unavailable/ICloudVaultKeyBackup.hpp"

#include "core/account/unavailable/ICloudSecretKeySync.hpp"
#include "platform/crypto/SecureZero.hpp"
#include "platform/foundation/Logger.hpp"

namespace velmora {

namespace {

const Logger& iCloudVaultKeyLogger() {
    static const Logger logger("AccountVaultKey");
    return logger;
}

// Only the presence of the marker item is ever read back here, so these bytes carry no meaning to
// the reader.
constexpr std::string_view vaultKeyBackupMarkerValue = "off";

} // namespace

// The items pointer must not be null, because the methods dereference it without a check. The
// access group is resolved only when none is passed; a given string is used as it is.
SystemICloudVaultKeyBackup::SystemICloudVaultKeyBackup(std::shared_ptr<KeychainItemOperations> items,
                                                       AccountVaultKeyNamespace ns,
                                                       std::optional<std::string> accessGroup)
    : items_(std::move(items)), service_(AccountVaultKeyNames::iCloudService(ns)),
      accessGroup_(accessGroup ? std::move(*accessGroup) : resolvedICloudAccessGroup(std::nullopt)) {}

ICloudVaultKeyBackupWrite SystemICloudVaultKeyBackup::store(const SymmetricKey& key, const std::string& userID) {
    std::optional<SecureBytes> payload =
        PersistedVaultKeyPayload::encode(key, userID, PersistedVaultKeyPayload::Domain::iCloudCopy);
    // A payload that cannot be built is reported with a parameter status, before the keychain is
    // touched, so an existing copy stays as it was.
    if (!payload) {
        iCloudVaultKeyLogger().error(
            "Account Vault Key not backed up to iCloud Keychain: the payload could not be built");
        return ICloudVaultKeyBackupWrite::failed(errSec::param);
    }
    Bytes data(payload->begin(), payload->end());
    payload->clear();
    const std::int32_t status = SynchronizableKeychainItems::write(*items_, service_, accessGroup_, userID, data);
    // Wiped before the status is looked at, so the plain copy made for the write is cleared on
    // both the saved and the failed path.
    secureZero(data.data(), data.size());
    if (status == errSec::success) {
        iCloudVaultKeyLogger().notice("Account Vault Key backed up to iCloud Keychain");
        return ICloudVaultKeyBackupWrite::saved();
    }
    iCloudVaultKeyLogger().error("Account Vault Key not backed up to iCloud Keychain: {}", {pub(status)});
    return ICloudVaultKeyBackupWrite::failed(status);
}

PersistedVaultKeyRead SystemICloudVaultKeyBackup::load(const std::string& userID) {
    using Fault = PersistedVaultKeyFault;
    KeychainCopyOutcome outcome = SynchronizableKeychainItems::readData(*items_, service_, accessGroup_, userID);
    // A missing item is an ordinary answer and is not logged. Any other failure becomes
    // unreadable, so a caller doesn't mistake a failing keychain for an account without a backup.
    if (outcome.status == errSec::itemNotFound) return PersistedVaultKeyRead::absent();
    if (outcome.status != errSec::success) {
        iCloudVaultKeyLogger().error("iCloud Keychain copy of the account Vault Key could not be read: {}",
                                     {pub(outcome.status)});
        return PersistedVaultKeyRead::unreadable(Fault::keychain(outcome.status));
    }
    // A successful status alone is not enough: a result that is empty or holds something other
    // than bytes is refused as malformed.
    Bytes* data = outcome.result ? std::get_if<Bytes>(&*outcome.result) : nullptr;
    if (data == nullptr) {
        iCloudVaultKeyLogger().error(
            "iCloud Keychain copy of the account Vault Key refused: malformed or failed its check");
        return PersistedVaultKeyRead::unreadable(Fault::of(Fault::Kind::malformed));
    }
    auto decoded = PersistedVaultKeyPayload::decode(*data, userID, PersistedVaultKeyPayload::Domain::iCloudCopy);
    // Must follow the decode, which reads these bytes, and comes before the switch so that each
    // outcome leaves the buffer wiped.
    secureZero(data->data(), data->size());
    switch (decoded.kind) {
    case PersistedVaultKeyPayload::Decoded::Kind::key:
        return PersistedVaultKeyRead::found(std::move(*decoded.key));
    case PersistedVaultKeyPayload::Decoded::Kind::accountMismatch:
        iCloudVaultKeyLogger().error("iCloud Keychain copy of the account Vault Key refused: it names another account");
        return PersistedVaultKeyRead::unreadable(Fault::of(Fault::Kind::accountMismatch));
    case PersistedVaultKeyPayload::Decoded::Kind::malformed:
        break;
    }
    iCloudVaultKeyLogger().error(
        "iCloud Keychain copy of the account Vault Key refused: malformed or failed its check");
    return PersistedVaultKeyRead::unreadable(Fault::of(Fault::Kind::malformed));
}

// Deletes the key copy and leaves the opt-out marker alone. A missing item comes back as
// itemNotFound, not as success, so callers that only want it gone must accept both.
std::int32_t SystemICloudVaultKeyBackup::remove(const std::string& userID) {
    const std::int32_t status = items_->remove(SynchronizableKeychainItems::baseQuery(service_, accessGroup_, userID));
    if (status == errSec::success) {
        iCloudVaultKeyLogger().notice("iCloud Keychain copy of the account Vault Key deleted from every device");
    } else if (status == errSec::itemNotFound) {
        iCloudVaultKeyLogger().debug("iCloud Keychain copy of the account Vault Key absent; nothing to delete");
    } else {
        iCloudVaultKeyLogger().error("iCloud Keychain copy of the account Vault Key not deleted: {}", {pub(status)});
    }
    return status;
}

ICloudVaultKeyBackupMarker SystemICloudVaultKeyBackup::optOutMarker(const std::string& userID) {
    const std::int32_t status =
        SynchronizableKeychainItems::readPresence(*items_, service_, accessGroup_, userID + "#off");
    if (status == errSec::success) return ICloudVaultKeyBackupMarker::present();
    if (status == errSec::itemNotFound) return ICloudVaultKeyBackupMarker::absent();
    iCloudVaultKeyLogger().error(
        "iCloud Keychain backup setting unreadable ({}); nothing is uploaded, restored or deleted", {pub(status)});
    return ICloudVaultKeyBackupMarker::unreadable(status);
}

std::int32_t SystemICloudVaultKeyBackup::setOptedOut(bool optedOut, const std::string& userID) {
    std::int32_t status = errSec::success;
    if (optedOut) {
        status = SynchronizableKeychainItems::write(
            *items_, service_, accessGroup_, userID + "#off",
            Bytes(vaultKeyBackupMarkerValue.begin(), vaultKeyBackupMarkerValue.end()));
    } else {
        status = items_->remove(SynchronizableKeychainItems::baseQuery(service_, accessGroup_, userID + "#off"));
        // Opting back in when no marker exists already has the wanted result, so it counts as
        // success and the call can be repeated.
        if (status == errSec::itemNotFound) status = errSec::success;
    }
    if (status == errSec::success) {
        iCloudVaultKeyLogger().notice("iCloud Keychain backup setting saved");
    } else {
        iCloudVaultKeyLogger().error("iCloud Keychain backup setting not saved: {}", {pub(status)});
    }
    return status;
}

} // namespace velmora
