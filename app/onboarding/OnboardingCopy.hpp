#pragma once

#include "app/onboarding/OnboardingSyncChoice.hpp"

#include <optional>
#include <string>

namespace velmora {

// The sentences of the keyboard and permission steps that name the popup shortcut. `glyphs` is
// the display text of the current popup shortcut ("Ctrl+Alt+V"), none when no shortcut is set.
namespace OnboardingShortcutCopy {
std::string keyboardHeadline(bool chordDetected, const std::optional<std::string>& glyphs);
// With no shortcut, `unbound` unchanged, whatever `chordDetected` says.
std::string permissionOpening(bool chordDetected, const std::optional<std::string>& glyphs, const std::string& unbound);
} // namespace OnboardingShortcutCopy

namespace OnboardingSyncCopy {
// The detail line of a sync option.
std::string detail(OnboardingSyncChoice choice, bool syncAlreadyOn);
} // namespace OnboardingSyncCopy

} // namespace velmora
