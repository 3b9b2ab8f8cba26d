/*
 * Reads the device id from its keychain item and, when the item is absent, empty or not UTF-8,
 * makes a random one and stores it for later calls.
 */
#include "core/account/profile/DeviceIdentity.hpp"

#include "core/account/keychain/KeychainSeam.hpp"
#include "platform/foundation/Uuid.hpp"

#include <unicode/ustring.h>

#include <optional>
#include <utility>

namespace velmora {

namespace {

// Runs ICU's conversion with no destination, only to have the bytes checked. Well-formed non-empty
// text then reports a buffer overflow, which counts as success here; malformed bytes give a
// different error.
bool isDeviceIdentityUTF8(const Bytes& bytes) {
    UErrorCode error = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, reinterpret_cast<const char*>(bytes.data()), static_cast<int32_t>(bytes.size()),
                  &error);
    return error == U_BUFFER_OVERFLOW_ERROR || error == U_STRING_NOT_TERMINATED_WARNING || U_SUCCESS(error);
}

} // namespace

DeviceIdentity::DeviceIdentity(account::KeychainSeam& keychain, std::string service, std::string account)
    : keychain_(keychain), service_(std::move(service)), account_(std::move(account)) {}

std::string DeviceIdentity::deviceID() const {
    const std::optional<Bytes> stored = keychain_.read(service_, account_);
    if (stored && !stored->empty() && isDeviceIdentityUTF8(*stored)) return std::string(stored->begin(), stored->end());
    std::string made = Uuid::random().uuidString();
    // Stored before it is returned: an id handed out unsaved would be followed by a different one
    // on the next call.
    keychain_.write(Bytes(made.begin(), made.end()), service_, account_);
    return made;
}

} // namespace velmora
