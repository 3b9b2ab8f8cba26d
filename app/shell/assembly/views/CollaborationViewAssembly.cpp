/*
 * Wires the join window's host to the collaboration managers and gives it a factory for the
 * browser. The managers are looked up at once, but the browser's services are gathered only when
 * the host calls the factory with a parent and a pinboard's ID. The factory keeps references to
 * the parts, the executor, the clock and the settings, so they must stay alive as long as it can
 * be called.
 */
#include "app/shell/assembly/views/CollaborationViewAssembly.hpp"

#include "app/collaboration/ClipboardManagerPinboardAccess.hpp"
#include "app/collaboration/CollaborationManager.hpp"
#include "app/collaboration/InvitationManager.hpp"
#include "app/collaboration/views/CollaborationWindowAssembly.hpp"
#include "app/history/ClipboardCopyBack.hpp"
#include "app/security/access/AccessControlManager.hpp"
#include "app/shell/JoinPinboardWindowPolicy.hpp"
#include "app/shell/assembly/CollaborationParts.hpp"
#include "app/shell/assembly/HistoryParts.hpp"
#include "app/shell/assembly/PolicyParts.hpp"
#include "platform/qt/QtMainExecutor.hpp"

namespace velmora {

std::unique_ptr<JoinPinboardWindowHost> CollaborationViewAssembly::joinPinboardWindows(
    CollaborationParts& collaboration, HistoryParts& history, PolicyParts& policy, QtMainExecutor& main,
    const Clock& clock, UserDefaults& settings, LockBoundarySource& lockBoundaries) {
    JoinPinboardWindowHost::Inputs joinWindow;
    joinWindow.main = &main;
    joinWindow.clock = &clock;
    joinWindow.collaborationManager = &collaboration.collaborationManager();
    joinWindow.invitationManager = &collaboration.invitationManager();
    joinWindow.lockBoundaries = &lockBoundaries;
    // After a join the window becomes the browser, over the live manager that let it open.
    joinWindow.makeBrowser = [&main, &clock, &settings, &collaboration, &history,
                              &policy](QWidget* parent, const std::string& pinboardID) -> QWidget* {
        // Asked on each call, so the choice rests on the manager's state at that moment, not when
        // the window was assembled. With no live manager the caller gets null and no services are
        // built.
        CollaborationManager* live = JoinPinboardWindowPolicy::liveManager(collaboration.collaborationManager());
        if (!live) return nullptr;
        CollaborationWindowServices services;
        services.main = &main;
        services.clock = &clock;
        services.defaults = &settings;
        services.invitationManager = &collaboration.invitationManager();
        services.clipboard = std::make_shared<ClipboardManagerPinboardAccess>(
            history.clips(), history.revisions(), history.launchLoad(), history.copyBack(), main);
        // The reference binds to the copy-back object itself, not to a local of the factory, so
        // this callback stays usable after the factory returns. True means only that the copy call
        // returned without throwing.
        services.copy = [&copyBack = history.copyBack()](const std::string& text, bool forceConceal) {
            copyBack.copyToClipboard(text, forceConceal);
            return true;
        };
        services.viewModelDependencies.accessControlManager = &policy.accessControlManager();
        services.containerManager = &collaboration.collaborationManager();
        // The raw pointer becomes shared ownership here, which requires that a shared_ptr already
        // owns the live manager.
        return CollaborationWindowAssembly::makeBrowser(parent, services, live->shared_from_this(),
                                                        Uuid::parse(pinboardID));
    };
    // Moving the inputs is fine for the factory, as its references point to the caller's objects
    // and not into this local.
    return std::make_unique<JoinPinboardWindowHost>(std::move(joinWindow));
}

} // namespace velmora
