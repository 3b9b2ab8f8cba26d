/*
 * Keeps one local keychain copy of a vault key per user id and gives a key back only after its
 * stored form, account and check value have all been verified. On a write, the key is encoded into
 * a payload, sealed by the enclave where there is one, prefixed with a form byte and saved under
 * the service name and user id. A read undoes those steps in reverse, and the first one that fails
 * decides which fault is reported. The public store and load add logging around the private write
 * and read. Removal, listing and sweeping work on the same items, with a sweep built from a
 * listing followed by single removals.
 */
#include "core/account/keys/PersistedVaultKeyStore.hpp"

#include "core/account/keys/VaultKeyCopyLabels.hpp"
#include "platform/crypto/ConstantTime.hpp"
#include "platform/crypto/HmacSha256.hpp"
#include "platform/crypto/SecureZero.hpp"
#include "platform/foundation/Logger.hpp"

#include <algorithm>

namespace velmora {

namespace {

// The static local is built on the first call and shared by every later one.
const Logger& persistedVaultKeyLogger() {
    static const Logger logger("AccountVaultKey");
    return logger;
}

// Views the characters as bytes without copying them, so the span is valid only while the caller's
// string is alive and unchanged.
std::span<const std::uint8_t> persistedUserIDBytes(std::string_view userID) {
    return {reinterpret_cast<const std::uint8_t*>(userID.data()), userID.size()};
}

// With interaction disallowed, a keychain call that would need the user returns an error status
// instead of showing a prompt. Each call builds a new context, so queries share no authentication
// state.
std::shared_ptr<AuthenticationContext> persistedSilentContext() {
    auto context = std::make_shared<AuthenticationContext>();
    context->setInteractionNotAllowed(true);
    return context;
}

// The zeroing has to come before clear(), which only resets the size and would leave the old bytes
// in the buffer. The argument is empty afterwards, so call this only once its contents are no
// longer needed.
void wipePersisted(Bytes& bytes) {
    secureZero(bytes.data(), bytes.size());
    bytes.clear();
}

} // namespace

// --- payload ---------------------------------------------------------------------

std::string_view PersistedVaultKeyPayload::label(Domain domain) {
    // The label is an input to the check value, so changing its text would make copies already
    // stored under it decode as malformed.
    return domain == Domain::thisMac ? VaultKeyCopyLabels::thisComputer : VaultKeyCopyLabels::iCloudCopy;
}

// The key authenticates its own record: the result depends on the key, the label and the user id
// together, so changing one of them gives a different value. encode stores it and decode
// recomputes it, so both must feed the same parts in the same order.
Bytes PersistedVaultKeyPayload::checkValue(std::span<const std::uint8_t> key, std::string_view userID, Domain domain) {
    HmacSha256 mac(key);
    mac.update(VaultKeyCopyLabels::bytes(label(domain)));
    // The zero byte marks where the label ends. Without it, label "ab" with user "c" and label "a"
    // with user "bc" would feed identical bytes.
    const std::uint8_t separator = 0;
    mac.update(std::span<const std::uint8_t>(&separator, 1));
    mac.update(persistedUserIDBytes(userID));
    const auto code = mac.finalize();
    return Bytes(code.begin(), code.end());
}

std::optional<SecureBytes> PersistedVaultKeyPayload::encode(const SymmetricKey& key, const std::string& userID,
                                                            Domain domain) {
    // These limits protect the layout below: the length must fit in two bytes, and the key must
    // fill its 32-byte slot exactly.
    if (userID.empty() || userID.size() > maxUserIDLength || key.bitCount() != 256) return std::nullopt;
    const std::size_t length = userID.size();
    // 67 is 3 header bytes, 32 key bytes and 32 check bytes. A 5-byte user id gives 72 bytes, with
    // the key at offset 8 and the check value at offset 40.
    SecureBytes payload(length + 67);
    payload[0] = version;
    // High byte first: a length of 300 is stored as 1 and then 44, and decode rebuilds it as 1 *
    // 256 + 44.
    payload[1] = static_cast<std::uint8_t>(length >> 8);
    payload[2] = static_cast<std::uint8_t>(length & 0xff);
    std::copy(userID.begin(), userID.end(), payload.begin() + 3);
    key.withUnsafeBytes([&](std::span<const std::uint8_t> bytes) {
        std::copy(bytes.begin(), bytes.end(), payload.begin() + 3 + length);
        const Bytes check = checkValue(bytes, userID, domain);
        std::copy(check.begin(), check.end(), payload.begin() + 35 + length);
    });
    return payload;
}

PersistedVaultKeyPayload::Decoded PersistedVaultKeyPayload::decode(std::span<const std::uint8_t> payload,
                                                                   const std::string& expectedUserID, Domain domain) {
    using Kind = Decoded::Kind;
    // The size test comes first so that the version and both length bytes can be read without
    // running past the end.
    if (payload.size() < 3 || payload[0] != version) return {Kind::malformed, std::nullopt};
    const std::size_t length = (std::size_t{payload[1]} << 8) | payload[2];
    // An exact match is required, so truncated data and trailing bytes are both refused, and the
    // subspans below are certain to be in range.
    if (payload.size() != length + 67) return {Kind::malformed, std::nullopt};
    const auto storedUserID = payload.subspan(3, length);
    const auto expected = persistedUserIDBytes(expectedUserID);
    // Compared before the check value, so a copy holding another user id is reported as
    // accountMismatch even when its check value would fail too.
    if (!std::ranges::equal(storedUserID, expected)) return {Kind::accountMismatch, std::nullopt};
    const auto keyBytes = payload.subspan(3 + length, 32);
    const auto storedCheck = payload.subspan(35 + length, 32);
    // The stored id equals the expected one by now, so a difference here comes from the key bytes,
    // the check bytes or the label. A single altered key byte is enough to end as malformed.
    Bytes recomputed = checkValue(keyBytes, expectedUserID, domain);
    // The comparison time does not reveal how many leading bytes agree.
    const bool matches = constantTimeEquals(storedCheck, recomputed);
    wipePersisted(recomputed);
    if (!matches) return {Kind::malformed, std::nullopt};
    return {Kind::key, SymmetricKey(keyBytes)};
}

std::string PersistedVaultKeyFault::name() const {
    switch (kind) {
    case Kind::keychain:
        return "keychain(" + std::to_string(status) + ")";
    case Kind::unwrapFailed:
        return "unwrapFailed";
    case Kind::malformed:
        return "malformed";
    case Kind::accountMismatch:
        return "accountMismatch";
    case Kind::keychainOnlyOnEnclaveMac:
        return "keychainOnlyOnEnclaveMac";
    case Kind::sessionUnreadable:
        return "sessionUnreadable";
    }
    // Reached only if kind holds a value outside the enumerators, since the switch returns for
    // each of them.
    return "malformed";
}

// --- store -----------------------------------------------------------------------

SystemPersistedVaultKeyStore::SystemPersistedVaultKeyStore(std::shared_ptr<KeychainItemOperations> items,
                                                           AccountVaultKeyNamespace ns,
                                                           std::shared_ptr<AccountVaultKeyEnclave> enclave)
    : items_(std::move(items)), enclave_(std::move(enclave)), service_(AccountVaultKeyNames::service(ns)) {
    // Uses the member items_ because the parameter of the same role was already moved from in the
    // initialiser list.
    if (!enclave_) enclave_ = std::make_shared<SystemAccountVaultKeyEnclave>(items_, ns);
}

// Service and account together pick out one user's item. Setting synchronizable to false keeps
// every operation built on this query to the local copy, leaving synchronised items alone.
KeychainDictionary SystemPersistedVaultKeyStore::baseQuery(const std::string& userID) const {
    return {
        {keychainAttr::itemClass, std::string(keychainAttr::classGenericPassword)},
        {keychainAttr::service, service_},
        {keychainAttr::account, userID},
        {keychainAttr::synchronizable, false},
        {keychainAttr::useDataProtectionKeychain, true},
    };
}

PersistedVaultKeyWrite SystemPersistedVaultKeyStore::write(const SymmetricKey& key, const std::string& userID) {
    std::optional<SecureBytes> payload =
        PersistedVaultKeyPayload::encode(key, userID, PersistedVaultKeyPayload::Domain::thisMac);
    if (!payload) return PersistedVaultKeyWrite::notPersisted("encode");

    Bytes stored;
    // Assumes the unsealed form; the sealed case below replaces this. It is returned only if the
    // keychain call also succeeds.
    PersistedVaultKeyWrite success = PersistedVaultKeyWrite::keychainOnly();
    AccountVaultKeySealOutcome sealed = enclave_->seal(*payload);
    switch (sealed.kind) {
    case AccountVaultKeySealOutcome::Kind::failed:
        // A failed seal ends the write. Only an enclave that reports itself missing leads to the
        // unsealed form, so an error never downgrades the protection.
        return PersistedVaultKeyWrite::notPersisted(sealed.stage);
    case AccountVaultKeySealOutcome::Kind::noSecureEnclave:
        // One extra byte for the form marker: a 72-byte payload becomes a 73-byte value.
        stored.reserve(payload->size() + 1);
        stored.push_back(keychainOnlyForm);
        stored.insert(stored.end(), payload->begin(), payload->end());
        break;
    case AccountVaultKeySealOutcome::Kind::sealed: {
        // Written only when it opens again to exactly the payload.
        std::optional<SecureBytes> reopened = enclave_->open(sealed.sealedBytes);
        if (!reopened || !(*reopened == *payload)) return PersistedVaultKeyWrite::notPersisted("verify");
        stored.reserve(sealed.sealedBytes.size() + 1);
        stored.push_back(sealedForm);
        stored.insert(stored.end(), sealed.sealedBytes.begin(), sealed.sealedBytes.end());
        success = PersistedVaultKeyWrite::sealedByEnclave();
        break;
    }
    }

    KeychainDictionary item = baseQuery(userID);
    item[keychainAttr::valueData] = stored;
    item[keychainAttr::accessible] = std::string(keychainAttr::accessibleWhenUnlockedThisDeviceOnly);
    // The dictionary holds its own copy of the value, wiped right after the call. The local one
    // must survive until the duplicate case has been handled, because the update needs it.
    OSStatus status = items_->add(item);
    wipePersisted(std::get<Bytes>(item[keychainAttr::valueData]));
    // An item for this user already exists, so its value is replaced in place instead of being
    // deleted and added again. The update's status then overwrites the add's and decides the
    // result.
    if (status == errSec::duplicateItem) {
        KeychainDictionary query = baseQuery(userID);
        query[keychainAttr::useAuthenticationContext] = persistedSilentContext();
        KeychainDictionary update{{keychainAttr::valueData, stored}};
        status = items_->update(query, update);
        wipePersisted(std::get<Bytes>(update[keychainAttr::valueData]));
    }
    wipePersisted(stored);
    if (status != errSec::success) return PersistedVaultKeyWrite::failed(status);
    return success;
}

// Logs exactly one line for each outcome and passes the result on unchanged. The lines carry a
// stage or a status, not the key or the user id.
PersistedVaultKeyWrite SystemPersistedVaultKeyStore::store(const SymmetricKey& key, const std::string& userID) {
    PersistedVaultKeyWrite result = write(key, userID);
    const Logger& log = persistedVaultKeyLogger();
    switch (result.kind) {
    case PersistedVaultKeyWrite::Kind::notPersisted:
        log.error("Account Vault Key not kept on this computer: sealing failed at '{}'", {pub(result.stage)});
        break;
    case PersistedVaultKeyWrite::Kind::failed:
        log.error("Account Vault Key copy not written: {}", {pub(result.status)});
        break;
    case PersistedVaultKeyWrite::Kind::sealedByEnclave:
        log.notice("Account Vault Key copy stored, sealed by the hardware key");
        break;
    case PersistedVaultKeyWrite::Kind::keychainOnly:
        log.notice("No hardware key store on this computer: the account Vault Key copy is kept in the desktop keyring only");
        break;
    }
    return result;
}

PersistedVaultKeyRead SystemPersistedVaultKeyStore::read(const std::string& userID) {
    using Fault = PersistedVaultKeyFault;
    KeychainDictionary query = baseQuery(userID);
    query[keychainAttr::returnData] = true;
    query[keychainAttr::matchLimit] = std::string(keychainAttr::matchLimitOne);
    query[keychainAttr::useAuthenticationContext] = persistedSilentContext();
    KeychainCopyOutcome outcome = items_->copyMatching(query);
    // Only this status means that no copy exists. Other failures stay unreadable, so a caller can
    // tell a missing copy from one that could not be reached.
    if (outcome.status == errSec::itemNotFound) return PersistedVaultKeyRead::absent();
    if (outcome.status != errSec::success) return PersistedVaultKeyRead::unreadable(Fault::keychain(outcome.status));
    // Points into outcome, so the wipe at the end clears the returned buffer itself and not a copy
    // of it.
    Bytes* raw = outcome.result ? std::get_if<Bytes>(&*outcome.result) : nullptr;
    if (raw == nullptr) return PersistedVaultKeyRead::unreadable(Fault::of(Fault::Kind::malformed));

    // The default covers an empty value, an unknown form byte and a payload that fails to decode.
    // A value starting with 3, for instance, enters neither branch below and is returned as
    // malformed.
    PersistedVaultKeyRead result = PersistedVaultKeyRead::unreadable(Fault::of(Fault::Kind::malformed));
    std::optional<SecureBytes> payload;
    if (!raw->empty() && raw->front() == keychainOnlyForm) {
        if (enclave_->isAvailable()) {
            // A machine with a hardware key accepts only sealed copies.
            result = PersistedVaultKeyRead::unreadable(Fault::of(Fault::Kind::keychainOnlyOnEnclaveMac));
        } else {
            payload = SecureBytes(std::span<const std::uint8_t>(*raw).subspan(1));
        }
    } else if (!raw->empty() && raw->front() == sealedForm) {
        // The form byte is stripped before opening, as it was added after sealing.
        payload = enclave_->open(std::span<const std::uint8_t>(*raw).subspan(1));
        if (!payload) result = PersistedVaultKeyRead::unreadable(Fault::of(Fault::Kind::unwrapFailed));
    }
    if (payload) {
        auto decoded = PersistedVaultKeyPayload::decode(*payload, userID, PersistedVaultKeyPayload::Domain::thisMac);
        switch (decoded.kind) {
        case PersistedVaultKeyPayload::Decoded::Kind::key:
            result = PersistedVaultKeyRead::found(std::move(*decoded.key));
            break;
        case PersistedVaultKeyPayload::Decoded::Kind::accountMismatch:
            result = PersistedVaultKeyRead::unreadable(Fault::of(Fault::Kind::accountMismatch));
            break;
        case PersistedVaultKeyPayload::Decoded::Kind::malformed:
            break;
        }
        payload->clear();
    }
    wipePersisted(*raw);
    return result;
}

// Only an unreadable copy is logged; an absent one is a normal result and passes silently.
PersistedVaultKeyRead SystemPersistedVaultKeyStore::load(const std::string& userID) {
    PersistedVaultKeyRead result = read(userID);
    if (result.kind == PersistedVaultKeyRead::Kind::unreadable) {
        persistedVaultKeyLogger().error("Account Vault Key copy unreadable: {}", {pub(result.fault.name())});
    }
    return result;
}

// The read-back decides the result, not the delete's status. Deleting an item that was never there
// therefore returns true, while a delete that reports success but leaves the item visible is tried
// once more. A read-back that fails for another reason does not count as gone.
bool SystemPersistedVaultKeyStore::remove(const std::string& userID) {
    for (long attempt = 1; attempt <= 2; ++attempt) {
        const OSStatus deleted = items_->remove(baseQuery(userID));
        KeychainDictionary presence = baseQuery(userID);
        presence[keychainAttr::returnAttributes] = true;
        presence[keychainAttr::matchLimit] = std::string(keychainAttr::matchLimitOne);
        presence[keychainAttr::useAuthenticationContext] = persistedSilentContext();
        const OSStatus readBack = items_->copyMatching(presence).status;
        if (readBack == errSec::itemNotFound) return true;
        persistedVaultKeyLogger().error(
            "Account Vault Key copy not confirmed removed (attempt {}): delete {}, read-back {}",
            {pub(attempt), pub(deleted), pub(readBack)});
    }
    return false;
}

// Leaves out the account attribute, so the query matches the items of every user under this
// service. An empty list means nothing is stored, while no value means the answer is unknown;
// sweep relies on that difference.
std::optional<std::vector<std::string>> SystemPersistedVaultKeyStore::storedUserIDs() {
    KeychainDictionary query{
        {keychainAttr::itemClass, std::string(keychainAttr::classGenericPassword)},
        {keychainAttr::service, service_},
        {keychainAttr::synchronizable, false},
        {keychainAttr::useDataProtectionKeychain, true},
        {keychainAttr::returnAttributes, true},
        {keychainAttr::matchLimit, std::string(keychainAttr::matchLimitAll)},
        {keychainAttr::useAuthenticationContext, persistedSilentContext()},
    };
    KeychainCopyOutcome outcome = items_->copyMatching(query);
    if (outcome.status == errSec::itemNotFound) return std::vector<std::string>{};
    if (outcome.status != errSec::success) {
        persistedVaultKeyLogger().error("Account Vault Key listing failed {}", {pub(outcome.status)});
        return std::nullopt;
    }
    const auto* listed = outcome.result ? std::get_if<std::vector<KeychainDictionary>>(&*outcome.result) : nullptr;
    if (listed == nullptr) {
        persistedVaultKeyLogger().error("Account Vault Key listing was unreadable");
        return std::nullopt;
    }
    std::vector<std::string> userIDs;
    for (const auto& attributes : *listed) {
        const auto found = attributes.find(keychainAttr::account);
        // An entry without a text account is skipped, as there would be no user id to load or
        // remove it by.
        if (found == attributes.end()) continue;
        if (const auto* account = std::get_if<std::string>(&found->second)) userIDs.push_back(*account);
    }
    return userIDs;
}

// Without an id to keep, every listed copy is a target. With "a", "b" and "c" stored and "b" kept,
// two removals are attempted and 2 is returned. An id to keep that is not in the list spares
// nothing.
std::optional<std::size_t> SystemPersistedVaultKeyStore::sweep(const std::optional<std::string>& keeping) {
    const auto listed = storedUserIDs();
    if (!listed) {
        persistedVaultKeyLogger().error("Account Vault Key sweep: the listing failed; nothing removed");
        return std::nullopt;
    }
    std::vector<std::string> targets;
    for (const auto& userID : *listed) {
        if (!keeping || userID != *keeping) targets.push_back(userID);
    }
    // A removal that cannot be confirmed is logged by remove and does not stop the others.
    for (const auto& userID : targets) (void)remove(userID);
    if (!targets.empty()) {
        persistedVaultKeyLogger().notice("Account Vault Key sweep removed {} copies", {pub(targets.size())});
    }
    return targets.size();
}

bool SystemPersistedVaultKeyStore::destroyWrappingKey() {
    const OSStatus status = enclave_->destroyWrappingKey();
    // A key that was already missing counts as destroyed, so the call can be repeated.
    return status == errSec::success || status == errSec::itemNotFound;
}

} // namespace velmora
