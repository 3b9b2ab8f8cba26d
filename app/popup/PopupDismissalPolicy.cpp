/*
 * Judges from application identities alone whether an activation closes the popup, the first
 * matching check giving the answer.
 */
#include "app/popup/PopupDismissalPolicy.hpp"

namespace velmora {

const std::set<std::string>& PopupDismissalPolicy::authenticationAgentBundleIDs() {
    static const std::set<std::string> agents = {
        "polkit-gnome-authentication-agent-1",
        "polkit-kde-authentication-agent-1",
        "org.kde.polkit-kde-authentication-agent-1",
        "lxpolkit",
        "polkit-mate-authentication-agent-1",
        "gcr-prompter",
    };
    return agents;
}

bool PopupDismissalPolicy::activationDismisses(const std::string* activatedID, const std::string& ownID,
                                               const std::string* openedFromID, bool revealAuthenticationInFlight) {
    // Stands before the null check, so an activation with no identity does not dismiss the popup
    // during a reveal either.
    if (revealAuthenticationInFlight) return false;
    if (activatedID == nullptr) return true;
    // The match is exact, including case.
    if (authenticationAgentBundleIDs().contains(*activatedID)) return false;
    if (*activatedID == ownID) return false;
    // With a null openedFromID no application gets this exemption.
    if (openedFromID != nullptr && *activatedID == *openedFromID) return false;
    return true;
}

} // namespace velmora
