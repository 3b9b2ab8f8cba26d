#pragma once

#include "app/shell/links/DeepLinkAction.hpp"
#include "app/shell/links/DeepLinkRoute.hpp"

#include <vector>

namespace velmora {

// Turns the routes of one delivery (the system may hand over several links at
// once) into the ordered actions the intake performs: duplicates dropped, only
// the last add-account link kept, and Settings opened (on the Account & Sync
// pane when accounts are enabled) for anything that is not an invitation being
// presented or a sign-in callback (a stray single-sign-on one is only logged; a
// browser sign-in's goes to the sign-in waiting for it).
struct DeepLinkPlanner {
    static std::vector<DeepLinkAction> plan(const std::vector<DeepLinkRoute>& routes, bool accountEnabled,
                                            bool collaborationEnabled);
};

} // namespace velmora
