#pragma once

#include "platform/foundation/Bytes.hpp"
#include "platform/keychain/KeychainItem.hpp"
#include "platform/keychain/KeychainQuery.hpp"
#include "platform/keychain/KeychainReadResult.hpp"
#include "platform/keychain/KeychainStatus.hpp"

#include <string>
#include <vector>

namespace velmora {

// The answer of a listing: the accounts of the service's items, exactly when
// the status is success (an empty list then means none).
struct KeychainListResult {
    KeychainStatus status = KeychainStatus::itemNotFound;
    std::vector<std::string> accounts{};
};

// The keychain item calls, one generic-password item at a time. Every outcome
// is a status, a missing item included; no call throws for a keychain answer.
// Implementations are safe to call from any thread; callers that need a
// sequence of calls to be atomic serialise them themselves.
class KeychainSeam {
public:
    virtual ~KeychainSeam() = default;

    // Adds the item; duplicateItem when the query's item already exists (it is left unchanged).
    virtual KeychainStatus add(const KeychainItem& item) = 0;
    // Replaces the data of the item, keeping its other attributes; itemNotFound when absent.
    virtual KeychainStatus update(const KeychainQuery& query, const Bytes& newData) = 0;
    // The item with its data; itemNotFound when absent.
    virtual KeychainReadResult read(const KeychainQuery& query) = 0;
    // The item's attributes without its data (the result's data is empty);
    // itemNotFound when absent, interactionNotAllowed when it exists but is locked.
    virtual KeychainReadResult attributes(const KeychainQuery& query) = 0;
    // Deletes the item; itemNotFound when absent.
    virtual KeychainStatus remove(const KeychainQuery& query) = 0;
    // The accounts of every item under `service` in `home`, locked ones included
    // (no data is read, so nothing is unlocked). A seam that cannot list
    // refuses with param rather than answering "none".
    virtual KeychainListResult accounts(const std::string& service, KeychainHome home);

protected:
    // param when a text of the query cannot be stored (invalid UTF-8 or a NUL), else success.
    static KeychainStatus validate(const KeychainQuery& query);
    static KeychainStatus validate(const KeychainItem& item);
};

} // namespace velmora
