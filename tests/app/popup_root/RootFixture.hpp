/*
 * Builds a PopupRootModel over the popup fixture's view model and puts test fields wherever the
 * root would reach the desktop. Some fields are answers that a test sets before or during a run;
 * others are lists and counters that it reads afterwards. makeRoot adopts clips, makes the model
 * and then calls buildRoot, and a test with special needs can take these steps itself. The helpers
 * for keys, edits, searches and visibility run the queued work before they return, so their
 * effects can be checked at once.
 */
#pragma once

#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupListSearch.hpp"
#include "app/popup/PopupPanes.hpp"
#include "app/popup/hover/PopupHoverPanels.hpp"
#include "app/popup/root/PopupHostLifetime.hpp"
#include "app/popup/root/PopupRootModel.hpp"
#include "app/sync/SyncStatusRoad.hpp"
#include "tests/app/popup/PopupFixture.hpp"
#include "tests/app/popup/ViewModelArrangement.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::testing {

// A card panel that records what the popup hands it and reports, as a real
// panel does, the identity of the payload it was given, held back or not.
class RecordingHoverPanel : public PopupHoverSidePanelController {
public:
    // Stores the call before reporting back, so the entry is already in updates if the callback
    // leads to more work. An empty callback is skipped.
    void update(const std::optional<PopupHoverPreviewPayload>& payload, bool isSuppressed,
                IdentityChange onActiveIdentityChange) override {
        updates.push_back({payload, isSuppressed});
        if (onActiveIdentityChange) onActiveIdentityChange(PopupHoverPreviewPayload::identityOf(payload));
    }
    // Counts the call and leaves updates alone, so the last entry there still holds the payload
    // from before the hide. No identity is reported from here.
    void hideImmediately() override { ++hides; }

    struct Update {
        std::optional<PopupHoverPreviewPayload> payload;
        bool suppressed = false;
    };
    std::vector<Update> updates;
    int hides = 0;
};

class RecordingContextMenuPanel : public PopupContextMenuPanelController {
public:
    void hideImmediately() override { ++hides; }
    int hides = 0;
};

// y moves the row without changing the clip: "r0" at 0 and "r0" at 40 share id and text but differ
// in rowFrame, so they compare as different payloads.
inline PopupHoverPreviewPayload rootHoverPayload(const std::string& itemID, double y = 0) {
    PopupHoverPreviewPayload payload;
    payload.itemID = itemID;
    payload.content.text = "text of " + itemID;
    payload.rowFrame = {0, y, 300, 40};
    return payload;
}

// A root model over the popup fixture's view model, with every desktop seam
// recorded.
class RootFixture : public PopupFixture {
protected:
    // Text clips r0…r(count-1), newest first, and a model and root over them.
    void makeRoot(int count = 3) {
        std::vector<VelmoraItem> items;
        // The second argument falls with the index: three clips get 100, 99 and 98, which puts r0
        // first. A count of 0 adopts an empty list.
        for (int i = 0; i < count; ++i) items.push_back(clip("r" + std::to_string(i), 100 - i));
        adopt(items);
        makeModel();
        buildRoot();
    }

    // The model must exist already, since it is dereferenced here. The panels, the lifetime and
    // the other dependencies are taken at this moment, so a test that replaces one has to build
    // the root again.
    void buildRoot() {
        PopupRootModel::Dependencies dependencies(popupPanesOf(*model), center, clock, main);
        dependencies.userDefaults = defaults.get();
        dependencies.syncStatus = &syncStatus;
        if (withPopupVisibility) dependencies.popupVisibility = &popupVisibility;
        dependencies.shellRequests = &shellRequests;
        dependencies.hostLifetime = lifetime;
        dependencies.hoverSidePanel = hoverPanel;
        dependencies.contextMenuPanel = menuPanel;
        dependencies.environment = environment();
        root = std::make_unique<PopupRootModel>(std::move(dependencies));
        // Attached after construction, so changes made inside the constructor are not counted,
        // while those from the work run on the next line are. A test should compare changes with
        // an earlier reading and not assume it starts at zero.
        root->setChangeReport([this] { ++changes; });
        runAll();
    }

    // The callbacks capture the fixture and read its fields when called, so a test can change an
    // answer after the root is built. distributionChannel is the exception: it is copied here, and
    // channel must be set before buildRoot.
    PopupRootModel::Environment environment() {
        PopupRootModel::Environment env;
        env.setShowing = [this](bool showing) { showingCalls.push_back(showing); };
        env.isShowingPopup = [this] { return shellShowing; };
        env.canSendKeystrokes = [this] { return keystrokesAllowed; };
        env.encryptionKeyUnavailable = [this] { return keyUnavailable; };
        env.syncUpgradeRequired = [this] { return syncUpgrade; };
        env.pendingUpdateProvider = [this] { return pendingUpdate; };
        env.distributionChannel = channel;
        env.captureHealth = [this] { return health; };
        // A restart also repairs the state, so the next captureHealth call answers healthy,
        // whatever a test had set before.
        env.restartCapture = [this] {
            ++captureRestarts;
            health = MonitoringPolicy::CaptureHealth::healthy();
        };
        env.refreshPasteboardAccessBehavior = [this] { ++pasteboardRefreshes; };
        env.pasteboardDeniedState = [this] { return deniedState; };
        env.isCapturePaused = [this] { return capturePaused; };
        env.timedPauseResumeDate = [this] { return pauseEnds; };
        env.openURL = [this](const std::string& url) { openedURLs.push_back(url); };
        env.resizePopup = [this](bool growing) { resizes.push_back(growing); };
        // registeredControls starts empty, so a control counts as disabled until a test adds its
        // target to the list.
        env.isControlEnabled = [this](PopupFocusOrder::Target target) {
            return std::find(registeredControls.begin(), registeredControls.end(), target) != registeredControls.end();
        };
        env.pressControl = [this](PopupFocusOrder::Target target) { pressedControls.push_back(target); };
        env.beginNewSnippetDraft = [this] { ++newSnippetDrafts; };
        return env;
    }

    // The popup shown by the shell, as the shell announces it.
    void postWillShow(PopupShowing showing = {}) {
        popupVisibility.popupWillShow(showing);
        runAll();
    }
    void postDidHide() {
        popupVisibility.popupDidHide();
        runAll();
    }

    // Keeps the root's answer from the moment of the key press, then runs the queued work, so the
    // caller gets the claim and can check the effects right away.
    bool press(const PopupKeyEvent& event, PopupRootModel::KeyPhase phase = PopupRootModel::KeyPhase::down) {
        const bool claimed = root->handleKeyPress(event, phase);
        runAll();
        return claimed;
    }

    // Opens an inline edit of clip `id` (the editor holds the keys unless told otherwise).
    void openEdit(const std::string& id, PopupInlineEdit::Target target = PopupInlineEdit::Target::content) {
        PopupInlineEdit edit;
        edit.itemID = id;
        edit.target = target;
        ClipboardPopupViewModelArrangement::openEdit(*model, edit);
        editing->editing = true;
        editing->editingID = id;
        runAll();
    }

    int hideRequests() const { return hidePosts; }

    // The screen shared or recorded, with the setting that hides clips then.
    void watchScreen(bool watched) {
        defaults->set(ClipboardPopupViewModel::hideClipsWhileScreenSharingKey, true);
        runAll();
        screenObserved.set(watched);
        runAll();
    }

    // Types a search and lets its pause pass.
    void search(const std::string& text) {
        model->listPane().search().setSearchText(text);
        main.advance(PopupListSearch::searchPause);
        runAll();
        main.advance(semanticDelay);
        runAll();
    }

    // Shared with the root and kept by the fixture, so what it holds, such as hoveredRowPayload,
    // outlives root.reset(). A test that wants a clean start must make a new one.
    std::shared_ptr<PopupHostLifetime> lifetime = std::make_shared<PopupHostLifetime>();
    std::shared_ptr<RecordingHoverPanel> hoverPanel = std::make_shared<RecordingHoverPanel>();
    std::shared_ptr<RecordingContextMenuPanel> menuPanel = std::make_shared<RecordingContextMenuPanel>();
    std::unique_ptr<PopupRootModel> root;

    bool shellShowing = true;
    bool keystrokesAllowed = true;
    bool keyUnavailable = false;
    bool syncUpgrade = false;
    // Where the sync's standing reaches the root.
    SyncStatusRoad syncStatus;
    bool capturePaused = false;
    std::optional<PopupRootModel::TimePoint> pauseEnds;
    std::optional<PopupRootModel::PendingUpdateReminder> pendingUpdate;
    PopupRootModel::DistributionChannel channel = PopupRootModel::DistributionChannel::direct;
    MonitoringPolicy::CaptureHealth health = MonitoringPolicy::CaptureHealth::healthy();
    std::optional<PasteboardAccessPolicy::EmptyState> deniedState;
    std::vector<PopupFocusOrder::Target> registeredControls;

    std::vector<bool> showingCalls;
    std::vector<bool> resizes;
    std::vector<std::string> openedURLs;
    std::vector<PopupFocusOrder::Target> pressedControls;
    int captureRestarts = 0;
    int pasteboardRefreshes = 0;
    int newSnippetDrafts = 0;
    int changes = 0;
    int hidePosts = 0;
    // Declared after hidePosts, so it is destroyed before the counter that its callback
    // increments.
    ObservationToken hideToken =
        center.addObserver(ClipboardPopupViewModel::hideClipboardPopup, [this](const Notification&) { ++hidePosts; });

    // The root goes first, while the fields and recorders its callbacks use still exist. The
    // runAll then finishes work that is still queued before those members are destroyed.
    ~RootFixture() override {
        root.reset();
        runAll();
    }
};

} // namespace velmora::testing
