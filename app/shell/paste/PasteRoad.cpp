#include "app/shell/paste/PasteRoad.hpp"

namespace velmora {

namespace {
constexpr const char* receiverKey = "paste";
} // namespace

ObservationToken PasteRoad::connect(PasteReceiver& receiver) {
    return receivers_.add(receiverKey, [&receiver](const Delivery& delivery) { delivery(receiver); });
}

void PasteRoad::deliver(const Delivery& delivery) const { receivers_.notify(receiverKey, delivery); }

void PasteRoad::requestPaste(PasteRoute route) {
    deliver([route](PasteReceiver& receiver) { receiver.receivePasteRequest(route); });
}

void PasteRoad::reportOutcome(const PasteOutcome& outcome) {
    deliver([&outcome](PasteReceiver& receiver) { receiver.receivePasteOutcome(outcome); });
}

void PasteRoad::postFailedConfirmation() { reportOutcome(PasteOutcome{}); }

void PasteRoad::postFailedConfirmation(const std::string& title, const std::string& reason) {
    reportOutcome(PasteOutcome{false, title, reason});
}

} // namespace velmora
