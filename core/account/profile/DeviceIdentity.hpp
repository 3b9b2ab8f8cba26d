#pragma once

#include <string>

namespace velmora {

namespace account {
class KeychainSeam;
}

// This installation's stable device id, kept as one keychain item (the UTF-8 text of the id, no
// terminator). Nothing is cached: every call reads the item. The seam must outlive the identity.
class DeviceIdentity final {
public:
    // The item the program keeps the id in: this account under KeychainServiceNames::account.
    static constexpr const char* programAccount = "device-id";

    DeviceIdentity(account::KeychainSeam& keychain, std::string service, std::string account);

    // The stored id when the item holds non-empty UTF-8 text (returned as it is, whatever its
    // form); otherwise a new upper-case UUID, written over the item first. A failed read or write
    // throws the seam's KeychainSeamError and gives no id.
    std::string deviceID() const;

    const std::string& service() const { return service_; }
    const std::string& account() const { return account_; }

private:
    account::KeychainSeam& keychain_;
    std::string service_;
    std::string account_;
};

} // namespace velmora
