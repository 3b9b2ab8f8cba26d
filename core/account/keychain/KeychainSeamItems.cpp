/*
 * Translates dictionary-style keychain calls into typed calls on a KeychainSeam and maps the
 * seam's status back to an OSStatus. Adding, updating, removing and looking up one item go through
 * seamQuery first; a dictionary it rejects ends in errSec::param without reaching the seam. A
 * lookup for all items that names no account goes to listItems instead, which needs only the class
 * and the service. The seam pointer is dereferenced as given, so it must not be null.
 */
#include "core/account/keychain/KeychainSeamItems.hpp"

namespace velmora {

namespace {

// A missing name and a value of another type both give nullptr, because std::get_if returns null
// when the variant holds a different alternative. The pointer aims into the dictionary, so it is
// usable only while that entry exists.
template <typename T>
const T* attribute(const KeychainDictionary& dictionary, const char* name) {
    const auto found = dictionary.find(name);
    return found == dictionary.end() ? nullptr : std::get_if<T>(&found->second);
}

// Absent, non-bool and false all read as false; a string "true" does not count as set.
bool flag(const KeychainDictionary& dictionary, const char* name) {
    const bool* value = attribute<bool>(dictionary, name);
    return value != nullptr && *value;
}

// The seam query a dictionary names; absent when it names no generic-password item.
std::optional<KeychainQuery> seamQuery(const KeychainDictionary& dictionary) {
    const auto* itemClass = attribute<std::string>(dictionary, keychainAttr::itemClass);
    const auto* service = attribute<std::string>(dictionary, keychainAttr::service);
    const auto* account = attribute<std::string>(dictionary, keychainAttr::account);
    // The null test on itemClass must precede the comparison that dereferences it. Empty service
    // or account strings pass; only an absent or wrongly typed one is refused.
    if (itemClass == nullptr || *itemClass != keychainAttr::classGenericPassword || service == nullptr ||
        account == nullptr) {
        return std::nullopt;
    }
    KeychainQuery query;
    query.service = *service;
    query.account = *account;
    query.home = flag(dictionary, keychainAttr::useDataProtectionKeychain) ? KeychainHome::dataProtection
                                                                           : KeychainHome::login;
    const auto* context =
        attribute<std::shared_ptr<AuthenticationContext>>(dictionary, keychainAttr::useAuthenticationContext);
    // Prompting is turned off only by a context that is present and forbids it. The order of the
    // tests keeps an absent or null context from being dereferenced.
    query.allowsInteraction = context == nullptr || *context == nullptr || (*context)->allowsInteraction();
    return query;
}

// Leaves the item's data out, so a lookup for attributes does not hand back the secret. The access
// group key appears only when the item has a group.
KeychainDictionary attributesOf(const KeychainItem& item) {
    KeychainDictionary attributes{
        {keychainAttr::itemClass, std::string(keychainAttr::classGenericPassword)},
        {keychainAttr::service, item.query.service},
        {keychainAttr::account, item.query.account},
        {keychainAttr::synchronizable, item.synchronizable},
    };
    if (item.accessGroup) {
        attributes[keychainAttr::accessGroup] = *item.accessGroup;
    }
    return attributes;
}

// A listing: every item of a service (matchLimitAll, returnAttributes, no account).
KeychainCopyOutcome listItems(KeychainSeam& seam, const KeychainDictionary& query) {
    const auto* itemClass = attribute<std::string>(query, keychainAttr::itemClass);
    const auto* service = attribute<std::string>(query, keychainAttr::service);
    // A listing without returnAttributes is refused, so asking for the data of all items at once
    // gives errSec::param.
    if (itemClass == nullptr || *itemClass != keychainAttr::classGenericPassword || service == nullptr ||
        !flag(query, keychainAttr::returnAttributes)) {
        return {errSec::param, std::nullopt};
    }
    const KeychainHome home = flag(query, keychainAttr::useDataProtectionKeychain) ? KeychainHome::dataProtection
                                                                                  : KeychainHome::login;
    KeychainListResult listed = seam.accounts(*service, home);
    KeychainCopyOutcome outcome{osStatus(listed.status), std::nullopt};
    if (listed.status != KeychainStatus::success) return outcome;
    // An empty but successful listing becomes itemNotFound, so a listing that reports success
    // holds at least one entry.
    if (listed.accounts.empty()) return {errSec::itemNotFound, std::nullopt};
    std::vector<KeychainDictionary> found;
    for (auto& account : listed.accounts) {
        found.push_back({
            {keychainAttr::itemClass, std::string(keychainAttr::classGenericPassword)},
            {keychainAttr::service, *service},
            {keychainAttr::account, std::move(account)},
        });
    }
    outcome.result = std::move(found);
    return outcome;
}

} // namespace

KeychainCopyOutcome KeychainSeamItems::copyMatching(const KeychainDictionary& query) {
    const auto* limit = attribute<std::string>(query, keychainAttr::matchLimit);
    // This tests for the account key whatever its type. An account of the wrong type therefore
    // goes on to seamQuery and is refused there, rather than widening the lookup to the whole
    // service.
    if (limit != nullptr && *limit == keychainAttr::matchLimitAll &&
        query.find(keychainAttr::account) == query.end()) {
        return listItems(*seam_, query);
    }
    const auto seam = seamQuery(query);
    if (!seam) {
        return {errSec::param, std::nullopt};
    }
    // Data wins over attributes: with both flags set, only the bytes come back. With neither set,
    // the attributes call still runs and the caller gets its status without a result.
    const bool wantsData = flag(query, keychainAttr::returnData);
    KeychainReadResult read = wantsData ? seam_->read(*seam) : seam_->attributes(*seam);
    KeychainCopyOutcome outcome{osStatus(read.status), std::nullopt};
    // A successful read without an item keeps its success status, so callers must check the result
    // as well as the status.
    if (read.status != KeychainStatus::success || !read.item) {
        return outcome;
    }
    if (wantsData) {
        outcome.result = std::move(read.item->data);
    } else if (flag(query, keychainAttr::returnAttributes)) {
        outcome.result = attributesOf(*read.item);
    }
    return outcome;
}

OSStatus KeychainSeamItems::add(const KeychainDictionary& item) {
    const auto seam = seamQuery(item);
    if (!seam) {
        return errSec::param;
    }
    // Only the group, the synchronizable flag and the data are carried over; other entries of the
    // dictionary are ignored. Without value data, stored.data keeps its default.
    KeychainItem stored;
    stored.query = *seam;
    if (const auto* group = attribute<std::string>(item, keychainAttr::accessGroup)) {
        stored.accessGroup = *group;
    }
    stored.synchronizable = flag(item, keychainAttr::synchronizable);
    if (const auto* data = attribute<Bytes>(item, keychainAttr::valueData)) {
        stored.data = *data;
    }
    return osStatus(seam_->add(stored));
}

OSStatus KeychainSeamItems::update(const KeychainDictionary& query, const KeychainDictionary& attributesToUpdate) {
    const auto seam = seamQuery(query);
    // Only the data can be changed: other attributes are ignored, and an update that carries no
    // Bytes value is refused.
    const auto* data = attribute<Bytes>(attributesToUpdate, keychainAttr::valueData);
    if (!seam || data == nullptr) {
        return errSec::param;
    }
    return osStatus(seam_->update(*seam, *data));
}

OSStatus KeychainSeamItems::remove(const KeychainDictionary& query) {
    const auto seam = seamQuery(query);
    if (!seam) {
        return errSec::param;
    }
    return osStatus(seam_->remove(*seam));
}

} // namespace velmora
