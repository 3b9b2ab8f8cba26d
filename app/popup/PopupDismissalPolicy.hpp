#pragma once

#include <set>
#include <string>

namespace velmora {

// The data of the popup's dismissal rules, which the shell applies: the
// kinds of event that can dismiss the popup, and the applications whose
// activation must not (the prompts that ask the user to authenticate).
class PopupDismissalPolicy {
public:
    PopupDismissalPolicy() = delete;

    enum class Trigger { outsideClick, ownWindowClick, escapeKey, activeSpaceChanged, appDeactivated, securityBoundary };

    // The identities of the desktop's authentication prompts: the polkit
    // agents that ask for the user's password.
    static const std::set<std::string>& authenticationAgentBundleIDs();

    // Whether an application becoming active dismisses the visible popup: not
    // while a reveal's authentication is in flight, nor for an authentication
    // prompt, this application itself or the application the popup was opened
    // from; an activation with no identity dismisses it.
    static bool activationDismisses(const std::string* activatedID, const std::string& ownID,
                                    const std::string* openedFromID, bool revealAuthenticationInFlight);
};

} // namespace velmora
