/*
 * Connects the popup's model to the events that reach it from outside: notifications, the paste
 * stack, popup visibility, security lockdown and clip revisions. Handlers run either inside the
 * sender's call or on a later turn of the main executor, and the choice matters where state must
 * change before the sender goes on. The tokens are kept in observations_ and subscriptions_, and
 * handlers that use the model first check a weak pointer to alive_.
 */
#include "app/popup/ClipboardPopupViewModel.hpp"

#include "app/model/PopupVisibilityRoad.hpp"
#include "app/popup/PopupAIWriting.hpp"
#include "app/popup/PopupActionsPane.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupHistory.hpp"
#include "app/popup/PopupInlineEditing.hpp"
#include "app/popup/PopupListFilters.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupPasteStacking.hpp"
#include "app/popup/PasteStackManager.hpp"
#include "app/popup/PopupRowCaches.hpp"
#include "app/security/threats/SecurityLockdownRoad.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/runtime/Executor.hpp"

#include <algorithm>

namespace velmora {

// Meant to run once per model, since a second call would add a second set of observers and each
// event would be handled twice. Without a paste stack only the append confirmation is left out;
// the other bindings are still made.
void ClipboardPopupViewModel::setupBindings(PasteStackManager* pasteStack) {
    std::weak_ptr<bool> alive = alive_;
    // Handled in the poster's call, which must be on the main thread.
    auto onNow = [this, alive](const char* name, std::function<void(const Notification&)> handle) {
        observations_.push_back(center_.addObserver(name, [alive, handle = std::move(handle)](const Notification& n) {
            if (alive.lock()) handle(n);
        }));
    };
    // Handled on a later turn of the main executor, after the poster's call returned.
    auto onNextTurn = [this, alive](const char* name, std::function<void(const Notification&)> handle) {
        observations_.push_back(
            center_.addObserver(name, [this, alive, handle = std::move(handle)](const Notification& n) {
                // The task takes copies of the handler and the notification, because both must
                // last beyond the sender's call. The alive check sits inside the task, as the
                // model may go away between posting and running.
                main_.post([alive, handle, n] {
                    if (alive.lock()) handle(n);
                });
            }));
    };

    onNow(hideClipboardPopup, [this](const Notification&) { listPane_->handlePopupHideNotification(); });
    bindPopupVisibility();
    bindSecurityLockdown();
    if (pasteStack != nullptr) {
        // Heard in the stack's call, on the main thread.
        // The seams outlive the token, which goes with the model's observations.
        pasteStackAppends_ = std::make_unique<PasteStackCallback>([&seams = seams_](const PasteStackAppend& append) {
            seams.pasteStacking->confirmPasteStackAppend(append.depth, append.preview);
        });
        // The callback object is handed over by reference, so it has to exist before this call and
        // stay in its member while the connection lasts.
        observations_.push_back(pasteStack->appends().connect(*pasteStackAppends_));
    }
    onNow(PopupHistory::pasteStackDispenseFoundEmpty,
          [&seams = seams_](const Notification&) { seams.pasteStacking->confirmPasteStackEmpty(); });
    bindPasteStackRefusals();

    subscriptions_.push_back(
        history_.clips().clipboardItemsRevision().subscribe(main_, [this, alive](const std::uint64_t&) {
            if (!alive.lock()) return;
            seams_.aiWriting->reconcileAIWritingSources();
            listPane_->rowCaches().clipsChanged();
        }));
    // The category filter is reconciled before the list is rebuilt, so the rebuild does not use a
    // label that is no longer offered.
    onNextTurn(aiCategoriesDidChange, [this](const Notification&) {
        listPane_->filters().reconcileAICategoryFilter();
        listPane_->displayList().updateFilteredItems();
    });
}

void ClipboardPopupViewModel::bindPopupVisibility() {
    // The visibility road is optional; without one, only the hide notification reaches the list
    // pane.
    if (popupVisibility_ == nullptr) return;
    std::weak_ptr<bool> alive = alive_;
    // Heard in the shell's call, on the main thread, as it shows and hides the popup.
    popupShowings_ = std::make_unique<PopupVisibilityCallbacks>(
        [this, alive](const PopupShowing& showing) {
            if (alive.lock()) listPane_->handlePopupWillShow(showing);
        },
        [this, alive] {
            if (alive.lock()) listPane_->handlePopupDidHide();
        });
    observations_.push_back(popupVisibility_->connect(*popupShowings_));
}

void ClipboardPopupViewModel::bindSecurityLockdown() {
    if (securityLockdown_ == nullptr) return;
    std::weak_ptr<bool> alive = alive_;
    // This runs within the lockdown's own call, so by the time that call returns the action panel
    // is closed, revealed secrets are cleared and an inline edit has been reassessed. The reason
    // text passed in is not used.
    lockdowns_ = std::make_unique<SecurityLockdownCallback>([this, alive](const std::string&) {
        if (!alive.lock()) return;
        if (actionsPane_->actionPanel()) actionsPane_->closeActionPanel(true);
        clearRevealedSecrets();
        seams_.inlineEditing->reassessInlineEditSecrecy();
    });
    observations_.push_back(securityLockdown_->connect(*lockdowns_));
}

// Both refusals are handled within the poster's call, like those bound through onNow.
void ClipboardPopupViewModel::bindPasteStackRefusals() {
    std::weak_ptr<bool> alive = alive_;
    observations_.push_back(
        center_.addObserver(PopupHistory::pasteStackDispenseRefusedSecret, [this, alive](const Notification&) {
            if (alive.lock()) seams_.pasteStacking->confirmPasteStackRefusedSecret(true);
        }));
    observations_.push_back(
        center_.addObserver(PopupHistory::pasteStackDispenseFoundMissing, [this, alive](const Notification&) {
            if (alive.lock()) seams_.pasteStacking->confirmPasteStackEntryMissing();
        }));
}

} // namespace velmora
