/*
 * Picks the wording shown for the popup shortcut and for a sync choice from the arguments alone,
 * with no state kept between calls.
 */
#include "app/onboarding/OnboardingCopy.hpp"

namespace velmora {

std::string OnboardingShortcutCopy::keyboardHeadline(bool chordDetected, const std::optional<std::string>& glyphs) {
    if (chordDetected) return "You've got it.";
    if (!glyphs) return "Pick a shortcut to open your history.";
    return "Try it \u2014 press " + *glyphs + ".";
}

std::string OnboardingShortcutCopy::permissionOpening(bool chordDetected, const std::optional<std::string>& glyphs,
                                                      const std::string& unbound) {
    // The glyphs are tested first, the reverse of keyboardHeadline, because both later sentences
    // dereference them. With "Ctrl+Alt+V" and a detected chord the result is "You just used
    // Ctrl+Alt+V here."
    if (!glyphs) return unbound;
    if (chordDetected) return "You just used " + *glyphs + " here.";
    return *glyphs + " opens your history here.";
}

std::string OnboardingSyncCopy::detail(OnboardingSyncChoice choice, bool syncAlreadyOn) {
    switch (choice) {
    case OnboardingSyncChoice::velmoraAccount:
        // Starting from a std::string makes each + a concatenation; two string literals cannot be
        // added.
        return std::string("Encrypted on this computer before it reaches a Velmora server, which can't read it. ") +
               "Reaches every computer signed in to your Velmora Account that also chooses it." + " " +
               "Beta: Velmora has had no independent security audit yet.";
    case OnboardingSyncChoice::keepOnThisMac:
        return syncAlreadyOn ? "Nothing changes. Manage sync in Settings." : "No sync. You can turn it on later in Settings.";
    }
    return {};
}

} // namespace velmora
