/*
 * Shows the clipboard history popup over the desktop and takes it away again. The view model is
 * made first and the panel later, either after the history's first page or when a showing needs
 * it. A showing refreshes stale content, places and shows the panel, installs the dismissal
 * monitors and then checks the keyboard focus a few times. Reports from those monitors go through
 * the dismissal policy, and a chosen route ends in hideClipboardPopup, which undoes the showing's
 * state. Work left on the executor or in the host carries a weak alive_ token and does nothing
 * once the object is gone.
 */
#include "app/shell/ShellPopup.hpp"

#include "app/popup/PopupInlineEditor.hpp"

#include "app/crypto/LockBoundarySource.hpp"
#include "app/design/GlassBackgroundStyle.hpp"
#include "app/desktop/PopupPlacement.hpp"
#include "app/desktop/hotkeys/GlobalHotkeys.hpp"
#include "app/desktop/hotkeys/HotkeyGrabber.hpp"
#include "app/diagnostics/TelemetryMeasurement.hpp"
#include "app/model/PopupVisibilityRoad.hpp"
#include "app/popup/ClipboardPopupViewModel.hpp"
#include "app/popup/PopupActionsPane.hpp"
#include "app/popup/PopupDetailEdits.hpp"
#include "app/popup/PopupListFilters.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupListSearch.hpp"
#include "app/popup/list/PopupImageCaches.hpp"
#include "app/security/auth/AuthBoundary.hpp"
#include "app/security/auth/BiometricRevealGate.hpp"
#include "app/security/auth/RevealRefusalRecorder.hpp"
#include "app/shell/PopupActivationPolicy.hpp"
#include "app/shell/ShellHost.hpp"
#include "app/shell/ShellServices.hpp"
#include "app/shell/statusitem/StatusItemMenuSupport.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/JoinHandle.hpp"


#include <utility>

namespace velmora {

namespace {

// The way the popup went, for whoever follows the popup in the log.
const char* popupHideRouteName(ShellHost::HideRoute route) {
    switch (route) {
    case ShellHost::HideRoute::restorePrevious:
        return "back to the window before";
    case ShellHost::HideRoute::yieldToPasteTarget:
        return "for a paste";
    case ShellHost::HideRoute::userMovedAway:
        return "the user moved away";
    case ShellHost::HideRoute::keepFocus:
        return "keeping the focus";
    }
    // Reached only by a value outside the enumerators above. Having no default in the switch lets
    // a compiler warn when a new route is left unnamed.
    return "another way";
}

} // namespace

namespace {

using Trigger = PopupDismissalPolicy::Trigger;

// Sleep, a session switched away, a locked screen and a started screensaver count as boundaries.
// Every other event gives false, didWake among them, which the observer handles on its own.
bool isPopupLockBoundary(LockBoundaryEvent event) {
    switch (event) {
    case LockBoundaryEvent::willSleep:
    case LockBoundaryEvent::screensDidSleep:
    case LockBoundaryEvent::sessionDidResignActive:
    case LockBoundaryEvent::screenLocked:
    case LockBoundaryEvent::screensaverDidStart:
        return true;
    default:
        return false;
    }
}

} // namespace

// The authenticator is wrapped in a recorder so that gatedReveal can ask, after a denial, whether
// the check was unable to run. No view model or panel is made here; both wait for
// createPersistentPopup and buildPopupPanel.
ShellPopup::ShellPopup(Dependencies dependencies)
    : services_(dependencies.services), host_(dependencies.host), popupHost_(dependencies.popupHost),
      main_(dependencies.main), menuSupport_(dependencies.menuSupport), logger_(std::move(dependencies.logger)),
      pasteTargets_(dependencies.pasteTargets), hotkeyGrabber_(dependencies.hotkeyGrabber),
      shortcutText_(std::move(dependencies.shortcutText)),
      repaintStatusItem_(std::move(dependencies.repaintStatusItem)),
      makePopupViewModel_(std::move(dependencies.makePopupViewModel)),
      revealAuthenticator_(std::make_shared<RevealRefusalRecorder>(std::move(dependencies.revealAuthenticator))),
      revealGate_(std::make_unique<BiometricRevealGate>(dependencies.services.settings(), dependencies.main,
                                                        popupAuthenticationTimeout)),
      lockBoundaries_(dependencies.lockBoundaries), popupImageCaches_(dependencies.popupImageCaches) {}

// Defined here, where the view model and the gate are complete types: the header only declares
// them forward, and a unique_ptr needs the full type to delete its object.
ShellPopup::~ShellPopup() = default;

// --- building ----------------------------------------------------------------------------------

PopupPanelHost::PopupShowing ShellPopup::popupShowingBinding() {
    std::weak_ptr<bool> alive = alive_;
    ShellHost::PopupShowing showing;
    // The token is tested first, so the host is not touched through a popup that has been
    // destroyed.
    showing.get = [this, alive] {
        return alive.lock() && popupHost_.hasPopupPanel() && popupHost_.isPopupVisible();
    };
    showing.set = [this, alive](bool shown) {
        // Only a request to hide is acted on; showing goes through presentClipboardPopup. The hide
        // is posted rather than run inside the caller's setter, and is treated like the Escape
        // key, so the dismissal policy still has its say.
        if (shown) return;
        main_.post([this, alive] {
            if (alive.lock()) handlePopupDismissal(Trigger::escapeKey, std::nullopt, false);
        });
    };
    return showing;
}

// Does nothing once a model exists. After a failure the model stays null, so a later call tries
// again; a missing factory is logged once, a factory that returns null each time.
void ShellPopup::createPersistentPopup() {
    if (popupViewModel_) return;
    if (!makePopupViewModel_) {
        if (!saidNoPopupModel_) {
            saidNoPopupModel_ = true;
            logger_.error("No popup view model can be made here — the clipboard history cannot be shown");
        }
        return;
    }
    popupViewModel_ = makePopupViewModel_();
    if (!popupViewModel_) {
        logger_.error("The popup view model could not be made — the clipboard history cannot be shown");
        return;
    }
    // The hooks below hold this raw pointer while popupViewModel_ owns the model, so each must
    // check the token before using it.
    ClipboardPopupViewModel* model = popupViewModel_.get();
    std::weak_ptr<bool> alive = alive_;
    // The shortcut is looked up whenever the text is asked for, so the list does not hold on to an
    // old one.
    model->listPane().pasteFromStackShortcutText() = [this, alive]() -> std::optional<std::string> {
        if (!alive.lock() || !shortcutText_) return std::nullopt;
        return shortcutText_(GlobalHotkeys::pasteFromStack);
    };
    menuSupport_.hasSnippetDraft = [model, alive] {
        if (!alive.lock()) return false;
        // An open edit of an existing item is not a draft: only an edit whose target is newSnippet
        // answers true.
        const auto edit = model->inlineEditor().openEdit.get();
        return edit && edit->target == PopupInlineEdit::Target::newSnippet;
    };
    menuSupport_.beginSnippetDraft = [model, alive] {
        if (!alive.lock()) return;
        model->detailEdits().beginNewSnippetDraft();
    };
    menuSupport_.requestPopupSearchFocus = [this, alive](bool focus) {
        if (alive.lock() && popupHost_.hasPopupPanel()) popupHost_.focusPopupSearchField(focus);
    };
    // The panel's widgets are built once the history's launch has shown its first
    // page (or found none to show): building them takes the main thread for tens of
    // milliseconds, which the first page would otherwise wait for. A popup asked for
    // before then is built at once.
    services_.historyServices().afterLaunchFirstPage([this, alive] {
        // The token is checked here and again in the posted task, because the popup can be
        // destroyed between the two.
        if (!alive.lock()) return;
        main_.post([this, alive] {
            if (alive.lock()) buildPopupPanel();
        });
    });
}

void ShellPopup::buildPopupPanel() {
    // Safe to call repeatedly: it needs a model, and does nothing after either a success or a
    // failure. Both the deferred launch task and each showing come through here, and whichever is
    // first does the work.
    if (!popupViewModel_ || popupPanelBuilt_ || popupPanelFailed_) return;
    ClipboardPopupViewModel* model = popupViewModel_.get();
    if (!popupHost_.createPopupPanel(*model, popupShowingBinding())) {
        popupPanelFailed_ = true;
        logger_.error("The popup panel could not be created — the clipboard history cannot be shown");
        return;
    }
    popupPanelBuilt_ = true;
    // The amount is read once and used both for the build record and for the content, so the two
    // agree. refreshPopupHostingViewIfNeeded later asks the same record whether the setting has
    // moved on.
    const auto amount = LiquidGlassPreference::rawAmount(services_.settings());
    auto lifetime = popupHosting_.beginBuild(amount);
    popupHost_.buildPopupContent(std::move(lifetime), PopupHosting::injectedGlassAmount(amount));
    const auto frame = popupHost_.popupFrame();
    logger_.info("Persistent popup panel created ({}x{})",
                      {pub(frame ? frame->width : 0.0), pub(frame ? frame->height : 0.0)});
}

// --- showing -----------------------------------------------------------------------------------

void ShellPopup::gatedReveal(std::function<void()> present) {
    if (revealGate_->authInFlight()) {
        logger_.debug("A device-owner check is already showing — this request to show the history is dropped");
    }
    std::weak_ptr<bool> alive = alive_;
    auto onDenied = [this, alive] {
        if (!alive.lock()) return;
        logger_.info("Biometric gate cancelled/failed — keeping clipboard history hidden");
        // A check that could not run at all is said out loud: the popup is
        // not broken, it is locked and stays so.
        if (const auto reason = revealAuthenticator_->lastUnavailableReason()) {
            // A plain cancel or failed check leaves no reason and is only logged; the notice is
            // for a check that could not run.
            host_.showNotice("Clipboard history stays locked", *reason);
        }
    };
    // The present callback is handed to the gate and not called here, so the caller must not
    // assume the popup is showing when this returns.
    revealGate_->run(AuthBoundary::openHistory, revealAuthenticator_, std::move(onDenied), std::move(present));
}

// The count is the gate class's own and not that of revealGate_ alone, so a check started by
// another gate also counts as in flight.
int ShellPopup::popupAuthenticationsInFlight() const { return BiometricRevealGate::inFlightCount(); }

void ShellPopup::presentClipboardPopup(std::optional<ShellHost::Point> anchorPoint) {
    // Builds the panel now if the launch task has not got to it yet. This comes before the clock
    // starts, so the popup open measurement leaves out the panel's first build.
    buildPopupPanel();
    if (!popupHost_.hasPopupPanel()) {
        logger_.debug("No popup panel to present");
        return;
    }
    // Read before showPopup, after which the answer would no longer tell a new showing from a
    // repeated one. It decides whether browsing state is reset and what the visibility road is
    // told.
    const bool wasVisible = popupHost_.isPopupVisible();
    const auto started = main_.now();
    refreshPopupHostingViewIfNeeded(wasVisible);

    const auto screens = popupHost_.screens();
    // Without an anchor the popup is placed by the pointer. The size is that of the present frame,
    // or the placement minimum when the host has none to give.
    const ShellHost::Point reference = anchorPoint ? *anchorPoint : popupHost_.pointerLocation();
    const auto current = popupHost_.popupFrame();
    const PopupPlacement::Size size{current ? current->width : PopupPlacement::minimumWidth,
                                    current ? current->height : PopupPlacement::minimumHeight};
    // Taking the frame out with exchange makes it serve one showing only; the next one is worked
    // out from the pointer or anchor again.
    if (const auto restored = std::exchange(restoredFrame_, std::nullopt)) {
        popupHost_.placePopup(*restored, reference, false);
    } else {
        popupHost_.placePopup(PopupPlacement::frame(size, reference, anchorPoint.has_value(), screens), reference,
                              anchorPoint.has_value());
    }

    isShowingPopup_ = true;
    // The popup's motion follows the desktop's animation setting as it is now.
    if (popupViewModel_) popupViewModel_->listPane().setReduceMotion(host_.prefersReducedMotion());
    // A popup shown again within the delay keeps its decoded images.
    if (popupImageCaches_ != nullptr) popupImageCaches_->cancelPendingTrim();
    popupHost_.showPopup();
    const auto took = main_.now() - started;

    // Read when the popup goes or pastes, never for its first frame: the bus is not waited on here.
    const std::uint64_t showing = ++popupShowings_;
    std::weak_ptr<bool> alive = alive_;
    host_.askScreenReaderRunning([this, alive, showing](bool running) {
        // The count was raised for this showing and is raised again by a hide. If this showing is
        // number 1, hiding makes the count 2, and an answer still carrying 1 is dropped even when
        // the popup has since been shown again as number 3.
        if (!alive.lock() || showing != popupShowings_ || !popupHost_.isPopupVisible()) return;
        popupActivatedForVoiceOver_ = running;
    });
    installPopupDismissalMonitors();
    services_.diagnosticsServices().recordTelemetry("popup_opened");
    services_.diagnosticsServices().recordMeasurement(TelemetryMeasurement::popupOpen(took));
    logger_.debug("Popup opened in {} ms",
                       {pub(std::chrono::duration_cast<std::chrono::milliseconds>(took).count())});

    services_.popupVisibilityRoad().popupWillShow(PopupShowing{.alreadyVisible = wasVisible});
    // showPopup has just asked for the keyboard, and the window manager answers once it has
    // mapped the panel: whether the keyboard came is looked at after a retry interval, not at
    // once, when the answer cannot be there yet and asking again only adds round trips to the
    // X server and a second showing notice while the panel is being mapped.
    main_.postAfter(popupKeyFocusRetryInterval, [this, alive] {
        // Starts with 3 attempts, so the focus is looked at about 150, 300 and 450 ms after the
        // showing.
        if (alive.lock()) reassertPopupKeyFocus(popupKeyFocusAttempts);
    });
}

void ShellPopup::restoreClipboardPopup(std::optional<PopupPanelHost::Rect> frame, std::optional<std::string> origin) {
    // A popup already on screen keeps its frame and its origin; nothing of the restore is applied.
    if (popupHost_.isPopupVisible()) return;
    restoredFrame_ = std::move(frame);
    presentClipboardPopup(std::nullopt);
    // Presenting returns early when there is no panel and then leaves the frame unused. Clearing
    // it here keeps it from being applied to some later showing.
    restoredFrame_.reset();
    // The hide before this cleared the origin, so it is put back, but only if the popup really
    // came up.
    if (isShowingPopup_) popupOriginBundleID_ = std::move(origin);
}

bool ShellPopup::refreshPopupHostingViewIfNeeded(bool wasAlreadyVisible) {
    const auto amount = LiquidGlassPreference::rawAmount(services_.settings());
    if (!popupHosting_.isStale(amount)) return false;
    if (!popupViewModel_ || !popupHost_.hasPopupPanel()) return false;
    // A visible popup keeps its search and filters through the rebuild, since the user is working
    // with them. A hidden one goes back to an empty search, all categories, newest first and no
    // open category picker.
    if (!wasAlreadyVisible) {
        // Written only when different, so no needless change is announced.
        auto& model = *popupViewModel_;
        if (!model.listPane().search().searchText.get().empty()) model.listPane().search().setSearchText(std::string());
        if (model.listPane().filters().categoryFilter.get() != PopupFilterCategory::all)
            model.listPane().filters().setCategoryFilter(PopupFilterCategory::all);
        if (model.listPane().filters().aiCategoryFilter.get())
            model.listPane().filters().setAICategoryFilter(std::nullopt);
        if (model.listPane().filters().sortOrder.get() != ClipboardPopupViewModel::SortOrder::dateDescending) {
            model.listPane().filters().setSortOrder(ClipboardPopupViewModel::SortOrder::dateDescending);
        }
        model.actionsPane().closeCustomCategoryPicker();
    }
    auto lifetime = popupHosting_.beginBuild(amount);
    popupHost_.buildPopupContent(std::move(lifetime), PopupHosting::injectedGlassAmount(amount));
    return true;
}

void ShellPopup::reassertPopupKeyFocus(int attemptsRemaining) {
    if (!popupHost_.hasPopupPanel() || !popupHost_.isPopupVisible()) return;
    // A dialog the popup opened has the keyboard now, and the retries are over.
    if (popupHost_.hasDialogOverPopup()) return;
    if (!popupHost_.isPopupKey()) {
        popupHost_.makePopupKey();
        // Marked as a focus reassertion so that listeners can tell it from a new showing.
        services_.popupVisibilityRoad().popupWillShow(PopupShowing{.alreadyVisible = true, .focusReassertion = true});
    }
    // Looking goes on even when the popup has the keyboard, as it may lose it again while the
    // window settles. With 3 attempts the calls run with 3, 2 and 1, and the last one schedules
    // nothing.
    if (attemptsRemaining < 2) return;
    std::weak_ptr<bool> alive = alive_;
    main_.postAfter(popupKeyFocusRetryInterval, [this, alive, attemptsRemaining] {
        if (alive.lock()) reassertPopupKeyFocus(attemptsRemaining - 1);
    });
}

// --- the dismissal monitors ----------------------------------------------------------------

void ShellPopup::installPopupDismissalMonitors() {
    // Presenting a popup that is already visible installs again, so the earlier set is taken down
    // first and reports do not arrive twice.
    removePopupDismissalMonitors();
    std::weak_ptr<bool> alive = alive_;
    // Each report is acted on in a task of its own on the main executor.
    auto later = [this, alive](std::function<void()> work) {
        // Handling a report may hide the popup, which removes these very monitors. Posting lets
        // the host finish its callback before that happens.
        main_.post([alive, work = std::move(work)] {
            if (alive.lock()) work();
        });
    };
    ShellHost::PopupDismissalEvents events;
    events.outsidePress = [this, later](ShellHost::Point pointer, bool isLeftPress) {
        later([this, pointer, isLeftPress] { handlePopupDismissal(Trigger::outsideClick, pointer, isLeftPress); });
    };
    events.ownWindowPress = [this, later](ShellHost::Point pointer, bool isLeftPress) {
        later([this, pointer, isLeftPress] { handlePopupDismissal(Trigger::ownWindowClick, pointer, isLeftPress); });
    };
    events.activeWindowChanged = [this, later] { later([this] { handlePopupActiveWindowChange(); }); };
    // Events that are not presses carry no pointer and count as no left press.
    events.applicationDeactivated = [this, later] {
        later([this] { handlePopupDismissal(Trigger::appDeactivated, std::nullopt, false); });
    };
    events.workspaceChanged = [this, later] {
        later([this] { handlePopupDismissal(Trigger::activeSpaceChanged, std::nullopt, false); });
    };
    popupHost_.installPopupDismissalMonitors(std::move(events));
    // The gate class has one such hook for the whole process. Installing replaces what was there,
    // and removePopupDismissalMonitors clears it.
    BiometricRevealGate::setOnAllAuthenticationsCleared([this, alive] {
        if (alive.lock()) handlePopupAuthenticationsCleared();
    });

    if (lockBoundaries_ != nullptr) {
        // The subscription lasts as long as the token is held; removePopupDismissalMonitors ends
        // it by assigning an empty one.
        popupLockBoundaryObserver_ = lockBoundaries_->observe([this, later](LockBoundaryEvent event) {
            later([this, event] {
                if (isPopupLockBoundary(event)) {
                    handlePopupDismissal(Trigger::securityBoundary, std::nullopt, false);
                } else if (event == LockBoundaryEvent::didWake) {
                    // Waking leaves the popup alone; the tray shows the state it woke to.
                    if (repaintStatusItem_) repaintStatusItem_();
                }
            });
        });
    } else if (!saidNoLockBoundaries_) {
        saidNoLockBoundaries_ = true;
        logger_.notice("No session lock signals here: locking the screen or sleeping does not put the popup away");
    }
    popupMonitorsInstalled_ = true;
}

void ShellPopup::removePopupDismissalMonitors() {
    popupLockBoundaryObserver_ = ObservationToken();
    // The shared hook is cleared only if this popup had its monitors installed, so an extra call
    // to remove changes nothing there.
    if (popupMonitorsInstalled_) BiometricRevealGate::setOnAllAuthenticationsCleared({});
    if (!popupMonitorsInstalled_) return;
    popupMonitorsInstalled_ = false;
    popupHost_.removePopupDismissalMonitors();
}

void ShellPopup::handlePopupActiveWindowChange() {
    // A desktop that cannot name the window in front activated something nameless.
    std::optional<std::string> activated;
    if (pasteTargets_ != nullptr) {
        const auto front = pasteTargets_->activeWindow();
        // No window in front is no activation (the window manager passes through none between windows).
        if (!front) return;
        activated = front->bundleID;
    }
    // Our own windows and the application the popup was opened over do not count as moving away.
    // With an origin of "editor", "editor" coming forward is ignored, while "browser" goes on to
    // the dismissal below.
    if (activated && *activated == ownApplicationBundleID) return;
    if (activated && popupOriginBundleID_ && *activated == *popupOriginBundleID_) return;
    // A window without a name also ends up here. The policy still decides, so this does not
    // necessarily hide the popup.
    handlePopupDismissal(Trigger::appDeactivated, std::nullopt, false);
}

// Looks afresh at which application is in front once no check is left, and hides directly instead
// of asking the dismissal policy.
void ShellPopup::handlePopupAuthenticationsCleared() {
    if (!popupMonitorsInstalled_) return;
    if (!popupHost_.hasPopupPanel() || !popupHost_.isPopupVisible() || popupAuthenticationsInFlight() > 0)
        return;
    const auto front = pasteTargets_ != nullptr ? pasteTargets_->activeWindow() : std::nullopt;
    const std::optional<std::string> frontID = front ? front->bundleID : std::nullopt;
    // Unlike handlePopupActiveWindowChange, having no window in front, or no means of reading it,
    // counts here as the user having moved away.
    if (!frontID) {
        hideClipboardPopup(ShellHost::HideRoute::userMovedAway);
        return;
    }
    // The window of the system's authentication agent can still be in front just after the check
    // ends, and that is not the user leaving.
    if (PopupDismissalPolicy::authenticationAgentBundleIDs().count(*frontID) > 0) return;
    if (*frontID == ownApplicationBundleID) return;
    if (popupOriginBundleID_ && *frontID == *popupOriginBundleID_) return;
    hideClipboardPopup(ShellHost::HideRoute::userMovedAway);
}

// --- hiding ------------------------------------------------------------------------------------

void ShellPopup::hideClipboardPopup(ShellHost::HideRoute route) {
    popupHost_.hidePopup(route);
    // Keys typed after the shortcut and not yet handed to the popup go with it.
    if (hotkeyGrabber_ != nullptr) hotkeyGrabber_->releaseHeldKeyboard();
    // The host is asked to hide on every call, but the visibility road hears of it only if a
    // showing was under way, so a second hide is not announced.
    const bool wasShowing = isShowingPopup_;
    if (wasShowing) logger_.debug("Popup hidden ({})", {pub(popupHideRouteName(route))});
    // Lowered before the road is told, so a listener that asks isShowingPopup already gets false.
    isShowingPopup_ = false;
    if (wasShowing) services_.popupVisibilityRoad().popupDidHide();
    if (popupImageCaches_ != nullptr) {
        popupImageCaches_->popupDidHide(popupImageCacheTrimDelay);
    } else if (!saidNoPopupImageCaches_) {
        saidNoPopupImageCaches_ = true;
        logger_.notice("No image cache trimmer: the popup's pictures stay in memory while it is hidden");
    }
    // Monitors belong to one showing; the next presentClipboardPopup installs its own.
    removePopupDismissalMonitors();

    const std::optional<PasteTargetWindow>& target = pasteTarget_.window();
    // True only when both names are known, they match and the origin is not our own application.
    // This and the test below read the origin and the screen reader flag, so both are reset only
    // after the window has been brought back.
    const bool targetIsOrigin = target && target->bundleID && popupOriginBundleID_ &&
                                *popupOriginBundleID_ != ownApplicationBundleID &&
                                *target->bundleID == *popupOriginBundleID_;
    // Only a popup that took focus for a screen reader hands it back; the
    // target of a yield is brought forward by the paste that asked for it.
    if (target && popupActivatedForVoiceOver_ && route == ShellHost::HideRoute::restorePrevious && targetIsOrigin &&
        pasteTargets_ != nullptr) {
        if (!pasteTargets_->activate(*target)) {
            logger_.error("The window manager could not be asked to bring the previous window back");
        }
    }
    popupActivatedForVoiceOver_ = false;
    // An answer about the screen reader still on its way belongs to the showing that ended.
    ++popupShowings_;
    popupOriginBundleID_.reset();
}

void ShellPopup::handlePopupDismissal(PopupDismissalPolicy::Trigger trigger, std::optional<ShellHost::Point> pointer,
                                      bool isLeftPress) {
    PopupActivationPolicy::DismissalFacts facts;
    facts.popupVisible = popupHost_.hasPopupPanel() && popupHost_.isPopupVisible();
    // Reports are posted, so one can arrive after the popup has gone; it ends here without a
    // second hide.
    if (!facts.popupVisible) return;
    facts.popupFrame = popupHost_.popupFrame();
    facts.authenticationInFlight = popupAuthenticationsInFlight() > 0;

    PopupActivationPolicy::StatusItemPointer tray;
    tray.iconFrame = host_.statusItemFrame();
    // A deactivation comes without a pointer, so the host is asked where the pointer is and how
    // recent the last left press was. That is how a press on the tray icon is recognised as its
    // cause.
    if (tray.iconFrame && trigger == Trigger::appDeactivated) {
        const auto now = popupHost_.pointerState();
        tray.location = now.location;
        tray.leftButtonHeld = now.leftButtonHeld;
        tray.secondsSinceLeftPress = now.secondsSinceLeftPress;
    }
    facts.leftPressOnStatusItem = PopupActivationPolicy::isLeftPressOnStatusItem(trigger, pointer, isLeftPress, tray);

    const auto route = PopupActivationPolicy::dismissalRoute(trigger, pointer, isLeftPress, facts);
    // No route means the popup stays as it is.
    if (route) hideClipboardPopup(*route);
}

std::optional<PasteTargetWindow> ShellPopup::frontWindowAtRequest() {
    if (pasteTargets_ != nullptr) return pasteTargets_->activeWindow();
    // The flag keeps the notice to one per popup object, though this runs for each request.
    if (!saidNoPasteTargets_) {
        saidNoPasteTargets_ = true;
        logger_.notice("The window in front cannot be read on this desktop: pastes go to whatever window is in front");
    }
    return std::nullopt;
}

void ShellPopup::notePasteTarget(const std::optional<PasteTargetWindow>& front) {
    pasteTarget_.note(front);
    // Asked after note has updated the record, so the log tells what this request left behind.
    if (const auto& noWindow = pasteTarget_.noWindow()) {
        logger_.debug("The popup was asked for over {}: its paste only copies",
                      {pub(PasteTargetRecord::describe(*noWindow))});
    }
}

} // namespace velmora
