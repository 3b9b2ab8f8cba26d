#pragma once

#include "platform/runtime/Task.hpp"

#include <optional>
#include <string>

namespace velmora {

// What the create sheet asks of the pinboard windows' view model: make a
// pinboard, and report a failure in the view model's error message rather
// than to the caller. The sheet reads the message after the call and clears it.
class SharedPinboardCreator {
public:
    virtual ~SharedPinboardCreator() = default;

    // Never fails to the caller.
    virtual Task<void> createPinboard(std::string name, std::optional<std::string> description, bool isPrivate) = 0;
    virtual std::optional<std::string> errorMessage() const = 0;
    virtual void clearErrorMessage() = 0;
};

} // namespace velmora
