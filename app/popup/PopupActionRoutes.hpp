#pragma once

#include "app/popup/PopupItemAction.hpp"
#include "platform/foundation/ObservationToken.hpp"

#include <functional>
#include <vector>

namespace velmora {

struct VelmoraItem;

// Where the item actions send the kinds of action another part of the popup carries out: the
// category actions (the action panel), the edits and the rename (the edits), the writing drafts,
// several clips at once, showing the details. Each of those parts is made after the item actions
// and routes its own kinds here as it is made, for as long as its token lives. An action of a kind
// no part carries out does nothing, and says so in the log.
class PopupActionRoutes {
public:
    using Handler = std::function<void(const PopupItemAction& action, const VelmoraItem& item)>;

    virtual ~PopupActionRoutes() = default;

    // Until the token goes, actions of these kinds are carried out by `handler`.
    [[nodiscard]] virtual ObservationToken route(std::vector<PopupItemAction::Kind> kinds, Handler handler) = 0;
};

} // namespace velmora
