#include "app/security/DeviceOwnerAuthenticator.hpp"

namespace velmora {

Task<bool> DenyingDeviceOwnerAuthenticator::authenticate(std::string reason) {
    ++refusals_;
    if (!logged_) {
        logged_ = true;
        logger_.notice("The device-owner check is not available; refused \"{}\"", {pub(reason)});
    }
    co_return false;
}

} // namespace velmora
