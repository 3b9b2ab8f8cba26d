/*
 * Wraps another set of keychain operations and forwards each call with a context that forbids
 * interaction, unless the caller's dictionary already carries one. The change is made on a copy,
 * so the caller's dictionary stays as it was, and the inner status or outcome is returned
 * unchanged.
 */
#include "app/selftest/NonInteractiveKeychainItems.hpp"

#include "platform/crypto/SecureZero.hpp"

namespace velmora {

std::shared_ptr<AuthenticationContext> nonInteractiveAuthenticationContext() {
    auto context = std::make_shared<AuthenticationContext>();
    context->setInteractionNotAllowed(true);
    return context;
}

namespace {

KeychainDictionary silenced(const KeychainDictionary& dictionary) {
    KeychainDictionary copy = dictionary;
    if (!copy.contains(keychainAttr::useAuthenticationContext)) {
        copy[keychainAttr::useAuthenticationContext] = nonInteractiveAuthenticationContext();
    }
    return copy;
}

} // namespace

KeychainCopyOutcome NonInteractiveKeychainItems::copyMatching(const KeychainDictionary& query) {
    return inner_->copyMatching(silenced(query));
}

OSStatus NonInteractiveKeychainItems::add(const KeychainDictionary& item) {
    KeychainDictionary silent = silenced(item);
    // The status is kept first so that the wipe below runs after the inner call has used the
    // secret, and on failure as well as on success.
    const OSStatus status = inner_->add(silent);
    // The copy may hold the item's secret: wiped before it goes.
    if (auto found = silent.find(keychainAttr::valueData); found != silent.end()) {
        if (auto* bytes = std::get_if<Bytes>(&found->second)) secureZero(bytes->data(), bytes->size());
    }
    return status;
}

OSStatus NonInteractiveKeychainItems::update(const KeychainDictionary& query,
                                             const KeychainDictionary& attributesToUpdate) {
    // The context belongs to the query that finds the item; the new attributes are passed on as
    // given.
    return inner_->update(silenced(query), attributesToUpdate);
}

OSStatus NonInteractiveKeychainItems::remove(const KeychainDictionary& query) {
    return inner_->remove(silenced(query));
}

} // namespace velmora
