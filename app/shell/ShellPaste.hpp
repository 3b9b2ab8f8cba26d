#pragma once

#include "app/history/PasteRoute.hpp"
#include "app/shell/paste/PasteTargetWindows.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/TimerHandle.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace velmora {

class AccessibilityManager;
class Executor;
class PasteHelper;
class PasteKeystrokePoster;
class PopupPanelHost;
struct PasteOutcome;
class ShellPopup;
class ShellServices;

// The paste into the window the popup was asked for over: plans each request from what the popup
// noted, puts the popup away, brings the target forward and presses the paste keys once it is in
// front (or when the wait for it ends). Main thread only.
class ShellPaste {
public:
    struct Dependencies {
        ShellServices& services;
        PopupPanelHost& popupHost;
        // The popup a paste puts away, and what it noted of the window it was asked for over.
        ShellPopup& popup;
        Executor& main;
        // Whether auto-paste may send its keystroke.
        const AccessibilityManager& accessibility;
        Logger logger{"App"};
        // Sends the paste keystroke; none: auto-paste reports failure.
        PasteKeystrokePoster* pasteKeystrokes = nullptr;
        // Reads and re-activates the window a paste goes to; none: pastes go to whatever is in front.
        PasteTargetWindows* pasteTargets = nullptr;
    };

    // How often a paste waiting for its target looks whether the target is in front yet.
    static constexpr std::chrono::milliseconds activationPollInterval{10};

    explicit ShellPaste(Dependencies dependencies);
    // A paste still waiting for its window is abandoned.
    ~ShellPaste();
    ShellPaste(const ShellPaste&) = delete;
    ShellPaste& operator=(const ShellPaste&) = delete;

    // A paste request (from the paste road): plans it and carries the plan out on the main
    // executor. A request abandons the activation wait of an earlier one.
    void perform(PasteRoute route);
    bool isWaitingForActivation() const { return pendingActivation_.has_value(); }

private:
    // Tells that the clip was only copied (`copied`) once the clipboard can give it.
    void tellCopiedOnceGiven(PasteOutcome copied);
    // Pastes for the activation wait `generation`, once; a wait that was abandoned or already
    // served does nothing.
    void fire(std::uint64_t generation);
    void pasteAfter(std::chrono::nanoseconds delay);
    void pollActivation(std::uint64_t generation, PasteTargetWindow target);
    void cancelPendingActivation();

    ShellServices& services_;
    PopupPanelHost& popupHost_;
    ShellPopup& popup_;
    Executor& main_;
    const Logger logger_;
    PasteTargetWindows* pasteTargets_ = nullptr;
    std::unique_ptr<PasteHelper> pasteHelper_;
    std::uint64_t generation_ = 0;
    std::optional<std::uint64_t> pendingActivation_;
    std::optional<TimerHandle> activationPoll_;
    std::optional<TimerHandle> activationTimeout_;
    // Guards the pastes left on the main executor.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace velmora
