/*
 * Stores an account's Secret Key in the synchronised keychain, with a separate opt-out marker
 * beside it, in two versions: one over keychain operations and one over in-memory containers under
 * a lock. Both trim the address, derive the item's name from it, and accept or return a key only
 * if it parses for that address. SynchronizableKeychainItems builds the queries for the keychain
 * version, so that writing, reading and removing all address the same item.
 */
#include "core/account/unavailable/ICloudSecretKeySync.hpp"

#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountSecretKey.hpp"
#include "core/account/keys/AccountSecretKeyError.hpp"
#include "platform/crypto/SecureZero.hpp"
#include "platform/foundation/Hex.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/Text.hpp"

#include <unicode/ustring.h>

namespace velmora {

namespace {

const Logger& iCloudSecretKeyLogger() {
    static const Logger logger("AccountSecretKeyICloud");
    return logger;
}

constexpr std::string_view iCloudMarkerValue = "off";

// The bytes are overwritten before clear(), which by itself only sets the size to zero and leaves
// the old contents in the buffer.
void wipeICloudBytes(Bytes& bytes) {
    secureZero(bytes.data(), bytes.size());
    bytes.clear();
}

// With no destination buffer ICU only measures the text. Valid text therefore ends in
// U_BUFFER_OVERFLOW_ERROR, or in the not-terminated warning when it is empty, and both count as
// valid here. An ill-formed sequence gives a different error and so false. The measured length is
// not used.
bool isICloudUTF8(const Bytes& bytes) {
    UErrorCode error = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, reinterpret_cast<const char*>(bytes.data()), static_cast<int32_t>(bytes.size()),
                  &error);
    return error == U_BUFFER_OVERFLOW_ERROR || error == U_STRING_NOT_TERMINATED_WARNING || U_SUCCESS(error);
}

// The canonical text of a Secret Key of the address, or nothing.
std::optional<std::string> canonicalICloudSecretKey(std::string_view text, const std::string& email) {
    // Only AccountSecretKeyError turns into "nothing"; other exceptions, such as a failed
    // allocation, pass through to the caller.
    try {
        std::string secret = AccountSecretKey::parse(text, email);
        // The text is rebuilt from the parsed secret and a tag computed from the address, so the
        // result does not keep the way the input was written.
        std::string canonical = AccountSecretKey::format(AccountSecretKey::accountTag(email), secret);
        secureZero(secret.data(), secret.size());
        return canonical;
    } catch (const AccountSecretKeyError&) {
        return std::nullopt;
    }
}

// With interaction not allowed, an item that would need the user's authentication makes the call
// fail with a status instead of bringing up a prompt.
std::shared_ptr<AuthenticationContext> iCloudSilentContext() {
    auto context = std::make_shared<AuthenticationContext>();
    context->setInteractionNotAllowed(true);
    return context;
}

} // namespace

// --- item recipe -----------------------------------------------------------------

KeychainDictionary SynchronizableKeychainItems::baseQuery(const std::string& service, const std::string& accessGroup,
                                                          const std::string& account) {
    // These attributes together identify the item, so changing one of them leaves items written
    // earlier out of reach. The synchronizable attribute has to be in searches as well, because a
    // keychain search without it matches only items that are not synchronised.
    return {
        {keychainAttr::itemClass, std::string(keychainAttr::classGenericPassword)},
        {keychainAttr::service, service},
        {keychainAttr::account, account},
        {keychainAttr::accessGroup, accessGroup},
        {keychainAttr::synchronizable, true},
        {keychainAttr::useDataProtectionKeychain, true},
    };
}

// Adds first and updates only when the keychain reports a duplicate, so no separate lookup is
// needed and an existing value is replaced. The caller keeps ownership of `data` and has to wipe
// it itself.
std::int32_t SynchronizableKeychainItems::write(KeychainItemOperations& items, const std::string& service,
                                                const std::string& accessGroup, const std::string& account,
                                                const Bytes& data) {
    KeychainDictionary item = baseQuery(service, accessGroup, account);
    item[keychainAttr::valueData] = data;
    item[keychainAttr::accessible] = std::string(keychainAttr::accessibleWhenUnlocked);
    OSStatus status = items.add(item);
    // The dictionary holds its own copy of the value. It is wiped before the status is looked at,
    // so the early return is covered too.
    wipeICloudBytes(std::get<Bytes>(item[keychainAttr::valueData]));
    if (status != errSec::duplicateItem) return status;
    // The query only selects the item, and the new value goes into a separate dictionary. It is
    // built afresh because `item` also carries the value and the accessibility, which are not
    // meant as search terms.
    KeychainDictionary query = baseQuery(service, accessGroup, account);
    query[keychainAttr::useAuthenticationContext] = iCloudSilentContext();
    KeychainDictionary update{{keychainAttr::valueData, data},
                              {keychainAttr::accessible, std::string(keychainAttr::accessibleWhenUnlocked)}};
    // If the item is removed between the add and this update, the update's status is returned as
    // it is; there is no second attempt to add.
    status = items.update(query, update);
    wipeICloudBytes(std::get<Bytes>(update[keychainAttr::valueData]));
    return status;
}

KeychainCopyOutcome SynchronizableKeychainItems::readData(KeychainItemOperations& items, const std::string& service,
                                                          const std::string& accessGroup, const std::string& account) {
    KeychainDictionary query = baseQuery(service, accessGroup, account);
    query[keychainAttr::returnData] = true;
    query[keychainAttr::matchLimit] = std::string(keychainAttr::matchLimitOne);
    // The silent context keeps a background read from asking the user for anything; a refusal
    // arrives as a status in the outcome.
    query[keychainAttr::useAuthenticationContext] = iCloudSilentContext();
    return items.copyMatching(query);
}

std::int32_t SynchronizableKeychainItems::readPresence(KeychainItemOperations& items, const std::string& service,
                                                       const std::string& accessGroup, const std::string& account) {
    KeychainDictionary query = baseQuery(service, accessGroup, account);
    // Asks for attributes instead of data, so the stored value is not fetched just to learn
    // whether the item exists. The attributes are dropped and only the status is returned.
    query[keychainAttr::returnAttributes] = true;
    query[keychainAttr::matchLimit] = std::string(keychainAttr::matchLimitOne);
    query[keychainAttr::useAuthenticationContext] = iCloudSilentContext();
    return items.copyMatching(query).status;
}

// --- system store ----------------------------------------------------------------

std::string ICloudSecretKeySync::accountName(const std::string& email) {
    // The item is named by the lower-case hex of a salt derived from the address, not by the
    // address itself. A change to that derivation would make existing items impossible to find.
    // Callers in this code pass the trimmed address.
    return lowerHex(AccountCrypto::loginSalt(email));
}

// Without an explicit group the bare "com.velmora.app" is used, since resolvedICloudAccessGroup()
// is given no prefix here.
SystemICloudSecretKeySync::SystemICloudSecretKeySync(std::shared_ptr<KeychainItemOperations> items,
                                                     std::string serviceName, std::optional<std::string> accessGroup)
    : items_(std::move(items)), service_(std::move(serviceName)),
      accessGroup_(accessGroup ? std::move(*accessGroup) : resolvedICloudAccessGroup(std::nullopt)) {}

ICloudSecretKeySyncWrite SystemICloudSecretKeySync::store(const std::string& secretKey, const std::string& email) {
    const std::string trimmed = Text::trimmingSpacesAndNewlines(email);
    // A blank address is refused before parsing. It ends in the same parameter error as a
    // malformed key, and in both cases the keychain is not touched.
    std::optional<std::string> canonical =
        trimmed.empty() ? std::nullopt : canonicalICloudSecretKey(secretKey, trimmed);
    if (!canonical) {
        iCloudSecretKeyLogger().error("Account Secret Key not saved to iCloud Keychain: invalid format or account tag");
        return ICloudSecretKeySyncWrite::failed(errSec::param);
    }
    Bytes data(canonical->begin(), canonical->end());
    // From here on `data` carries the key, so the text copy is overwritten at once instead of
    // living on through the keychain call.
    secureZero(canonical->data(), canonical->size());
    const std::int32_t status =
        SynchronizableKeychainItems::write(*items_, service_, accessGroup_, accountName(trimmed), data);
    // Wiped before the status is examined, so that success and failure both leave a cleared
    // buffer.
    wipeICloudBytes(data);
    if (status == errSec::success) {
        iCloudSecretKeyLogger().notice("Account Secret Key saved to iCloud Keychain");
        return ICloudSecretKeySyncWrite::saved();
    }
    iCloudSecretKeyLogger().error("Account Secret Key not saved to iCloud Keychain: {}", {pub(status)});
    return ICloudSecretKeySyncWrite::failed(status);
}

ICloudSecretKeySyncRead SystemICloudSecretKeySync::load(const std::string& email) {
    const std::string trimmed = Text::trimmingSpacesAndNewlines(email);
    if (trimmed.empty()) return ICloudSecretKeySyncRead::absent();
    KeychainCopyOutcome outcome =
        SynchronizableKeychainItems::readData(*items_, service_, accessGroup_, accountName(trimmed));
    // A missing item is split off from the other failures, so the caller can tell "there is no
    // copy" from "the copy could not be read". Only the latter is logged as an error.
    if (outcome.status == errSec::itemNotFound) return ICloudSecretKeySyncRead::absent();
    if (outcome.status != errSec::success) {
        iCloudSecretKeyLogger().error("iCloud Keychain copy of the account Secret Key could not be read: {}",
                                      {pub(outcome.status)});
        return ICloudSecretKeySyncRead::unreadable(outcome.status);
    }
    // A success status without a result, or with a result that is not bytes, gives a null pointer
    // here and is reported as malformed.
    Bytes* data = outcome.result ? std::get_if<Bytes>(&*outcome.result) : nullptr;
    if (data == nullptr) {
        iCloudSecretKeyLogger().error(
            "iCloud Keychain copy of the account Secret Key refused: unexpected payload type");
        return ICloudSecretKeySyncRead::malformed();
    }
    std::optional<std::string> canonical;
    // Bytes that are not valid UTF-8 skip the parser and leave `canonical` empty, so they take the
    // same path as a key that does not parse, including the wipe below.
    if (isICloudUTF8(*data)) {
        std::string text(data->begin(), data->end());
        // A synchronised item may have been written on another device, so it is parsed against
        // this address again instead of being returned as found.
        canonical = canonicalICloudSecretKey(text, trimmed);
        secureZero(text.data(), text.size());
    }
    wipeICloudBytes(*data);
    if (!canonical) {
        iCloudSecretKeyLogger().error(
            "iCloud Keychain copy of the account Secret Key refused: malformed or wrong account tag");
        return ICloudSecretKeySyncRead::malformed();
    }
    return ICloudSecretKeySyncRead::found(std::move(*canonical));
}

// Returns the keychain's status unchanged, so a caller that only wants the copy gone has to accept
// itemNotFound as well as success. A blank address also answers itemNotFound, without a keychain
// call.
std::int32_t SystemICloudSecretKeySync::remove(const std::string& email) {
    const std::string trimmed = Text::trimmingSpacesAndNewlines(email);
    if (trimmed.empty()) return errSec::itemNotFound;
    const std::int32_t status =
        items_->remove(SynchronizableKeychainItems::baseQuery(service_, accessGroup_, accountName(trimmed)));
    if (status == errSec::success) {
        iCloudSecretKeyLogger().notice("iCloud Keychain copy of the account Secret Key deleted");
    } else if (status == errSec::itemNotFound) {
        iCloudSecretKeyLogger().debug("iCloud Keychain copy of the account Secret Key absent; nothing to delete");
    } else {
        iCloudSecretKeyLogger().error("iCloud Keychain copy of the account Secret Key not deleted: {}", {pub(status)});
    }
    return status;
}

// The marker counts by its presence alone; its value is not compared. A failed lookup is reported
// as unreadable and not as absent, so the caller does not mistake it for an account that never
// opted out.
ICloudSecretKeySyncMarker SystemICloudSecretKeySync::optOutMarker(const std::string& email) {
    const std::string trimmed = Text::trimmingSpacesAndNewlines(email);
    if (trimmed.empty()) return ICloudSecretKeySyncMarker::absent();
    const std::int32_t status =
        SynchronizableKeychainItems::readPresence(*items_, service_, accessGroup_, markerAccount(trimmed));
    if (status == errSec::success) return ICloudSecretKeySyncMarker::present();
    if (status == errSec::itemNotFound) return ICloudSecretKeySyncMarker::absent();
    iCloudSecretKeyLogger().error("Secret Key iCloud Keychain setting unreadable ({})", {pub(status)});
    return ICloudSecretKeySyncMarker::unreadable(status);
}

std::int32_t SystemICloudSecretKeySync::setOptedOut(bool optedOut, const std::string& email) {
    const std::string trimmed = Text::trimmingSpacesAndNewlines(email);
    // A blank address is an error when setting the marker, although optOutMarker() answers
    // "absent" for it, because there is no account to store the choice under.
    if (trimmed.empty()) return errSec::param;
    std::int32_t status = errSec::success;
    if (optedOut) {
        status = SynchronizableKeychainItems::write(*items_, service_, accessGroup_, markerAccount(trimmed),
                                                    Bytes(iCloudMarkerValue.begin(), iCloudMarkerValue.end()));
    } else {
        status = items_->remove(SynchronizableKeychainItems::baseQuery(service_, accessGroup_, markerAccount(trimmed)));
        // A marker that is already gone is the state that was asked for, so opting in twice
        // succeeds both times. Opting out twice also works, through the update path of write().
        if (status == errSec::itemNotFound) status = errSec::success;
    }
    if (status == errSec::success) {
        iCloudSecretKeyLogger().notice("Secret Key iCloud Keychain setting saved");
    } else {
        iCloudSecretKeyLogger().error("Secret Key iCloud Keychain setting not saved: {}", {pub(status)});
    }
    return status;
}

// --- in memory -------------------------------------------------------------------

ICloudSecretKeySyncWrite MemoryICloudSecretKeySync::store(const std::string& secretKey, const std::string& email) {
    const std::string trimmed = Text::trimmingSpacesAndNewlines(email);
    std::optional<std::string> canonical =
        trimmed.empty() ? std::nullopt : canonicalICloudSecretKey(secretKey, trimmed);
    if (!canonical) return ICloudSecretKeySyncWrite::failed(errSec::param);
    const MutexLock guard(lock_);
    // Counted after validation, so a refused key does not raise storeAttemptCount(). Three calls
    // of which one has a malformed key give 2.
    ++writeCount_;
    items_[accountName(trimmed)] = Bytes(canonical->begin(), canonical->end());
    secureZero(canonical->data(), canonical->size());
    return ICloudSecretKeySyncWrite::saved();
}

ICloudSecretKeySyncRead MemoryICloudSecretKeySync::load(const std::string& email) {
    const std::string trimmed = Text::trimmingSpacesAndNewlines(email);
    if (trimmed.empty()) return ICloudSecretKeySyncRead::absent();
    const MutexLock guard(lock_);
    const auto found = items_.find(accountName(trimmed));
    if (found == items_.end()) return ICloudSecretKeySyncRead::absent();
    // store() writes only canonical text, but seedRaw() can place arbitrary bytes here, so the
    // checks of the keychain version are repeated and give the same malformed answer.
    if (!isICloudUTF8(found->second)) return ICloudSecretKeySyncRead::malformed();
    std::string text(found->second.begin(), found->second.end());
    std::optional<std::string> canonical = canonicalICloudSecretKey(text, trimmed);
    secureZero(text.data(), text.size());
    if (!canonical) return ICloudSecretKeySyncRead::malformed();
    return ICloudSecretKeySyncRead::found(std::move(*canonical));
}

std::int32_t MemoryICloudSecretKeySync::remove(const std::string& email) {
    const std::string trimmed = Text::trimmingSpacesAndNewlines(email);
    if (trimmed.empty()) return errSec::itemNotFound;
    const MutexLock guard(lock_);
    // erase() returns the number of entries removed, 0 or 1 for a map key, which is translated
    // into the statuses the keychain version would return.
    return items_.erase(accountName(trimmed)) > 0 ? errSec::success : errSec::itemNotFound;
}

ICloudSecretKeySyncMarker MemoryICloudSecretKeySync::optOutMarker(const std::string& email) {
    const std::string trimmed = Text::trimmingSpacesAndNewlines(email);
    if (trimmed.empty()) return ICloudSecretKeySyncMarker::absent();
    const MutexLock guard(lock_);
    // Markers have their own set, so they can share the key's account name, and storing or
    // removing a key leaves the marker as it is.
    return optOutMarkers_.contains(accountName(trimmed)) ? ICloudSecretKeySyncMarker::present()
                                                         : ICloudSecretKeySyncMarker::absent();
}

std::int32_t MemoryICloudSecretKeySync::setOptedOut(bool optedOut, const std::string& email) {
    const std::string trimmed = Text::trimmingSpacesAndNewlines(email);
    if (trimmed.empty()) return errSec::param;
    const MutexLock guard(lock_);
    if (optedOut) {
        optOutMarkers_.insert(accountName(trimmed));
    } else {
        // Erasing a marker that is not there does nothing and still ends in success, in line with
        // the keychain version.
        optOutMarkers_.erase(accountName(trimmed));
    }
    return errSec::success;
}

int MemoryICloudSecretKeySync::storeAttemptCount() const {
    const MutexLock guard(lock_);
    return writeCount_;
}

// Returns a copy of the stored bytes without parsing them, so data that load() would call
// malformed is still visible here.
std::optional<Bytes> MemoryICloudSecretKeySync::rawStoredData(const std::string& email) const {
    const MutexLock guard(lock_);
    const auto found = items_.find(accountName(Text::trimmingSpacesAndNewlines(email)));
    if (found == items_.end()) return std::nullopt;
    return found->second;
}

bool MemoryICloudSecretKeySync::hasOptOutMarker(const std::string& email) const {
    const MutexLock guard(lock_);
    return optOutMarkers_.contains(accountName(Text::trimmingSpacesAndNewlines(email)));
}

// Skips the validation and does not raise the write count, but uses the same trimming and naming
// as load(), so that load() finds the bytes. An existing entry is replaced.
void MemoryICloudSecretKeySync::seedRaw(const Bytes& data, const std::string& email) {
    const MutexLock guard(lock_);
    items_[accountName(Text::trimmingSpacesAndNewlines(email))] = data;
}

} // namespace velmora
