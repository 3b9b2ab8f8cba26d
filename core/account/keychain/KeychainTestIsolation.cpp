/*
 * Recognises a test process by an exact match on its launch arguments; the function-local static
 * evaluates them once, even when several threads ask first.
 */
#include "core/account/keychain/KeychainTestIsolation.hpp"

#include "platform/foundation/ProcessInfo.hpp"

#include <algorithm>

namespace velmora {

bool KeychainTestIsolation::evaluate(const std::vector<std::string>& arguments) {
    return std::ranges::any_of(arguments, [](const std::string& argument) {
        return argument == "--testing" || argument == "--testing-library";
    });
}

bool KeychainTestIsolation::isTestProcess() {
    static const bool testProcess = evaluate(ProcessInfo::arguments());
    return testProcess;
}

} // namespace velmora
