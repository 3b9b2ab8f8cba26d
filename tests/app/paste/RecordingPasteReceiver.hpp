#pragma once

#include "app/shell/paste/PasteRoad.hpp"

#include <string>
#include <vector>

namespace velmora::testing {

// Records what reaches it on a paste road, in order, as text lines ("paste popupAction",
// "pasted", "not pasted", "not pasted: <title>: <reason>"), into a log it may share with
// other recorders, and connects itself while it lives.
class RecordingPasteReceiver final : public PasteReceiver {
public:
    RecordingPasteReceiver(PasteRoad& road, std::vector<std::string>& log) : log_(log), connection_(road.connect(*this)) {}

    static std::string request(PasteRoute route) { return "paste " + std::string(rawValue(route)); }
    static std::string outcome(const PasteOutcome& outcome) {
        if (outcome.performed) return "pasted";
        if (!outcome.failureTitle) return "not pasted";
        return "not pasted: " + *outcome.failureTitle + ": " + outcome.failureReason.value_or("");
    }

    void receivePasteRequest(PasteRoute route) override {
        routes.push_back(route);
        log_.push_back(request(route));
    }
    void receivePasteOutcome(const PasteOutcome& received) override {
        outcomes.push_back(received);
        log_.push_back(outcome(received));
    }

    std::vector<PasteRoute> routes;
    std::vector<PasteOutcome> outcomes;

private:
    std::vector<std::string>& log_;
    ObservationToken connection_;
};

} // namespace velmora::testing
