/*
 * Folds the routes of one delivery into a single action list. The loop appends what each route
 * needs by itself and only sets flags for shared steps; these follow once at the end, so several
 * links open Settings one time. With accounts on, a confirmed route and then an add-account route
 * give deliverAddAccount, selectAccountPane, openSettings, postEmailConfirmed.
 */
#include "app/shell/links/DeepLinkPlanner.hpp"

#include <algorithm>

namespace velmora {

namespace {

// Compares kind and all texts, so two invitations with different tokens both stay.
void appendUnlessPresent(std::vector<DeepLinkAction>& actions, DeepLinkAction action) {
    if (std::find(actions.begin(), actions.end(), action) == actions.end()) actions.push_back(std::move(action));
}

void stripDeliverAddAccount(std::vector<DeepLinkAction>& actions) {
    std::erase_if(actions, [](const DeepLinkAction& a) { return a.kind == DeepLinkAction::Kind::deliverAddAccount; });
}

} // namespace

std::vector<DeepLinkAction> DeepLinkPlanner::plan(const std::vector<DeepLinkRoute>& routes, bool accountEnabled,
                                                  bool collaborationEnabled) {
    using Kind = DeepLinkAction::Kind;
    std::vector<DeepLinkAction> actions;
    bool settingsNeeded = false;
    bool confirmationSeen = false;

    for (const auto& route : routes) {
        switch (route.kind) {
        case DeepLinkRoute::Kind::invitation:
            if (collaborationEnabled) {
                appendUnlessPresent(actions, DeepLinkAction::presentInvitation(route.token));
            } else {
                appendUnlessPresent(actions, DeepLinkAction::of(Kind::logIgnoredInvitation));
                settingsNeeded = true;
            }
            break;
        case DeepLinkRoute::Kind::addAccount:
            if (accountEnabled) {
                // Removing the earlier delivery before appending puts the newest link last: links
                // A, B, A leave one delivery, the second A.
                stripDeliverAddAccount(actions);
                actions.push_back(DeepLinkAction::deliverAddAccount(route.email, route.secretKey));
            }
            // Outside the condition: with accounts off the key is dropped, yet Settings still
            // opens.
            settingsNeeded = true;
            break;
        case DeepLinkRoute::Kind::confirmed:
            confirmationSeen = true;
            settingsNeeded = true;
            break;
        case DeepLinkRoute::Kind::ssoCallback:
            appendUnlessPresent(actions, DeepLinkAction::of(Kind::logIgnoredSSOCallback));
            break;
        case DeepLinkRoute::Kind::authCallback:
            // The waiting sign-in takes the first; the inbox turns away any later one.
            appendUnlessPresent(actions, DeepLinkAction::deliverAuthCallback(route.url));
            break;
        case DeepLinkRoute::Kind::unknown:
            settingsNeeded = true;
            break;
        }
    }

    if (settingsNeeded) {
        // The pane is chosen before the window opens, and after any add-account delivery from the
        // loop.
        if (accountEnabled) actions.push_back(DeepLinkAction::of(Kind::selectAccountPane));
        actions.push_back(DeepLinkAction::of(Kind::openSettings));
    }
    if (confirmationSeen) actions.push_back(DeepLinkAction::of(Kind::postEmailConfirmed));
    return actions;
}

} // namespace velmora
