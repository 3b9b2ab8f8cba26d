#pragma once

#include <functional>
#include <optional>
#include <string>

namespace velmora {

// The newest clip of the history as the onboarding's finish step shows it: what was really saved,
// never merely what the desktop clipboard holds.
struct FirstHistoryClip {
    // The clip's text as the history shows it (its preview text for a clip without text).
    std::string text;
    // The history found a secret in it.
    bool isSecret = false;
};

// Asked each time the finish step comes on screen; none while the history holds no clip.
using NewestHistoryClip = std::function<std::optional<FirstHistoryClip>()>;

} // namespace velmora
