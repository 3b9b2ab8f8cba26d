/*
 * Turns a bundle of services and one collaboration manager into the callbacks through which the
 * shared pinboard browser gets its detail column and opens its sheets. browserHooks checks the
 * services it cannot do without, then fills the optional hooks only when their services are
 * present. The hooks copy the bundle and share ownership of the manager, so they can run long
 * after the function has returned; what the bundle holds by plain pointer has to outlive them.
 * makeBrowser passes these hooks, with model sources over the same manager, to the browser view.
 */
#include "app/collaboration/views/CollaborationWindowAssembly.hpp"

#include "app/collaboration/CollaborationManager.hpp"
#include "app/collaboration/CollaborationViewModel.hpp"
#include "app/collaboration/CollaborationViewModelPinboardCreator.hpp"
#include "app/collaboration/JoinPinboardModel.hpp"
#include "app/collaboration/PinboardDetailModel.hpp"
#include "app/collaboration/SharedPinboardModel.hpp"
#include "app/collaboration/views/CollaborationWindows.hpp"
#include "app/collaboration/views/CreateSharedPinboardSheet.hpp"
#include "app/collaboration/views/InviteMemberSheet.hpp"
#include "app/collaboration/views/JoinPinboardView.hpp"
#include "app/collaboration/views/MemberDetailSheet.hpp"
#include "app/collaboration/views/MemberManagementSheet.hpp"
#include "app/collaboration/views/PinboardDetailView.hpp"
#include "app/collaboration/views/PinboardSettingsSheet.hpp"
#include "app/collaboration/views/ShareSheet.hpp"

#include <QDialog>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QVBoxLayout>

#include <stdexcept>
#include <utility>

namespace velmora {

namespace {

// Calls `closed` once `sheet` is gone.
void whenGone(QObject* sheet, const SharedPinboardViewHooks::Closed& closed) {
    // No sheet counts as one that is already gone: the caller is told at once and is not left
    // waiting for a signal that cannot come.
    if (!sheet) {
        if (closed) closed();
        return;
    }
    // The callback is copied, because the reference ends with this call. It runs from the sheet's
    // destructor, when the dialog's own part is already torn down, so it must not reach back into
    // the sheet. A sheet that is merely hidden does not trigger it; the sheets made here delete
    // themselves on close.
    QObject::connect(sheet, &QObject::destroyed, [closed] {
        if (closed) closed();
    });
}

MemberManagementSheet::Sources memberSources(const CollaborationWindowServices& services,
                                             const std::shared_ptr<CollaborationManager>& manager) {
    // manager.get() hands over a plain pointer, so the sources do not by themselves keep the
    // manager alive.
    return {services.main, manager.get(), services.invitationManager, services.clock};
}

ShareSheet::Sources shareSources(const CollaborationWindowServices& services,
                                 const std::shared_ptr<CollaborationManager>& manager) {
    ShareSheet::Sources sources;
    sources.main = services.main;
    sources.collaborationManager = manager.get();
    sources.clock = services.clock;
    sources.copy = services.copy;
    return sources;
}

PinboardDetailHooks detailHooks(const CollaborationWindowServices& services,
                                const std::shared_ptr<CollaborationManager>& manager) {
    // Both hooks capture the shared manager and so keep it alive for as long as the hooks exist.
    // The sources are built anew at each opening. The detail view names its pinboard by string,
    // where the browser's own hooks get a Uuid and convert it.
    PinboardDetailHooks hooks;
    hooks.openMemberManagement = [services, manager](QWidget* parent, const std::string& pinboardID) {
        openMemberManagementSheet(parent, memberSources(services, manager), pinboardID);
    };
    hooks.openShare = [services, manager](QWidget* parent, const std::string& pinboardID) {
        openShareSheet(parent, shareSources(services, manager), pinboardID);
    };
    return hooks;
}

// The join sheet of the browser: the same content as the join window, in a sheet that closes
// when the user cancels or has joined.
void openJoinSheet(QWidget* parent, const CollaborationWindowServices& services,
                   const std::shared_ptr<CollaborationManager>& manager, std::function<void(const Uuid&)> joined,
                   const SharedPinboardViewHooks::Closed& closed) {
    auto* sheet = new QDialog(parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowTitle(QString::fromUtf8(JoinPinboardModel::windowTitle));
    sheet->setFixedSize(480, 560);
    // The model's callbacks may run after the sheet has been deleted; the guarded pointer is null
    // by then and they skip the close.
    QPointer<QDialog> guard(sheet);
    JoinPinboardModel::Inputs inputs;
    inputs.clock = services.clock;
    inputs.invitationManager = services.invitationManager;
    inputs.collaborationManager = manager;
    inputs.onClose = [guard] {
        if (guard) guard->close();
    };
    // The joined pinboard is reported before the sheet closes. Closing deletes the dialog later,
    // from the event loop, so the caller hears `joined` first and `closed` after it.
    inputs.onJoined = [guard, joined = std::move(joined)](Uuid pinboardID) {
        if (joined) joined(pinboardID);
        if (guard) guard->close();
    };
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(
        new JoinPinboardView(JoinPinboardModel::make(std::move(inputs)), *services.main, *services.clock, sheet));
    whenGone(sheet, closed);
    // Returns at once; from here on the sheet lives until it is closed and deletes itself.
    sheet->open();
}

} // namespace

SharedPinboardViewHooks CollaborationWindowAssembly::browserHooks(const CollaborationWindowServices& services,
                                                                  std::shared_ptr<CollaborationManager> manager) {
    // Checked before a hook is made, which is why the hooks below can dereference the main
    // executor and the clock without looking again.
    if (!services.main || !services.clock || !services.invitationManager || !manager) {
        throw std::invalid_argument("the shared pinboard windows need a main executor, a clock, the invitation "
                                    "manager and a collaboration manager");
    }
    SharedPinboardViewHooks hooks;
    // The detail view reads its clips through the clipboard access. Making and rebinding come as a
    // pair: without the clipboard both hooks stay empty.
    if (services.clipboard) {
        hooks.makeDetail = [services, manager](QWidget* parent, PinboardBinding binding) {
            PinboardDetailModel::Sources sources;
            sources.main = services.main;
            sources.collaborationManager = manager;
            sources.clipboard = services.clipboard;
            sources.clock = services.clock;
            sources.defaults = services.defaults;
            return makePinboardDetailView(parent, std::move(binding), std::move(sources),
                                          detailHooks(services, manager));
        };
        hooks.rebindDetail = [](QWidget* detail, PinboardBinding binding) {
            rebindPinboardDetailView(detail, std::move(binding));
        };
    }
    hooks.openCreatePinboard = [services, manager](QWidget* parent, SharedPinboardViewHooks::Closed closed) {
        // A fresh copy for each opening, in which the window's manager replaces whatever
        // collaboration manager the bundle carried.
        ViewModelDependencies dependencies = services.viewModelDependencies;
        dependencies.collaborationManager = manager.get();
        Executor* main = services.main;
        const Clock* clock = services.clock;
        // Only a recipe: a view model is built each time the sheet calls it, from the copied
        // dependencies.
        auto makeCreator = [dependencies, main, clock]() -> std::shared_ptr<SharedPinboardCreator> {
            return std::make_shared<CollaborationViewModelPinboardCreator>(
                CollaborationViewModel::make(dependencies, *main, clock));
        };
        auto* sheet = new CreateSharedPinboardSheet(std::move(makeCreator), *main, *clock, parent);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        whenGone(sheet, closed);
        sheet->open();
    };
    hooks.openJoinPinboard = [services, manager](QWidget* parent, std::function<void(const Uuid&)> joined,
                                                 SharedPinboardViewHooks::Closed closed) {
        openJoinSheet(parent, services, manager, std::move(joined), closed);
    };
    // The settings need all three of these. The maker of the security audit page is not part of
    // the test and is passed on even when it is empty.
    if (services.defaults && services.containerManager && services.managers) {
        hooks.openCollaborationSettings = [services](QWidget* parent, SharedPinboardViewHooks::Closed closed) {
            CollaborationSettingsView::Collaborators collaborators;
            collaborators.main = services.main;
            collaborators.clock = services.clock;
            collaborators.defaults = services.defaults;
            collaborators.containerManager = services.containerManager;
            collaborators.managers = services.managers;
            CollaborationSettingsHooks settingsHooks;
            settingsHooks.makeSecurityAuditPage = services.makeSecurityAuditPage;
            // showSettings returns without waiting for the user, so the sheet still exists when
            // whenGone connects to it.
            whenGone(CollaborationWindows::showSettings(parent, std::move(collaborators), std::move(settingsHooks)),
                     closed);
        };
    }
    // The introduction needs only the defaults on top of the required services; the animation
    // setting may be null.
    if (services.defaults) {
        hooks.openCollaborationOnboarding = [services](QWidget* parent, SharedPinboardViewHooks::Closed closed) {
            whenGone(
                CollaborationWindows::showOnboarding(parent, *services.main, *services.defaults, services.animations),
                closed);
        };
    }
    // This hook and the next take no `closed` callback, so the browser is not told when these two
    // sheets go away.
    hooks.openShare = [services, manager](QWidget* parent, const Uuid& pinboardID) {
        openShareSheet(parent, shareSources(services, manager), pinboardID.uuidString());
    };
    hooks.openMemberManagement = [services, manager](QWidget* parent, const Uuid& pinboardID) {
        openMemberManagementSheet(parent, memberSources(services, manager), pinboardID.uuidString());
    };
    return hooks;
}

QWidget* CollaborationWindowAssembly::makeBrowser(QWidget* parent, const CollaborationWindowServices& services,
                                                  std::shared_ptr<CollaborationManager> manager,
                                                  std::optional<Uuid> initialPinboardID) {
    // Comes first for two reasons: a missing service throws before anything is built, and the
    // hooks need their share of the manager before it is moved into the sources below.
    SharedPinboardViewHooks hooks = browserHooks(services, manager);
    SharedPinboardModel::Sources sources;
    sources.main = services.main;
    sources.collaborationManager = std::move(manager);
    sources.invitationManager = services.invitationManager;
    sources.viewModelDependencies = services.viewModelDependencies;
    // `manager` is empty after the move, so the pointer is taken from the sources, which own a
    // share of the same manager.
    sources.viewModelDependencies->collaborationManager = sources.collaborationManager.get();
    sources.clock = services.clock;
    return new SharedPinboardView(std::move(sources), initialPinboardID, std::move(hooks), parent);
}

} // namespace velmora
