#pragma once

#include "app/model/VelmoraItem.hpp"
#include "platform/foundation/Dates.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class ClipHistory;
class ClipboardPopupViewModel;
class PopupListPane;
class SelfTestReporter;

// The self test's proof that the popup's Ctrl+P pins exactly the selected clip:
// it presses Ctrl+P on the test clip in a fresh popup view model, checks that
// its pin flipped, puts back every pin that changed (the test clip's included,
// with its old pin date) and checks that no other clip changed. Everything runs
// on the main executor, which owns the clipboard manager and the view model.
class SelfTestPinCheck {
public:
    SelfTestPinCheck() = delete;

    struct PinState {
        bool isPinned = false;
        std::optional<Date> pinnedAt;
        bool operator==(const PinState&) const = default;
    };
    // Clip id to its pin state.
    using PinMap = std::map<std::string, PinState>;

    // One entry per clip id; when an id occurs twice the first occurrence wins.
    template <typename Clips>
    static PinMap pinStates(const Clips& clips) {
        PinMap map;
        for (const VelmoraItem& item : clips) map.emplace(item.id, PinState{item.isPinned, item.pinnedAt});
        return map;
    }

    // Selects the target's row and sends Ctrl+P through the list's key
    // handling. False, with no key sent, when the target is not a row or the
    // selection does not land on it; otherwise true, whatever the key did.
    static bool pressPin(PopupListPane& list, const std::string& targetID);

    // The ids in both maps whose states differ, ascending. An id in only one
    // map (a clip that came or went) is not a change.
    static std::vector<std::string> changedPins(const PinMap& before, const PinMap& after);

    // The check, once a clip was captured and the popup step is over (the run
    // itself records the skips for a withheld popup or no captured clip).
    // `makeViewModel` gives a popup view model over the history whose clips are
    // `clips`; none given, or none made, is a failed assertion, and the pins
    // are still compared and put back through `restorePin`.
    using RestorePin = std::function<void(const std::string& id, bool isPinned, std::optional<Date> pinnedAt)>;
    static void run(SelfTestReporter& reporter, const ClipHistory& clips, const RestorePin& restorePin,
                    const VelmoraItem& captured,
                    const std::function<std::unique_ptr<ClipboardPopupViewModel>()>& makeViewModel);
};

} // namespace velmora
