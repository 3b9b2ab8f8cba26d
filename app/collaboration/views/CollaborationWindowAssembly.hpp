#pragma once

#include "app/collaboration/SharePinboardModel.hpp"
#include "app/collaboration/views/SharedPinboardView.hpp"
#include "app/settings/ViewModelDependencies.hpp"
#include "platform/foundation/Uuid.hpp"

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace velmora {

class Clock;
class CollaborationManager;
class CollaborationManagerFactory;
class CollaborationManagerProtocol;
class DesktopAnimationSetting;
class Executor;
class InvitationManager;
class PinboardClipboardAccess;
class UserDefaults;

// What the shared pinboard windows reach besides their collaboration manager. A service left
// out leaves the controls that need it saying they are not available.
struct CollaborationWindowServices {
    Executor* main = nullptr;         // required
    const Clock* clock = nullptr;     // required
    UserDefaults* defaults = nullptr; // the clip previews' redaction setting, the collaboration preferences
    InvitationManager* invitationManager = nullptr; // required
    // The history the pinboard detail reads its clips from and copies them through.
    std::shared_ptr<PinboardClipboardAccess> clipboard{};
    // The share sheet's concealed copy.
    SharePinboardModel::CopyText copy{};
    // The create sheet's view model is made from these (its collaboration manager is the window's).
    ViewModelDependencies viewModelDependencies{};
    // The collaboration settings: the application's manager and the maker of the sheet's own.
    CollaborationManagerProtocol* containerManager = nullptr;
    const CollaborationManagerFactory* managers = nullptr;
    DesktopAnimationSetting* animations = nullptr;
    std::function<QWidget*()> makeSecurityAuditPage{};
};

// Puts the shared pinboard windows together: the browser's detail column and every sheet it and
// the detail view open, each over the one live manager.
namespace CollaborationWindowAssembly {

// Throws std::invalid_argument without a main executor, a clock, an invitation manager or a manager.
SharedPinboardViewHooks browserHooks(const CollaborationWindowServices& services,
                                     std::shared_ptr<CollaborationManager> manager);

// The browser as a widget of `parent` (the join window's content after a join), opened on
// `initialPinboardID`.
QWidget* makeBrowser(QWidget* parent, const CollaborationWindowServices& services,
                     std::shared_ptr<CollaborationManager> manager, std::optional<Uuid> initialPinboardID);

} // namespace CollaborationWindowAssembly

} // namespace velmora
