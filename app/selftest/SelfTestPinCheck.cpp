/*
 * Presses Ctrl+P on one clip in a temporary popup and compares the pins of the whole history
 * before and after. run() takes a snapshot, sends the key through pressPin(), reads the clip's new
 * flag, then takes a second snapshot and restores every difference. The flag has to be read before
 * the restore, which would undo it.
 */
#include "app/selftest/SelfTestPinCheck.hpp"

#include "app/history/ClipHistory.hpp"
#include "app/popup/ClipboardPopupViewModel.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupKeyEvent.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/selftest/SelfTestReporter.hpp"

#include <algorithm>

namespace velmora {

namespace {

const char* flagText(bool flag) { return flag ? "true" : "false"; }

} // namespace

bool SelfTestPinCheck::pressPin(PopupListPane& list, const std::string& targetID) {
    const std::vector<VelmoraItem>& rows = list.displayList().displayItems();
    if (rows.empty()) return false;
    const auto row =
        std::find_if(rows.begin(), rows.end(), [&](const VelmoraItem& item) { return item.id == targetID; });
    if (row == rows.end()) return false;
    list.setSelectedIndex(static_cast<int>(row - rows.begin()));
    // The selection is read back before the key is sent, because Ctrl+P on another row would
    // change the wrong clip's pin.
    const std::optional<std::string>& selected = list.selection().selectedItemID();
    if (!selected || *selected != targetID) return false;
    PopupKeyModifiers ctrl;
    ctrl.ctrl = true;
    (void)list.handleKeyPress(PopupKeyEvent::typing("p", ctrl));
    return true;
}

std::vector<std::string> SelfTestPinCheck::changedPins(const PinMap& before, const PinMap& after) {
    std::vector<std::string> changed;
    for (const auto& [id, state] : before) { // a std::map is already ascending
        const auto now = after.find(id);
        // States compare the date as well as the flag, so a clip unpinned and pinned again counts
        // as changed if its date moved.
        if (now != after.end() && now->second != state) changed.push_back(id);
    }
    return changed;
}

void SelfTestPinCheck::run(SelfTestReporter& reporter, const ClipHistory& clips, const RestorePin& restorePin,
                           const VelmoraItem& captured,
                           const std::function<std::unique_ptr<ClipboardPopupViewModel>()>& makeViewModel) {
    const PinMap before = pinStates(clips.items());
    const auto knownBefore = before.find(captured.id);
    // The history's flag is preferred, as `captured` may be older than the clip's current state;
    // it serves only when the history lacks the clip.
    const bool oldFlag = knownBefore != before.end() ? knownBefore->second.isPinned : captured.isPinned;

    std::unique_ptr<ClipboardPopupViewModel> model = makeViewModel ? makeViewModel() : nullptr;
    if (!model) {
        reporter.assertThat(false, "Ctrl+P pin check has no popup view model to press the key in");
    } else {
        const bool pressed = pressPin(model->listPane(), captured.id);
        model.reset();
        if (pressed) {
            // Stays empty when the clip has left the history, which fails the assertion and prints
            // "nil".
            std::optional<bool> newFlag;
            for (const VelmoraItem& item : clips.items()) {
                if (item.id != captured.id) continue;
                newFlag = item.isPinned;
                break;
            }
            reporter.assertThat(newFlag.has_value() && *newFlag != oldFlag,
                                std::string("Ctrl+P toggled pin on the test clip (") + flagText(oldFlag) + " -> " +
                                    (newFlag ? flagText(*newFlag) : "nil") + ")");
        } else {
            reporter.recordMarker(
                "⏭️ SELFTEST: Skipped Ctrl+P pin check (the test clip is not a row in the popup)");
        }
    }

    const PinMap after = pinStates(clips.items());
    const std::vector<std::string> changed = changedPins(before, after);
    std::size_t others = 0;
    for (const std::string& id : changed) {
        // at() finds every id, since changedPins() returns only keys of `before`. The test clip is
        // restored but not counted: if it and one other clip changed, `others` is 1 and the
        // assertion fails.
        const PinState& old = before.at(id);
        restorePin(id, old.isPinned, old.pinnedAt);
        if (id != captured.id) ++others;
    }
    reporter.assertThat(others == 0, "Ctrl+P left every other clip's pin alone (" + std::to_string(others) +
                                         " changed and restored)");
}

} // namespace velmora
