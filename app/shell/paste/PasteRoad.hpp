#pragma once

#include "app/history/HistoryOperationSeams.hpp"
#include "app/history/PasteRoute.hpp"
#include "platform/foundation/ListenerRoad.hpp"

#include <optional>
#include <string>

namespace velmora {

// Whether a paste was performed; a paste that failed for a reason the user can act on
// carries what the user is told, in plain words, and its title. A paste that had no window
// to go to was no failure: the clip was only copied, and the user is told so.
struct PasteOutcome {
    static constexpr const char* copiedOnlyTitle = "Copied";
    static constexpr const char* copiedOnlyReason =
        "No window had the keyboard when the history was opened, so nothing was pasted. "
        "Press Ctrl+V where you want it.";
    static constexpr const char* copiedTargetPutAwayReason =
        "The window you were working in is minimised, so nothing was pasted. Press Ctrl+V where you want it.";

    bool performed = false;
    std::optional<std::string> failureTitle;
    std::optional<std::string> failureReason;
    bool copiedOnly = false;
    static PasteOutcome pasted() { return PasteOutcome{true, std::nullopt, std::nullopt}; }
    static PasteOutcome copied(const char* reason = copiedOnlyReason) {
        return PasteOutcome{false, copiedOnlyTitle, reason, true};
    }
    bool operator==(const PasteOutcome&) const = default;
};

// The shell's end of the paste road: it presses the paste keys for a request and shows
// each outcome. Called on the thread that asked (the main thread); the shell carries
// both out later, on the main executor, after the asking code has returned.
class PasteReceiver {
public:
    virtual ~PasteReceiver() = default;
    virtual void receivePasteRequest(PasteRoute route) = 0;
    virtual void receivePasteOutcome(const PasteOutcome& outcome) = 0;
};

// The road every paste travels: the history and the popup hold it as their PasteRequester
// and PasteFeedback (handed in by the assembly), the shell's paste reports its outcome on it,
// and the receiver connected to it gets both. This desktop has no haptics. Thread-safe.
class PasteRoad final : public PasteRequester, public PasteFeedback, public ListenerRoad<PasteReceiver> {
public:
    void requestPaste(PasteRoute route) override;
    void reportOutcome(const PasteOutcome& outcome);

    void playFailureHaptic() override {}
    void postFailedConfirmation() override;
    void postFailedConfirmation(const std::string& title, const std::string& reason) override;
};

} // namespace velmora
