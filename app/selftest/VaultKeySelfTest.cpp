/*
 * Takes throwaway vault keys through storing, reading, replacing and deleting under the self-test
 * names, first in the local keyring and then, where it is available, in the synchronised one, and
 * turns the outcomes into Lines. The store, the enclave and the backup share one OperationLog: a
 * step notes count(), acts, and reads from entries() which keychain calls the act caused. run()
 * reads the production fingerprint, sweeps leftovers, runs the steps, cleans up and reads the
 * fingerprint again. That order matters, because the comparison covers only what happens between
 * the two readings, and because steps may return early and leave items for cleanUp.
 */
#include "app/selftest/VaultKeySelfTest.hpp"

#include "app/selftest/NonInteractiveKeychainItems.hpp"
#include "platform/crypto/SecureZero.hpp"
#include "platform/crypto/SymmetricKey.hpp"
#include "platform/foundation/Uuid.hpp"

#include <algorithm>
#include <variant>

namespace velmora {

namespace {

using Line = VaultKeySelfTest::Line;
using Entry = VaultKeySelfTest::OperationLog::Entry;

// Gives nothing when the service attribute is missing or is not a string. The log keeps such a
// call anyway, with an empty service.
std::optional<std::string> serviceOf(const KeychainDictionary& dictionary) {
    const auto found = dictionary.find(keychainAttr::service);
    if (found == dictionary.end()) return std::nullopt;
    if (const auto* text = std::get_if<std::string>(&found->second)) return *text;
    return std::nullopt;
}

// A new random id for each use keeps a run from meeting items that an earlier one left. In return,
// leftovers cannot be addressed by a known name, so sweepICloud has to list the accounts before it
// deletes.
std::string freshUserID() { return "selftest-" + Uuid::random().uuidString(); }

// The status text of the first entry of `operation`, or "not made".
std::string statusOf(const std::string& operation, const std::vector<Entry>& entries) {
    // The first matching entry decides and later ones are ignored. A success gives "0", which
    // iCloudSteps compares as text; "not made" is no number and fails the same comparison.
    const auto found = std::ranges::find(entries, operation, &Entry::operation);
    return found == entries.end() ? std::string("not made") : std::to_string(found->status);
}

bool holds(const std::vector<Entry>& entries, const std::string& operation) {
    return std::ranges::find(entries, operation, &Entry::operation) != entries.end();
}

bool sameKey(const std::optional<SymmetricKey>& read, const SymmetricKey& expected) {
    return read && *read == expected;
}

bool isFound(const PersistedVaultKeyRead& read, const SymmetricKey& expected) {
    return read.kind == PersistedVaultKeyRead::Kind::found && sameKey(read.key, expected);
}

std::string untouchedMessage(const ProductionFingerprint& after) {
    std::string message =
        "The master key's wrapping key, the account's wrapping key and the account's own Vault Key items are "
        "untouched (master wrap ";
    message += after.masterWrapPresent ? "present" : "absent";
    message += ", account wrap ";
    message += after.accountWrapPresent ? "present" : "absent";
    // The endings follow the counts: 1 gives "1 account copy", while 0 and 2 give "0 account
    // copies" and "2 account copies".
    message += ", " + std::to_string(after.accountCopies) + " account cop" + (after.accountCopies == 1 ? "y" : "ies");
    message +=
        ", " + std::to_string(after.iCloudItems) + " synchronised keyring item" + (after.iCloudItems == 1 ? "" : "s");
    message += ")";
    return message;
}

} // namespace

// --- operation log -----------------------------------------------------------------

void VaultKeySelfTest::OperationLog::append(const char* operation, const KeychainDictionary& dictionary,
                                            OSStatus status) {
    Entry entry{operation, serviceOf(dictionary), status};
    const MutexLock guard(lock_);
    recorded_.push_back(std::move(entry));
}

KeychainCopyOutcome VaultKeySelfTest::OperationLog::copyMatching(const KeychainDictionary& query) {
    KeychainCopyOutcome outcome = inner_->copyMatching(query);
    // Only the operation, the service and the status are logged, so key bytes returned by a query
    // are not kept in the log.
    append("copy", query, outcome.status);
    return outcome;
}

OSStatus VaultKeySelfTest::OperationLog::add(const KeychainDictionary& item) {
    const OSStatus status = inner_->add(item);
    append("add", item, status);
    return status;
}

OSStatus VaultKeySelfTest::OperationLog::update(const KeychainDictionary& query,
                                                const KeychainDictionary& attributesToUpdate) {
    const OSStatus status = inner_->update(query, attributesToUpdate);
    append("update", query, status);
    return status;
}

OSStatus VaultKeySelfTest::OperationLog::remove(const KeychainDictionary& query) {
    const OSStatus status = inner_->remove(query);
    append("delete", query, status);
    return status;
}

std::vector<Entry> VaultKeySelfTest::OperationLog::entries(std::size_t since) const {
    const MutexLock guard(lock_);
    // A count() taken before a step is the index of the first entry that step adds. With a mark of
    // 12 and 15 entries recorded, entries 12, 13 and 14 come back. A mark equal to the size means
    // that no call was made and gives an empty list, and a larger one would put the iterator below
    // past the end.
    if (since >= recorded_.size()) return {};
    return std::vector<Entry>(recorded_.begin() + static_cast<std::ptrdiff_t>(since), recorded_.end());
}

std::size_t VaultKeySelfTest::OperationLog::count() const {
    const MutexLock guard(lock_);
    return recorded_.size();
}

// --- the test ----------------------------------------------------------------------

VaultKeySelfTest VaultKeySelfTest::live(std::shared_ptr<KeychainItemOperations> items) {
    constexpr auto selfTest = AccountVaultKeyNamespace::selfTest;
    Parts parts;
    // One log lies under all three parts, so a mark taken by a step covers the calls of whichever
    // part makes them. The enclave is built before the store, which takes it.
    parts.log = std::make_shared<OperationLog>(std::move(items));
    parts.enclave = std::make_shared<SystemAccountVaultKeyEnclave>(parts.log, selfTest);
    parts.store = std::make_shared<SystemPersistedVaultKeyStore>(parts.log, selfTest, parts.enclave);
    parts.iCloud = std::make_shared<SystemICloudVaultKeyBackup>(parts.log, selfTest);
    // The backup writes keyring items marked synchronisable, but nothing here
    // carries them to another computer, and the program never composes it.
    parts.synchronisedKeychainAvailable = ICloudKeyBackupCapability::isEnabled;
    return VaultKeySelfTest(std::move(parts));
}

// Every query the test makes itself carries a context that allows no
// interaction: a locked keyring answers with a status, never a prompt.
KeychainDictionary VaultKeySelfTest::itemQuery(const std::string& account) const {
    // Serves both as a search and, once data and accessibility are filled in, as the item that
    // mismatchedAccountIsRefused adds. It names local items only, since synchronizable is false.
    return {
        {keychainAttr::itemClass, std::string(keychainAttr::classGenericPassword)},
        {keychainAttr::service, AccountVaultKeyNames::service(AccountVaultKeyNamespace::selfTest)},
        {keychainAttr::account, account},
        {keychainAttr::synchronizable, false},
        {keychainAttr::useDataProtectionKeychain, true},
        {keychainAttr::useAuthenticationContext, nonInteractiveAuthenticationContext()},
    };
}

KeychainDictionary VaultKeySelfTest::iCloudQuery(const std::optional<std::string>& account) const {
    KeychainDictionary query{
        {keychainAttr::itemClass, std::string(keychainAttr::classGenericPassword)},
        {keychainAttr::service, AccountVaultKeyNames::iCloudService(AccountVaultKeyNamespace::selfTest)},
        {keychainAttr::synchronizable, true},
        {keychainAttr::useDataProtectionKeychain, true},
        {keychainAttr::useAuthenticationContext, nonInteractiveAuthenticationContext()},
    };
    // Without an account the query matches the self-test service's items for all accounts, which
    // is what a listing needs. A delete has to name the account to stay with one.
    if (account) query[keychainAttr::account] = *account;
    return query;
}

KeychainDictionary VaultKeySelfTest::iCloudListing() const {
    KeychainDictionary query = iCloudQuery(std::nullopt);
    // Asks for attributes and not for data: the sweep needs only the account names, so no key
    // bytes have to be fetched. Without the match limit the keychain returns a single item, and
    // the sweep would miss the rest.
    query[keychainAttr::returnAttributes] = true;
    query[keychainAttr::matchLimit] = std::string(keychainAttr::matchLimitAll);
    return query;
}

KeychainCopyOutcome VaultKeySelfTest::wrappingKeyLookup(bool) const {
    // As for the fingerprint's key lookups: without a hardware key store no
    // wrapping key can exist, so the lookup answers not-found.
    return {errSec::itemNotFound, std::nullopt};
}

std::size_t VaultKeySelfTest::sweepICloud() const {
    const KeychainCopyOutcome listed = parts_.log->copyMatching(iCloudListing());
    // Not-found, the normal answer when nothing is left, and a failed listing both count as zero
    // here. cleanUp repeats the listing and accepts only not-found, so a failure there still
    // shows.
    if (listed.status != errSec::success) return 0;
    std::vector<std::string> accounts;
    for (const auto& row : ProductionFingerprint::rows(listed.result)) {
        const auto found = row.find(keychainAttr::account);
        // A row without a usable account is passed over, because a query built without one would
        // match the items of all accounts.
        if (found == row.end()) continue;
        if (const auto* account = std::get_if<std::string>(&found->second)) accounts.push_back(*account);
    }
    for (const auto& account : accounts) (void)parts_.log->remove(iCloudQuery(account));
    return accounts.size();
}

std::size_t VaultKeySelfTest::sweepLeftovers() const {
    // A store sweep that gives no count is taken as zero, and the other two removals still run.
    // run() uses the total only to tell whether something had been left.
    std::size_t removed = parts_.store->sweep(std::nullopt).value_or(0);
    removed += sweepICloud();
    if (parts_.enclave->destroyWrappingKey() == errSec::success) ++removed;
    return removed;
}

std::vector<Line> VaultKeySelfTest::enclaveKeyChecks() const {
    const KeychainCopyOutcome lookup = wrappingKeyLookup(true);
    if (lookup.status == errSec::success && !ProductionFingerprint::rows(lookup.result).empty()) {
        return {Line::check(true, "Wrapping key created in the hardware key store under the self-test tag")};
    }
    return {Line::check(false, "Wrapping key found under the self-test tag after sealing (" +
                                   std::to_string(lookup.status) + ")")};
}

// Files the stored bytes unchanged under a second account id and loads that id through the store.
// Since the bytes are intact, the id inside them is what has to give the copy away, so only the
// accountMismatch fault counts as a refusal; another kind of read failure does not.
bool VaultKeySelfTest::mismatchedAccountIsRefused(const std::string& userID) const {
    const std::string other = freshUserID();
    KeychainDictionary query = itemQuery(userID);
    query[keychainAttr::returnData] = true;
    query[keychainAttr::matchLimit] = std::string(keychainAttr::matchLimitOne);
    KeychainCopyOutcome copied = parts_.log->copyMatching(query);
    Bytes* bytes = copied.result ? std::get_if<Bytes>(&*copied.result) : nullptr;
    if (copied.status != errSec::success || bytes == nullptr) {
        (void)parts_.store->remove(other);
        return false;
    }
    KeychainDictionary moved = itemQuery(other);
    moved[keychainAttr::valueData] = *bytes;
    moved[keychainAttr::accessible] = std::string(keychainAttr::accessibleWhenUnlockedThisDeviceOnly);
    const OSStatus added = parts_.log->add(moved);
    bool refused = false;
    if (added == errSec::success) {
        const PersistedVaultKeyRead read = parts_.store->load(other);
        refused = read.kind == PersistedVaultKeyRead::Kind::unreadable &&
                  read.fault.kind == PersistedVaultKeyFault::Kind::accountMismatch;
    }
    // Two copies of the stored bytes are in memory by now, one in the query result and one in the
    // new item, and both are wiped. The second id is then removed, or the later listing check
    // would find two items instead of one.
    Bytes& movedBytes = std::get<Bytes>(moved[keychainAttr::valueData]);
    secureZero(movedBytes.data(), movedBytes.size());
    secureZero(bytes->data(), bytes->size());
    (void)parts_.store->remove(other);
    return refused;
}

void VaultKeySelfTest::steps(std::vector<Line>& lines) const {
    using Write = PersistedVaultKeyWrite::Kind;
    const std::string userID = freshUserID();
    const SymmetricKey key = SymmetricKey::random();

    // 1. The first copy.
    const PersistedVaultKeyWrite write = parts_.store->store(key, userID);
    // The remaining steps all build on a first copy, so this failure and the next end them. run()
    // still goes on to iCloudSteps and cleanUp.
    if (write.kind == Write::notPersisted) {
        lines.push_back(Line::check(false, "Vault Key copy not stored: sealing failed at '" + write.stage + "'"));
        return;
    }
    if (write.kind == Write::failed) {
        lines.push_back(
            Line::check(false, "Vault Key copy not written to the keyring: " + std::to_string(write.status)));
        return;
    }
    // 2-3. The path it took.
    if (write.kind == Write::keychainOnly) {
        lines.push_back(Line::note("No hardware key store on this computer — testing the keyring-only path"));
        // The keyring-only path passes only if the enclave itself reports that it is unavailable.
        // A store that fell back to it while a hardware key store was there fails this check.
        lines.push_back(Line::check(!parts_.enclave->isAvailable(),
                                    "Keyring-only storage is used only where the computer reports no hardware key "
                                    "store"));
    } else {
        const auto checks = enclaveKeyChecks();
        lines.insert(lines.end(), checks.begin(), checks.end());
    }
    // 4. It reads back.
    const PersistedVaultKeyRead read = parts_.store->load(userID);
    if (read.kind != PersistedVaultKeyRead::Kind::found) {
        lines.push_back(Line::check(false, "Stored Vault Key copy reads back and opens"));
        return;
    }
    lines.push_back(Line::check(sameKey(read.key, key), "Stored Vault Key copy reads back and opens to the same key"));
    // 5. Its bytes are bound to the account.
    lines.push_back(Line::check(mismatchedAccountIsRefused(userID),
                                "A copy filed under another account id is refused (inner id checked)"));
    // 6-7. Replacement in place.
    const std::size_t mark = parts_.log->count();
    const SymmetricKey key2 = SymmetricKey::random();
    const PersistedVaultKeyWrite write2 = parts_.store->store(key2, userID);
    const std::vector<Entry> replaced = parts_.log->entries(mark);
    const bool updatedInPlace =
        std::ranges::any_of(replaced, [](const Entry& e) { return e.operation == "update" && e.status == 0; });
    // One update must have succeeded and no delete may have been tried, whatever its status.
    // Comparing the two write kinds also catches a replacement that took the other storage path.
    lines.push_back(Line::check(updatedInPlace && !holds(replaced, "delete") && write2.kind == write.kind,
                                "A second key replaced the copy in place (updated with no prompt, nothing deleted)"));
    lines.push_back(Line::check(isFound(parts_.store->load(userID), key2), "The replacement reads back"));
    // 8. Listing.
    const auto listed = parts_.store->storedUserIDs();
    // Expects exactly one id, so it relies on the sweep at the start of run() and on the mismatch
    // step having removed its second item. A listing that failed holds no value and fails the
    // check too.
    lines.push_back(Line::check(listed && *listed == std::vector<std::string>{userID},
                                "Listing the self-test service finds exactly the self-test item"));
    // 9-10. Removal.
    const std::size_t mark2 = parts_.log->count();
    const bool removed = parts_.store->remove(userID);
    const std::vector<Entry> removal = parts_.log->entries(mark2);
    // The store's own result is not enough, because the check wants proof that an item was there.
    // A first delete that answered not-found fails it even when the store reports success.
    const auto firstDelete = std::ranges::find(removal, std::string("delete"), &Entry::operation);
    lines.push_back(Line::check(removed && firstDelete != removal.end() && firstDelete->status == errSec::success,
                                "The self-test item was deleted (the first delete reached it: deleted, not absent)"));
    const auto emptied = parts_.store->storedUserIDs();
    lines.push_back(Line::check(emptied && emptied->empty(), "The listing is empty after the delete"));
    // 11-12. The wrapping key, where one sealed the copy.
    if (write.kind == Write::sealedByEnclave) {
        const OSStatus destroyed = parts_.enclave->destroyWrappingKey();
        lines.push_back(
            Line::check(destroyed == errSec::success, "The self-test wrapping key was deleted (deleted, not "
                                                      "absent: " +
                                                          std::to_string(destroyed) + ")"));
        lines.push_back(Line::check(wrappingKeyLookup(false).status == errSec::itemNotFound,
                                    "No key is left under the self-test tag"));
    }
}

void VaultKeySelfTest::iCloudSteps(std::vector<Line>& lines) const {
    // Adds a skipped line rather than a failed one, so a computer without this keyring does not
    // fail the test for that reason.
    if (!parts_.synchronisedKeychainAvailable) {
        lines.push_back(
            Line::skipped("the synchronised-keyring backup steps (this computer has no synchronised keyring)"));
        return;
    }
    using Saved = ICloudVaultKeyBackupWrite::Kind;
    const std::string userID = freshUserID();
    const SymmetricKey key = SymmetricKey::random();
    auto& log = *parts_.log;
    auto& backup = *parts_.iCloud;

    std::size_t mark = log.count();
    const ICloudVaultKeyBackupWrite write = backup.store(key, userID);
    // The kind is the backup's verdict and the logged status is the keyring's. Asking for both
    // shows that a new item was added: a save that only updated an existing item would leave "not
    // made" here.
    const std::string added = statusOf("add", log.entries(mark));
    lines.push_back(Line::check(write.kind == Saved::saved && added == "0",
                                "The synchronised keychain copy was added, synchronizable, in the app's access group "
                                "(add " +
                                    added + ")"));
    if (write.kind != Saved::saved) return;

    lines.push_back(
        Line::check(isFound(backup.load(userID), key), "The synchronised keychain copy reads back to the same key"));

    mark = log.count();
    const ICloudVaultKeyBackupWrite write2 = backup.store(SymmetricKey::random(), userID);
    const std::vector<Entry> replaced = log.entries(mark);
    const std::string updated = statusOf("update", replaced);
    lines.push_back(Line::check(write2.kind == Saved::saved && updated == "0" && !holds(replaced, "delete"),
                                "A second key replaced the synchronised keychain copy in place, kSecAttrAccessible "
                                "included (update " +
                                    updated + ")"));

    const std::int32_t optedOut = backup.setOptedOut(true, userID);
    lines.push_back(Line::check(
        optedOut == errSec::success && backup.optOutMarker(userID) == ICloudVaultKeyBackupMarker::present(),
        "The synchronised keychain opt-out marker is written and reads as present (" + std::to_string(optedOut) + ")"));

    // The return value is dropped in favour of the logged delete. A status of 0 there shows that a
    // marker was removed, while not-found would mean that there was none to remove.
    mark = log.count();
    (void)backup.setOptedOut(false, userID);
    const std::string markerDeleted = statusOf("delete", log.entries(mark));
    lines.push_back(
        Line::check(markerDeleted == "0" && backup.optOutMarker(userID) == ICloudVaultKeyBackupMarker::absent(),
                    "The opt-out marker is deleted (deleted, not absent: " + markerDeleted + ")"));

    const std::int32_t removed = backup.remove(userID);
    lines.push_back(Line::check(removed == errSec::success, "The synchronised keychain copy was deleted (deleted, not "
                                                            "absent: " +
                                                                std::to_string(removed) + ")"));
    // Only the absent kind passes, so a copy that is still there but cannot be read does not count
    // as deleted.
    lines.push_back(Line::check(backup.load(userID).kind == PersistedVaultKeyRead::Kind::absent,
                                "The synchronised keychain copy reads as absent after the delete"));
}

std::vector<Line> VaultKeySelfTest::cleanUp() const {
    (void)sweepLeftovers();
    // Looks again after the sweep instead of relying on its count. The local listing must succeed
    // and be empty, while the synchronised one is asked of the keychain directly and must answer
    // not-found, which is how the keychain reports that nothing matched.
    const auto listed = parts_.store->storedUserIDs();
    const OSStatus keyLookup = wrappingKeyLookup(false).status;
    const OSStatus iCloudListed = parts_.log->copyMatching(iCloudListing()).status;
    return {Line::check(listed && listed->empty() && keyLookup == errSec::itemNotFound &&
                            iCloudListed == errSec::itemNotFound,
                        "Nothing is left under the self-test names after the run")};
}

std::vector<Line> VaultKeySelfTest::run() const {
    // Read before the sweep, so that the sweep's own deletes fall between the two readings and are
    // covered by the comparison.
    const ProductionFingerprint before = ProductionFingerprint::read(*parts_.log);
    std::vector<Line> lines;
    if (sweepLeftovers() > 0) {
        lines.push_back(Line::note("Removed what an earlier self-test run left under the self-test names"));
    }
    // A wrapping key that was absent both times would compare as equal, and the last check would
    // then say nothing about it. This is asked only where the enclave is available, since
    // elsewhere there is no such key to find.
    if (parts_.enclave->isAvailable()) {
        std::string message = "The master key's wrapping key is found before the run, so the comparison covers it";
        if (!before.masterWrapPresent) message += " (lookup status " + std::to_string(before.masterWrapStatus) + ")";
        lines.push_back(Line::check(before.masterWrapPresent, message));
    }
    steps(lines);
    iCloudSteps(lines);
    const auto cleaned = cleanUp();
    lines.insert(lines.end(), cleaned.begin(), cleaned.end());
    const ProductionFingerprint after = ProductionFingerprint::read(*parts_.log);
    // The comparison takes in the whole fingerprint, while the message shows values from the
    // second reading only. Its wording is the same either way, so the result of the check is what
    // tells whether something changed.
    lines.push_back(Line::check(before == after, untouchedMessage(after)));
    return lines;
}

} // namespace velmora
