#pragma once

#include "core/account/keychain/AuthenticationContext.hpp"
#include "core/account/keychain/KeychainItemOperations.hpp"
#include "platform/foundation/Bytes.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// A summary of the user's real key items: the hardware keys that wrap the
// local master key and the account vault key, the account's stored vault-key
// copies and its synchronised copies. Two fingerprints that compare equal show
// that nothing between them added, removed, re-created or rewrote one of those
// items. Taking one reads attributes only, never contents, never writes, and
// never lets the keyring prompt: a locked keyring shows up as a status.
struct ProductionFingerprint {
    // One item's attributes, as a lookup gives them.
    using Row = KeychainDictionary;

    // Attribute names of key items that our item dictionaries do not carry
    // otherwise; a row without one writes "-" in its place.
    struct KeyAttribute {
        static constexpr const char* tokenID = "tokenID";
        static constexpr const char* applicationLabel = "applicationLabel";
        static constexpr const char* keySizeInBits = "keySizeInBits";
        static constexpr const char* creationDate = "creationDate";
        static constexpr const char* modificationDate = "modificationDate";
    };

    bool masterWrapPresent = false;
    OSStatus masterWrapStatus = errSec::itemNotFound;
    bool accountWrapPresent = false;
    std::size_t accountCopies = 0;
    std::size_t iCloudItems = 0;
    // SHA-256 of the lookup statuses and the sorted row lines; 32 bytes.
    Bytes digest{};

    // The UTF-8 bytes of "com.velmora.se.masterwrap", the tag of the master key's wrapping key.
    static const Bytes& masterWrapTag();

    // Takes a fingerprint through `items`: two key lookups and two listings,
    // each with a context that allows no interaction. Never fails: a failed
    // lookup keeps its status and counts no rows.
    static ProductionFingerprint read(KeychainItemOperations& items);

    // The fingerprint of four lookup outcomes, in the order master wrapping
    // key, account wrapping key, account copies, synchronised copies.
    static ProductionFingerprint fromLookups(const KeychainCopyOutcome& master, const KeychainCopyOutcome& account,
                                             const KeychainCopyOutcome& copies, const KeychainCopyOutcome& iCloud);

    // The rows of a lookup result: none for no result or bytes, one for a
    // single attribute dictionary, a list of them unchanged.
    static std::vector<Row> rows(const std::optional<KeychainCopyResult>& result);

    // One row's line: the prefix, then "name=value" for each named attribute,
    // joined by ";". Bytes are standard Base64, numbers decimal, text as it
    // is, an attribute the row lacks "-".
    static std::string rowLine(const std::string& prefix, const std::vector<const char*>& attributes, const Row& row);

    friend bool operator==(const ProductionFingerprint&, const ProductionFingerprint&) = default;

private:
    // A lookup of the hardware key under `tag`.
    static KeychainCopyOutcome keyAttributes(KeychainItemOperations& items, const Bytes& tag,
                                             const std::shared_ptr<AuthenticationContext>& context);
};

} // namespace velmora
