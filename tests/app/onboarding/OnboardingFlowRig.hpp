/*
 * Builds an onboarding flow model whose outside world is made of fakes and in-memory objects, so
 * that a test sets the answers beforehand and reads back what the model asked for. A test changes
 * the public fields, calls open(), then drives the model through the key relay, the notification
 * center and the executor. The callbacks handed over by environment() read the rig's fields at
 * each call, so a change to `trusted` or `clock` reaches a running model. In contrast, `options`,
 * `withHistory` and `withLaunchAtLogin` are read once, inside open().
 */
#pragma once

#include "OnboardingFakes.hpp"

#include "app/desktop/AppNotifications.hpp"
#include "app/desktop/hotkeys/GlobalHotkeys.hpp"
#include "app/desktop/hotkeys/KeyboardShortcuts.hpp"
#include "app/diagnostics/TelemetryEvent.hpp"
#include "app/onboarding/ChordMonitor.hpp"
#include "app/onboarding/OnboardingFlowModel.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::testing {

// One onboarding window over in-memory settings, a manual clock, the real keyboard-shortcut
// component over a fake grab, a key relay and a login item in memory. `journal` lists the calls
// out of the model in order; `events` the telemetry handed over.
struct OnboardingFlowRig {
    ManualExecutor main;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    NotificationCenter notifications;
    OnboardingTestGrabber grabber;
    // Takes the settings store and the grabber, so it has to stay declared after both: members are
    // initialised in declaration order.
    KeyboardShortcuts shortcuts{*defaults, &grabber, {}};
    ChordKeyRelay keys;
    MemoryLaunchAtLogin login;
    // The history's newest clip, which the finish step shows; none: the history is empty.
    std::optional<FirstHistoryClip> newestClip;
    bool withHistory = true;
    std::vector<std::string> journal;
    std::vector<std::string> events;
    bool trusted = true;
    bool mayPostEvents = false;
    bool active = true;
    // A test may change this after open(), but `isSyncAlreadyOn` set here is overwritten by the
    // callback in environment().
    OnboardingSyncAvailability live = [] {
        OnboardingSyncAvailability availability;
        availability.isAccountEnabled = true;
        return availability;
    }();
    // Stands still until a test assigns a new value.
    Date clock = Date::fromTimeIntervalSince1970(1'765'000'000);
    OnboardingFlowModel::Options options = [] {
        OnboardingFlowModel::Options o;
        o.offersUsage = true;
        o.offersCrashReports = true;
        return o;
    }();
    bool withLaunchAtLogin = true;
    // Declared last and therefore destroyed first, because its environment points at the members
    // above.
    std::unique_ptr<OnboardingFlowModel> model;

    // Runs before open() can, so the model is built when the popup shortcut already has its
    // default and is enabled.
    OnboardingFlowRig() {
        shortcuts.registerName(GlobalHotkeys::showClipboard, GlobalHotkeys::defaultShortcut(GlobalHotkeys::showClipboard));
        shortcuts.enable({GlobalHotkeys::showClipboard});
    }

    OnboardingFlowModel::Environment environment() {
        // One settings store fills every settings role here, which is why onboardingKeys() can
        // look in a single place.
        OnboardingFlowModel::Environment env{main,
                                             *defaults,
                                             *defaults,
                                             notifications,
                                             OnboardingSyncWriter{*defaults},
                                             OnboardingSharingWriter{*defaults}};
        env.onComplete = [this] { journal.push_back("complete"); };
        env.onOpenAccountSettings = [this] { journal.push_back("openAccountSettings"); };
        env.onTermsAccepted = [this] { journal.push_back("termsAccepted"); };
        env.recordTelemetry = [this](const TelemetryEvent& event) { events.emplace_back(event.rawValue()); };
        env.now = [this] { return clock; };
        env.openExternalURL = [this](const std::string& url) { journal.push_back("open " + url); };
        env.announce = [this](const std::string& text) { journal.push_back("announce " + text); };
        env.isTrustedAccessibilityClient = [this] { return trusted; };
        env.mayPostEvents = [this] { return mayPostEvents; };
        // Asking is only recorded and grants nothing; a test that wants the permission given sets
        // `trusted` or `mayPostEvents` itself.
        env.requestAccessibilityPermission = [this] { journal.push_back("requestAccessibility"); };
        env.requestPostEventPermission = [this] { journal.push_back("requestPostEvent"); };
        env.isApplicationActive = [this] { return active; };
        env.shortcuts = &shortcuts;
        env.chordKeys = &keys;
        env.liveSyncAvailability = [this](bool alreadyOn) {
            auto availability = live;
            availability.isSyncAlreadyOn = alreadyOn;
            return availability;
        };
        env.launchAtLogin = withLaunchAtLogin ? &login : nullptr;
        // Without history the callback stays unset, which differs from a callback that returns
        // nullopt for an empty history.
        if (withHistory) env.newestHistoryClip = [this] { return newestClip; };
        return env;
    }

    // Makes the window and shows it.
    OnboardingFlowModel& open() {
        // On a second open() the new model is constructed before the old one is destroyed; call
        // quit() first to imitate a restart over the same settings.
        model = std::make_unique<OnboardingFlowModel>(environment(), options);
        model->appeared();
        return *model;
    }
    // The user quits the program: the window goes without any of its actions.
    void quit() { model.reset(); }

    bool pressPopupShortcut(std::string key = "v", unsigned modifiers = KeyCombination::control | KeyCombination::alt) {
        return keys.deliver(ChordKeyPress{KeyCombination{std::move(key), modifiers}, false});
    }
    // Posts the notification alone, so set `trusted` beforehand if the model should also find the
    // permission granted.
    void postGrant() { notifications.post(AppNotifications::accessibilityPermissionGranted); }
    void postBecameActive() { notifications.post(AppNotifications::applicationDidBecomeActive); }

    // The keys the onboarding writes, with what they hold now (absent keys left out).
    std::vector<std::string> onboardingKeys() const {
        std::vector<std::string> present;
        // The result follows the order of this list, not the order of writing, so tests can
        // compare the whole vector.
        for (const char* key : {"acceptedTermsDate", "velmora.telemetry.usageConsent.v1",
                                "velmora.telemetry.crashConsent.v1", "hasCompletedOnboarding",
                                "sync.accountChosenAtFirstRun"}) {
            if (defaults->objectForKey(key)) present.emplace_back(key);
        }
        return present;
    }
};

} // namespace velmora::testing
