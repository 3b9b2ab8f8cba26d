/*
 * Turns each request and outcome into a call on the connected PasteReceiver; both failure reports
 * go through reportOutcome.
 */
#include "app/shell/paste/PasteRoad.hpp"

namespace velmora {

void PasteRoad::requestPaste(PasteRoute route) {
    deliver([route](PasteReceiver& receiver) { receiver.receivePasteRequest(route); });
}

void PasteRoad::reportOutcome(const PasteOutcome& outcome) {
    // The callback keeps its own copy, as the argument may be a temporary, like the PasteOutcome{}
    // below.
    deliver([outcome](PasteReceiver& receiver) { receiver.receivePasteOutcome(outcome); });
}

void PasteRoad::postFailedConfirmation() { reportOutcome(PasteOutcome{}); }

void PasteRoad::postFailedConfirmation(const std::string& title, const std::string& reason) {
    reportOutcome(PasteOutcome{false, title, reason});
}

} // namespace velmora
