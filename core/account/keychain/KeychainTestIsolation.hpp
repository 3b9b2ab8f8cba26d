#pragma once

#include "core/account/keychain/KeychainItemOperations.hpp"

#include <string>
#include <vector>

namespace velmora {

// Whether this process runs as a test, so that the system keychain of the
// account layer refuses every call and tests can never read or change the
// user's real items. The decision is never inferred from how the process was
// started: only the explicit launch arguments "--testing" and
// "--testing-library" select it (tests otherwise inject their own seams).
struct KeychainTestIsolation {
    static constexpr OSStatus refusedStatus = errSec::notAvailable;

    // Computed once from the process's launch arguments, then fixed.
    static bool isTestProcess();
    // The decision behind isTestProcess, for made-up arguments.
    static bool evaluate(const std::vector<std::string>& arguments);
};

} // namespace velmora
