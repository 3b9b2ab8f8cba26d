/*
 * Condenses the attributes of key and keychain items into one value that can be compared before
 * and after a run. read() creates a single authentication context, passes it to four lookups and
 * gives their outcomes to fromLookups(), which touches no keychain itself. There each row becomes
 * a line of text, the lines are sorted, and they are hashed together with the four statuses. The
 * listings ask for attributes, not for the stored data. The two key lookups are answered here
 * without calling the item operations.
 */
#include "app/selftest/ProductionFingerprint.hpp"

#include "app/selftest/NonInteractiveKeychainItems.hpp"
#include "core/account/keys/AccountVaultKeyEnclave.hpp"
#include "platform/crypto/Sha256.hpp"
#include "platform/foundation/Base64.hpp"

#include <algorithm>
#include <span>
#include <string_view>
#include <variant>

namespace velmora {

namespace {

// The span borrows the characters and copies nothing, so the text has to outlive it. In
// fromLookups() the header and the lines are named variables that live past each update() call.
std::span<const std::uint8_t> utf8(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// std::visit picks the overload for the alternative held, and an alternative that no overload
// accepts does not compile. The text does not carry the type: the flag true and the string "true"
// read the same.
std::string valueText(const KeychainValue& value) {
    struct Describe {
        std::string operator()(bool flag) const { return flag ? "true" : "false"; }
        std::string operator()(std::int64_t number) const { return std::to_string(number); }
        std::string operator()(const std::string& text) const { return text; }
        std::string operator()(const Bytes& bytes) const {
            return Base64::encode(std::span<const std::uint8_t>(bytes));
        }
        // A fixed word stands for the context, because an address would differ from run to run and
        // make equal items hash differently.
        std::string operator()(const std::shared_ptr<AuthenticationContext>&) const { return "context"; }
    };
    return std::visit(Describe{}, value);
}

// Asks for the attributes of every generic password of one service. The synchronizable flag
// separates the two listings that read() makes, so stored copies and synchronised copies are
// counted apart.
KeychainDictionary listingQuery(const std::string& service, bool synchronizable,
                                const std::shared_ptr<AuthenticationContext>& context) {
    return {
        {keychainAttr::itemClass, std::string(keychainAttr::classGenericPassword)},
        {keychainAttr::service, service},
        {keychainAttr::synchronizable, synchronizable},
        {keychainAttr::useDataProtectionKeychain, true},
        {keychainAttr::returnAttributes, true},
        {keychainAttr::matchLimit, std::string(keychainAttr::matchLimitAll)},
        {keychainAttr::useAuthenticationContext, context},
    };
}

// The rows of a lookup that succeeded; a failed one has none.
std::vector<ProductionFingerprint::Row> rowsOf(const KeychainCopyOutcome& outcome) {
    if (outcome.status != errSec::success) return {};
    return ProductionFingerprint::rows(outcome.result);
}

} // namespace

const Bytes& ProductionFingerprint::masterWrapTag() {
    // Built on the first call, which the language makes thread-safe for a local static. The
    // reference that is returned stays valid until the program ends.
    static const Bytes tag = [] {
        constexpr std::string_view text = "com.velmora.se.masterwrap";
        return Bytes(text.begin(), text.end());
    }();
    return tag;
}

KeychainCopyOutcome ProductionFingerprint::keyAttributes(KeychainItemOperations&, const Bytes&,
                                                         const std::shared_ptr<AuthenticationContext>&) {
    // Wrapping keys live only in a hardware key store, and this platform has
    // none (SystemAccountVaultKeyEnclave never creates one, and the keyring's
    // items are passwords, not keys): the lookup answers not-found, as the
    // system would for an absent key.
    return {errSec::itemNotFound, std::nullopt};
}

std::vector<ProductionFingerprint::Row> ProductionFingerprint::rows(const std::optional<KeychainCopyResult>& result) {
    if (!result) return {};
    if (const auto* list = std::get_if<std::vector<KeychainDictionary>>(&*result)) return *list;
    if (const auto* single = std::get_if<KeychainDictionary>(&*result)) return {*single};
    return {};
}

std::string ProductionFingerprint::rowLine(const std::string& prefix, const std::vector<const char*>& attributes,
                                           const Row& row) {
    // The prefix brings its own semicolon, so none is added before the first attribute. With
    // prefix "copy;", attributes account and creationDate, and a row that holds just account "a",
    // the line is "copy;account=a;creationDate=-".
    std::string line = prefix;
    bool first = true;
    for (const char* name : attributes) {
        if (!first) line += ';';
        first = false;
        line += name;
        line += '=';
        const auto found = row.find(name);
        line += found == row.end() ? std::string("-") : valueText(found->second);
    }
    return line;
}

// Works on the outcomes alone, so it can be given made-up ones. A failed lookup adds no lines but
// still changes the digest through its status, which keeps a listing that failed apart from one
// that succeeded and found nothing.
ProductionFingerprint ProductionFingerprint::fromLookups(const KeychainCopyOutcome& master,
                                                         const KeychainCopyOutcome& account,
                                                         const KeychainCopyOutcome& copies,
                                                         const KeychainCopyOutcome& iCloud) {
    const std::vector<Row> masterRows = rowsOf(master);
    const std::vector<Row> accountRows = rowsOf(account);
    const std::vector<Row> copyRows = rowsOf(copies);
    const std::vector<Row> iCloudRows = rowsOf(iCloud);

    const std::vector<const char*> keyAttributes{KeyAttribute::tokenID, KeyAttribute::applicationLabel,
                                                 KeyAttribute::keySizeInBits, KeyAttribute::creationDate};
    const std::vector<const char*> copyAttributes{keychainAttr::account, KeyAttribute::creationDate,
                                                  KeyAttribute::modificationDate};
    const std::vector<const char*> iCloudAttributes{keychainAttr::account, keychainAttr::accessGroup,
                                                    KeyAttribute::creationDate, KeyAttribute::modificationDate};
    std::vector<std::string> lines;
    // The prefix keeps the four kinds apart: the same attributes under the master and the account
    // lookup give two different lines, so an item that moves from one to the other changes the
    // digest.
    for (const Row& row : masterRows) lines.push_back(rowLine("masterwrap;", keyAttributes, row));
    for (const Row& row : accountRows) lines.push_back(rowLine("accountwrap;", keyAttributes, row));
    for (const Row& row : copyRows) lines.push_back(rowLine("copy;", copyAttributes, row));
    for (const Row& row : iCloudRows) lines.push_back(rowLine("icloud;", iCloudAttributes, row));
    // Sorting takes out the order in which a lookup returned its rows. Without it the same items
    // listed in another order would give another digest.
    std::sort(lines.begin(), lines.end());

    Sha256 hash;
    // The bars keep neighbouring numbers from running together: statuses 1 and 23 give "1|23",
    // while 12 and 3 give "12|3".
    const std::string header = std::to_string(master.status) + "|" + std::to_string(account.status) + "|" +
                               std::to_string(copies.status) + "|" + std::to_string(iCloud.status);
    hash.update(utf8(header));
    for (const std::string& line : lines) hash.update(utf8(line));
    const Sha256::Digest digest = hash.finalize();

    ProductionFingerprint fingerprint;
    fingerprint.masterWrapPresent = master.status == errSec::success && !masterRows.empty();
    // The master lookup is the one whose status gets a field of its own. The other three statuses
    // reach the comparison through the digest.
    fingerprint.masterWrapStatus = master.status;
    fingerprint.accountWrapPresent = account.status == errSec::success && !accountRows.empty();
    fingerprint.accountCopies = copyRows.size();
    fingerprint.iCloudItems = iCloudRows.size();
    // The fixed-size digest is copied into Bytes, so the defaulted comparison compares it byte by
    // byte.
    fingerprint.digest.assign(digest.begin(), digest.end());
    return fingerprint;
}

ProductionFingerprint ProductionFingerprint::read(KeychainItemOperations& items) {
    const auto context = nonInteractiveAuthenticationContext();
    const KeychainCopyOutcome master = keyAttributes(items, masterWrapTag(), context);
    const KeychainCopyOutcome account =
        keyAttributes(items, AccountVaultKeyNames::wrappingKeyTag(AccountVaultKeyNamespace::account), context);
    const KeychainCopyOutcome copies = items.copyMatching(
        listingQuery(AccountVaultKeyNames::service(AccountVaultKeyNamespace::account), false, context));
    const KeychainCopyOutcome iCloud = items.copyMatching(
        listingQuery(AccountVaultKeyNames::iCloudService(AccountVaultKeyNamespace::account), true, context));
    return fromLookups(master, account, copies, iCloud);
}

} // namespace velmora
