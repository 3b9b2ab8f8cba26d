#pragma once

namespace velmora {

// Whether accounts are offered: true unless the environment sets DISABLE_ACCOUNT to "1". Read from
// the environment on every call.
struct AccountCapability {
    static bool isEnabled();
};

} // namespace velmora
