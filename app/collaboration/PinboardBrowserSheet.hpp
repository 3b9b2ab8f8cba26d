#pragma once

namespace velmora {

// The sheets of the pinboard browser, each up while its flag is set.
enum class PinboardBrowserSheet { createPinboard, joinPinboard, collaborationSettings, collaborationOnboarding };

} // namespace velmora
