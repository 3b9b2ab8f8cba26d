#pragma once

#include <optional>
#include <string>
#include <utility>

namespace velmora {

// Where storeKeyDataSEWrapped put a master key.
struct KeyStoreOutcome {
    enum class Home {
        dataProtection, // a data item in the data-protection home
        loginKeychain,  // a data item in the login home: a downgrade
        enclaveWrapped, // the best home
        inMemory,       // test mode
    };

    Home home = Home::inMemory;
    // The stage ("wrap", "verify", "store") of a failed Secure Enclave wrap
    // before the fallback; absent when there is no enclave.
    std::optional<std::string> afterWrapFailure;
    // loginKeychain only: why the data-protection home was not used.
    std::string reason;

    static KeyStoreOutcome dataProtection(std::optional<std::string> afterWrapFailure) {
        return {Home::dataProtection, std::move(afterWrapFailure), {}};
    }
    static KeyStoreOutcome loginKeychain(std::optional<std::string> afterWrapFailure, std::string reason) {
        return {Home::loginKeychain, std::move(afterWrapFailure), std::move(reason)};
    }
    static KeyStoreOutcome enclaveWrapped() { return {Home::enclaveWrapped, std::nullopt, {}}; }
    static KeyStoreOutcome inMemory() { return {Home::inMemory, std::nullopt, {}}; }

    friend bool operator==(const KeyStoreOutcome&, const KeyStoreOutcome&) = default;
};

} // namespace velmora
