#pragma once

#include <map>
#include <string>

namespace velmora {

// Whether the process runs in an application sandbox, judged from its
// environment: exactly when "APP_SANDBOX_CONTAINER_ID" is present (any value).
// A sandboxed process asks for the event-posting permission to send keystrokes;
// an unsandboxed one for accessibility trust.
struct SandboxEnvironment {
    static constexpr const char* containerVariable = "APP_SANDBOX_CONTAINER_ID";

    std::map<std::string, std::string> environment;

    // The environment of this process.
    static SandboxEnvironment current();

    bool isSandboxed() const { return environment.contains(containerVariable); }
};

} // namespace velmora
