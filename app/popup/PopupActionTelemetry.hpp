#pragma once

#include "app/diagnostics/TelemetryEvent.hpp"

namespace velmora {

struct PopupItemAction;

// The usage event of one popup item action. Only the kind counts: the URL, category, app name or
// any other payload of the action never reaches the event.
TelemetryEvent popupActionTelemetryEvent(const PopupItemAction& action);

} // namespace velmora
