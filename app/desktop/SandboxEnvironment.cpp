#include "app/desktop/SandboxEnvironment.hpp"

#include <cstring>

extern char** environ;

namespace velmora {

SandboxEnvironment SandboxEnvironment::current() {
    SandboxEnvironment sandbox;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const char* text = *entry;
        const char* equals = std::strchr(text, '=');
        if (equals == nullptr) continue;
        sandbox.environment.emplace(std::string(text, equals), std::string(equals + 1));
    }
    return sandbox;
}

} // namespace velmora
