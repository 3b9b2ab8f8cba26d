/*
 * Binds the global shortcuts, and the command-line requests that mirror some of them, to the
 * clipboard popup, capture, slot pasting and the paste stack. registerGlobalHotkeys() makes the
 * shortcut objects once, registers fresh handlers at each call and then switches all the names on
 * or off from one stored setting. The callbacks carry a weak_ptr to alive_ beside this, so that
 * one arriving late can tell the delegate is gone. Requests from the command line end in the same
 * methods as the shortcuts, with the same notices and telemetry.
 */
#include "app/shell/AppDelegate.hpp"
#include "app/shell/ShellStatusItem.hpp"

#include "app/desktop/AppLifecyclePolicy.hpp"
#include "app/desktop/AppNotifications.hpp"
#include "app/desktop/hotkeys/GlobalHotkeys.hpp"
#include "app/desktop/hotkeys/HotkeyGrabber.hpp"
#include "app/desktop/hotkeys/KeyboardShortcuts.hpp"
#include "app/desktop/PasteStackControl.hpp"
#include "app/onboarding/ChordMonitor.hpp"
#include "app/shell/ShellDiagnosticsServices.hpp"
#include "app/shell/ShellServices.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/Executor.hpp"

#include <charconv>

namespace velmora {

void AppDelegate::registerGlobalHotkeys() {
    // Made once, since globalHotkeys_ is built on the object keyboardShortcuts_ points to. The
    // periodic retry is started here too, so a second call does not start another.
    if (!keyboardShortcuts_) {
        std::weak_ptr<bool> alive = alive_;
        keyboardShortcuts_ = std::make_unique<KeyboardShortcuts>(
            services_.settings(), hotkeyGrabber_,
            [this, alive](const std::string& name, const KeyCombination& combination, HotkeyGrabber::GrabResult why) {
                if (!alive.lock()) return;
                // Several at once (a launch) make one notice.
                if (pendingHotkeyConflicts_.empty()) {
                    // The first conflict posts the notice before its own line is added; the task
                    // runs later and finds the lines gathered by then. With three conflicts in a
                    // row, the first posts, the other two only append, and the message is made
                    // from three lines.
                    main_.post([this, alive] {
                        if (!alive.lock() || pendingHotkeyConflicts_.empty()) return;
                        host_.showNotice("Some Velmora shortcuts don't work",
                                         GlobalHotkeys::conflictMessage(pendingHotkeyConflicts_));
                        // Emptying the list also arms the next notice, because only a conflict
                        // that finds it empty posts one.
                        pendingHotkeyConflicts_.clear();
                    });
                }
                pendingHotkeyConflicts_.push_back(GlobalHotkeys::conflictLine(name, combination, why));
            });
        globalHotkeys_ = std::make_unique<GlobalHotkeys>(*keyboardShortcuts_);
        // A shortcut another program holds is taken once that program lets it go.
        keyboardShortcuts_->retryTakenEvery(main_, std::chrono::seconds(2));
    }
    std::weak_ptr<bool> alive = alive_;
    // Turns a member function without arguments into a handler that does nothing once the delegate
    // is gone.
    auto guarded = [this, alive](void (AppDelegate::*action)()) {
        return [this, alive, action] {
            if (alive.lock()) (this->*action)();
        };
    };
    GlobalHotkeys::Handlers handlers;
    // While the first-run window listens for it, the popup shortcut goes to its chord monitor.
    auto showClipboard = routePopupShortcutThroughRelay(
        *onboardingChordKeys_, *keyboardShortcuts_, [this, alive] { return alive.lock() && host_.isApplicationActive(); },
        [this, alive] {
            if (alive.lock()) services_.popupRoad().showClipboardHistory();
        });
    // The shortcut's press took the keyboard so that what is typed next reaches the popup's
    // search; a press that shows no popup (the first-run window's chord, a device-owner check,
    // no panel) gives it back at once.
    // The showing is posted to the main executor: this check comes after it.
    handlers.showClipboard = [this, alive, showClipboard = std::move(showClipboard)] {
        showClipboard();
        main_.post([this, alive] {
            if (alive.lock() && hotkeyGrabber_ != nullptr && !(popupHost_.hasPopupPanel() && popupHost_.isPopupVisible())) {
                hotkeyGrabber_->releaseHeldKeyboard();
            }
        });
    };
    // Without a grabber there is no keyboard to hold, and the handlers are registered all the
    // same.
    if (hotkeyGrabber_ != nullptr) {
        hotkeyGrabber_->setKeyboardHold([this, alive](const KeyCombination& combination) {
            // Compares with the shortcut in force at the moment of the press, so a changed binding
            // is followed without setting this predicate again.
            return alive.lock() && keyboardShortcuts_ &&
                   keyboardShortcuts_->shortcut(GlobalHotkeys::showClipboard) == combination;
        });
    }
    handlers.pauseResume = guarded(&AppDelegate::pauseResumeFromHotkey);
    // Written out because guarded() takes only actions without arguments.
    handlers.pasteSlot = [this, alive](int slot) {
        if (alive.lock()) pasteSlotFromHotkey(slot);
    };
    handlers.pasteFromStack = guarded(&AppDelegate::pasteFromStackFromHotkey);
    handlers.togglePasteStackRecording = guarded(&AppDelegate::togglePasteStackRecordingFromHotkey);
    globalHotkeys_->registerAll(services_.settings(), std::move(handlers));

    // Only an explicit false turns the global shortcuts off.
    const auto stored = services_.settings().objectForKey("clipboardHotkeyEnabled");
    // A missing value counts as on, and so does a value that is not a bool, such as the text
    // "false"; only a stored bool false gives off.
    const bool enabled = !(stored && stored->getIf<bool>() && !*stored->getIf<bool>());
    if (enabled) {
        keyboardShortcuts_->enable(GlobalHotkeys::allRegisteredNames());
    } else {
        keyboardShortcuts_->disable(GlobalHotkeys::allRegisteredNames());
    }
}

// One shortcut for both directions: saving is switched on when it does not start by itself or is
// paused, and off otherwise. With automatic start on and capture running, the first argument is
// false. A start is disallowed only while the first-run window is open and the terms still await
// acceptance.
void AppDelegate::pauseResumeFromHotkey() {
    const bool startAllowed = !(host_.hasOnboardingWindow() && awaitsFirstLaunchTermsAcceptance());
    const bool autoStart = AppLifecyclePolicy::shouldAutoStartMonitoring(services_.settings());
    const bool paused = services_.captureServices().isCapturePaused();
    statusItem_->setSavingHistory(!autoStart || paused, startAllowed);
}

void AppDelegate::pasteSlotFromHotkey(int slot) {
    // Recorded before the outcome is known, so presses on an empty slot or a refused secret count
    // as well.
    services_.diagnosticsServices().recordTelemetry("pinned_slot_pasted");
    const std::string number = std::to_string(slot);
    switch (services_.historyServices().pasteClipboardItemInSlot(slot)) {
    case SlotPasteOutcome::started:
        return;
    case SlotPasteOutcome::emptySlot:
        host_.showNotice("Slot " + number + " is empty",
                         "Quick-paste slots hold your pinned clips first, then your latest copies.");
        return;
    case SlotPasteOutcome::refusedSecret: {
        // Stays empty when no shortcuts have been set up; the notice then leaves out the
        // parentheses.
        const auto shortcut =
            keyboardShortcuts_ ? keyboardShortcuts_->displayText(GlobalHotkeys::showClipboard) : std::string();
        host_.showNotice("Secret skipped \u2014 not pasted",
                         "The clip in slot " + number + " holds a secret. Paste it from the clipboard history" +
                             (shortcut.empty() ? std::string() : " (" + shortcut + ")") +
                             ", where you can see it.");
        return;
    }
    }
}

void AppDelegate::pasteFromStackFromHotkey() {
    services_.diagnosticsServices().recordTelemetry("paste_stack_pasted");
    services_.notificationCenter().post(AppNotifications::pasteFromStack);
    services_.historyServices().pasteNextFromStack();
}

void AppDelegate::togglePasteStackRecordingFromHotkey() {
    services_.diagnosticsServices().recordTelemetry("paste_stack_recording_toggled");
    auto& stack = services_.historyServices().pasteStack();
    stack.setRecording(!stack.isRecording());
    // Posted after the switch, so an observer that reads the stack sees the new state.
    services_.notificationCenter().post(AppNotifications::togglePasteStackRecording);
}

// Returns whether a request was recognised, not whether it succeeded: a refused slot number still
// gives true. Index 0 is skipped as the program's own name.
bool AppDelegate::runCommandLineRequests(const std::vector<std::string>& arguments) {
    bool found = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const auto& argument = arguments[i];
        if (argument == "--show") {
            found = true;
            services_.popupRoad().showClipboardHistory();
        } else if (argument == "--paste-stack") {
            found = true;
            pasteFromStackFromHotkey();
        } else if (argument == "--paste-slot") {
            found = true;
            int slot = 0;
            // The following argument is consumed as the value whatever it looks like. When there
            // is none, the empty text fails to parse and ends in the same error.
            const std::string value = i + 1 < arguments.size() ? arguments[++i] : std::string();
            const auto parsed = std::from_chars(value.data(), value.data() + value.size(), slot);
            // The whole value has to be a number: "3" pastes slot 3, "3x" stops at the x and is
            // refused, and "0" and "10" parse but lie outside the range.
            if (parsed.ec != std::errc() || parsed.ptr != value.data() + value.size() || slot < 1 || slot > 9) {
                logger_.error("--paste-slot needs a slot number from 1 to 9");
                continue;
            }
            pasteSlotFromHotkey(slot);
        }
    }
    return found;
}

} // namespace velmora
