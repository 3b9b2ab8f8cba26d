/*
 * Puts a real AppDelegate on recording fakes, so that tests can show and hide the popup and then
 * read what reached the host. Queued work waits for runAll and delayed work for main.advance, so
 * the test decides when a step happens. The delegate is built at the first call of delegate(),
 * which reads the switches and the owner check at that moment: set them before it.
 */
#pragma once

#include "app/crypto/LockBoundarySource.hpp"
#include "app/history/ClipboardWriteRelay.hpp"
#include "app/popup/list/PopupImageCaches.hpp"
#include "app/popup/ClipboardPopupViewModel.hpp"
#include "app/security/auth/RevealAuthenticating.hpp"
#include "app/shell/AppDelegate.hpp"
#include "app/shell/PopupHistoryAdapter.hpp"
#include "core/account/profile/TermsAcceptance.hpp"
#include "platform/pasteboard/MemoryPasteboard.hpp"
#include "platform/runtime/SleepFor.hpp"
#include "tests/app/history_loading/LoadingFixture.hpp"
#include "tests/app/paste/PasteFakes.hpp"
#include "tests/app/shell_launch/ShellFakes.hpp"
#include "tests/support/ManualLockBoundaries.hpp"
#include "tests/support/ScriptedOwnerCheck.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velmora::testing {

// A delegate with the recording host, the fake desktop windows and a popup
// view model over an in-memory history, on one manual executor.
class PopupHostFixture : public LoadingFixture {
public:
    // Leaves the application past its first launch, since without finished onboarding and accepted
    // terms a request for the popup opens the onboarding window instead. The sink captures this,
    // so the destructor has to put the previous one back.
    PopupHostFixture() {
        previousSink_ = Logger::setSink([this](LogLevel, const std::string&, const std::string&,
                                               const std::string& message) { logs.push_back(message); });
        Logger::setMinimumLevel(LogLevel::debug);
        services.settings().set("hasCompletedOnboarding", DefaultsValue(true));
        TermsAcceptance::record(TermsAcceptance::currentTermsDate, Date(800000000), services.settings());
        // The placement checks rest on these numbers: under a pointer at x 800, a centred panel
        // 440 wide starts at 800 - 220 = 580.
        host.screenList = {{{0, 0, 1600, 1000}, {0, 0, 1600, 970}}};
        host.pointer.location = {800, 700};
        host.frame = {0, 0, 440, 560};
        visibilityToken = services.popupVisibility.connect(visibility);
    }
    // The delegate goes first, and the queue is drained while the members its tasks may use still
    // exist. The sink is restored last, so lines logged on the way down still land in logs.
    ~PopupHostFixture() override {
        delegate_.reset();
        runAll();
        Logger::setSink(previousSink_);
    }

    AppDelegate& delegate() {
        if (!delegate_) {
            // This list is positional and has to follow the member order of Dependencies; the
            // model factory, the owner check and the lock source are assigned by name below.
            AppDelegate::Dependencies dependencies{services, host, main, {"velmora"}, &clock, nullptr, nullptr, &windows, {}, {}, nullptr};
            if (withModelFactory) {
                dependencies.makePopupViewModel = [this] {
                    // Runs when the delegate asks for its model, not here, so a test that has put
                    // its own history in place by then keeps it.
                    if (!manager) useHistory(makePastingHistory());
                    ClipboardPopupViewModel::Dependencies popup(main, clock, PopupHistoryAdapter::make(*parts));
                    popup.notificationCenter = &services.center;
                    // The model hears the showing and hiding on the services' road, as the assembly wires it.
                    popup.popupVisibility = &services.popupVisibility;
                    return std::make_unique<ClipboardPopupViewModel>(std::move(popup));
                };
            }
            dependencies.revealAuthenticator = ownerCheck;
            dependencies.lockBoundaries = &lockBoundaries;
            if (withImageCaches) dependencies.popupImageCaches = &imageCaches;
            delegate_ = std::make_unique<AppDelegate>(std::move(dependencies));
        }
        return *delegate_;
    }

    // A history whose copy-backs go to an in-memory clipboard and whose pastes, the popup's
    // too, go to the shell on the services' paste road, as the assembly wires them.
    std::unique_ptr<HistoryComponents> makePastingHistory() {
        HistoryComponents::OperationServices operations;
        operations.clipboard = &clipboard;
        operations.pasteRequester = &services.road;
        operations.pasteFeedback = &services.road;
        return make(false, {.operations = std::move(operations)});
    }

    // The user was working in `window` and asked for the popup.
    void showOver(const PasteTargetWindow& window, std::optional<ShellHost::Point> anchor = std::nullopt) {
        windows.front = window;
        delegate().showClipboardPopup(anchor, {});
        runAll();
    }
    bool logged(const std::string& text) const {
        for (const auto& line : logs) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }
    // Counts exact matches, so a call recorded with a suffix, such as placePopup:pointer, must be
    // asked for with it; logged() is satisfied by part of a line.
    std::size_t popupCalls(const std::string& call) const {
        return std::size_t(std::count(host.popupCalls.begin(), host.popupCalls.end(), call));
    }

    // The declaration order matters: services and host are given the journal and the relay is
    // given the pasteboard, so these come first and are destroyed later.
    Journal journal;
    RecordingServices services{journal};
    RecordingHost host{journal};
    FakeTargetWindows windows;
    MemoryPasteboard pasteboard;
    ClipboardWriteRelay clipboard{pasteboard, [](std::int64_t) {}};
    ManualLockBoundaries lockBoundaries;
    PopupImageCacheTrimmer imageCaches{main};
    bool withImageCaches = true;
    // While this is null no owner check can run, and a popup that requires one stays locked.
    std::shared_ptr<RevealAuthenticating> ownerCheck;
    bool withModelFactory = true;
    // Whether each showing the shell announced found the popup visible already; the hides it announced.
    std::vector<bool> willShows;
    int didHides = 0;
    std::vector<std::string> logs;
    PopupVisibilityCallbacks visibility{[this](const PopupShowing& showing) { willShows.push_back(showing.alreadyVisible); },
                                        [this] { ++didHides; }};
    // Declared after the callbacks it connects, so it is destroyed before them.
    ObservationToken visibilityToken;

    // The windows carry different identifiers, so a recorded activation tells which one was
    // brought forward.
    const PasteTargetWindow editor = FakeTargetWindows::window(101, "org.gnome.TextEditor", 500);
    const PasteTargetWindow browser = FakeTargetWindows::window(202, "firefox", 600);
    const PasteTargetWindow ownWindow = FakeTargetWindows::window(303, AppDelegate::ownBundleID, 700);
    const PasteTargetWindow polkitAgent = FakeTargetWindows::window(404, "polkit-gnome-authentication-agent-1", 800);

private:
    Logger::Sink previousSink_;
    std::unique_ptr<AppDelegate> delegate_;
};

} // namespace velmora::testing
