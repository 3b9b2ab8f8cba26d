#pragma once

#include "platform/auth/PasswordBuffer.hpp"

#include <functional>
#include <optional>
#include <string>

namespace velmora {

// Asks the person at the computer for their login password.
class DeviceOwnerPasswordPrompt {
public:
    struct Request {
        // Why the password is asked, e.g. "Access clipboard history".
        std::string reason{};
        // The account whose password is asked.
        std::string userName{};
    };
    using Answer = std::function<void(std::optional<PasswordBuffer> password)>;

    virtual ~DeviceOwnerPasswordPrompt() = default;
    // Shows the prompt and returns at once. `answer` is called exactly once,
    // on the main executor, with the typed password or none when the prompt
    // was cancelled or closed. False (and no call) when no prompt can be
    // shown now, e.g. without a display. Main executor only.
    virtual bool ask(Request request, Answer answer) = 0;
};

} // namespace velmora
