#pragma once

namespace velmora {

// Base service names of keychain items.
struct KeychainServiceNames {
    // Every item of the keychain front: data items append ".data" or
    // ".data-protection"; wrapped master keys and the sync key use it as it is.
    static constexpr const char* encryption = "com.velmora.encryption";
};

} // namespace velmora
