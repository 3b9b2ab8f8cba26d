#include "app/shell/assembly/views/PopupViewAssembly.hpp"

#include "app/capture/ClipboardCapture.hpp"
#include "app/desktop/hotkeys/GlobalHotkeys.hpp"
#include "app/desktop/hotkeys/KeyboardShortcuts.hpp"
#include "app/shell/ShellPopup.hpp"
#include "app/desktop/views/DesktopLinks.hpp"
#include "app/popup/PopupDetailEdits.hpp"
#include "app/popup/PopupDetailPane.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupPanes.hpp"
#include "app/popup/PasteStackManager.hpp"
#include "app/popup/PopupWritingPane.hpp"
#include "app/popup/QuickLookManager.hpp"
#include "app/popup/detail/DetailPaneServices.hpp"
#include "app/popup/hover/HoverSidePanelController.hpp"
#include "app/popup/linkpreview/LinkHoverMetadataFetcher.hpp"
#include "app/popup/list/PopupImageCaches.hpp"
#include "app/popup/root/PopupRootModel.hpp"
#include "app/popup/views/ClipboardItemsListView.hpp"
#include "app/popup/views/ClipboardPopupPanel.hpp"
#include "app/popup/views/DetailTypedContentView.hpp"
#include "app/popup/views/KeyboardNavSearchField.hpp"
#include "app/popup/views/PopupHoverSidePanel.hpp"
#include "app/popup/views/PopupRowImageLoader.hpp"
#include "app/popup/views/QuickLookPreviewWindow.hpp"
#include "app/popup/views/VelmoraClipboardPopup.hpp"
#include "app/popup/window/MultiClipPasteTip.hpp"
#include "app/design/FieldPaste.hpp"
#include "app/shell/AppDelegate.hpp"
#include "app/shell/assembly/DependencyContainer.hpp"
#include "app/shell/assembly/CaptureParts.hpp"
#include "app/shell/assembly/CategoryParts.hpp"
#include "app/shell/assembly/HistoryParts.hpp"
#include "app/shell/assembly/PopupParts.hpp"
#include "app/shell/DesktopSession.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/pasteboard/Pasteboard.hpp"
#include "platform/qt/QtMainExecutor.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/Task.hpp"

#include <QScrollBar>

namespace velmora {
namespace {

// A hover card's request for a link's page details: fetched (or taken from
// the fetcher's cache) and handed back on the main thread.
Task<void> loadHoverLinkDetails(LinkHoverMetadataFetcher& fetcher, std::string clipID, std::string url,
                                std::function<void(std::optional<LinkFetchedMetadata>)> done) {
    auto fetch = fetcher.fetchAndStore(std::move(clipID), std::move(url));
    auto fetched = co_await std::move(fetch);
    done(std::move(fetched));
}

} // namespace

QtPopupPanelHost::PopupWidgets PopupViewAssembly::popupWidgets(AppDependencies& dependencies, QtShellHost& host,
                                                          QtMainExecutor& main, const Clock& clock,
                                                          UserDefaults& settings, AppDelegate*& delegate,
                                                          std::optional<std::string> clipboardUnavailable,
                                                          bool globalShortcutsTaken,
                                                          const std::shared_ptr<FieldPaste>& fieldPaste) {
    QtPopupPanelHost::PopupWidgets widgets;
    widgets.makePanel = [&main, &settings](ClipboardPopupViewModel&, const ShellHost::PopupShowing&) {
        auto panel = std::make_unique<ClipboardPopupPanel>(main);
        if (!panel->enableFrameMemory("VelmoraClipboardPopup", settings)) {
            Logger("App").error("Popup frame autosave name was refused; the popup will not remember its size");
        }
        return std::unique_ptr<QWidget>(std::move(panel));
    };
    widgets.makeContent = [&dependencies, &host, &main, &clock, &settings, &delegate, clipboardUnavailable, &fieldPaste,
                           globalShortcutsTaken](QWidget& panel, ClipboardPopupViewModel& model,
                                                 const ShellHost::PopupShowing& showing,
                                                 std::shared_ptr<PopupHostLifetime> lifetime, double) -> QWidget* {
        const PopupPanes panes = popupPanesOf(model);
        PopupRootModel::Dependencies root(panes, dependencies.notificationCenter(), clock, main);
        root.userDefaults = &settings;
        root.pasteStack = &dependencies.history().pasteStackManager();
        root.syncStatus = &dependencies.syncStatusRoad();
        root.popupVisibility = &dependencies.popupVisibilityRoad();
        root.shellRequests = &dependencies.popupShellRequestRoad();
        root.hostLifetime = std::move(lifetime);
        auto& environment = root.environment;
        environment.setShowing = showing.set;
        environment.isShowingPopup = [&delegate] { return delegate != nullptr && delegate->popup().isShowingPopup(); };
        environment.canSendKeystrokes = [&host] { return host.isAccessibilityTrusted(); };
        environment.globalShortcutsTaken = [globalShortcutsTaken] { return globalShortcutsTaken; };
        environment.encryptionKeyUnavailable = [&dependencies] {
            return dependencies.vaultKeyServices().isActiveKeyUnavailable();
        };
        // For the whole run: the session's clipboard does not come back while Velmora runs.
        environment.clipboardUnwatched = [clipboardUnavailable]() -> std::optional<PopupClipboardUnwatchedNotice> {
            if (!clipboardUnavailable) return std::nullopt;
            return PopupClipboardUnwatchedNotice{DesktopSession::noClipboardTitle(),
                                                 DesktopSession::noClipboardMessage()};
        };
        environment.captureHealth = [&dependencies] {
            return dependencies.capture().clipboardCapture().captureHealth();
        };
        environment.restartCapture = [&dependencies] { dependencies.capture().restartCapture(); };
        environment.resizePopup = [](bool growing) { ClipboardPopupPanel::resizePopup(growing); };
        environment.isCapturePaused = [&dependencies] { return dependencies.capture().isCapturePaused(); };
        environment.timedPauseResumeDate = [&dependencies]() -> std::optional<PopupRootModel::TimePoint> {
            const auto date = dependencies.capture().timedPauseResumeDate();
            if (!date) return std::nullopt;
            return date->timePoint();
        };
        environment.turnSavingBackOn = [&dependencies] { dependencies.capture().resumeMonitoring(); };
        // Links from the popup (a clip's link, a settings page) open through the one opener.
        environment.openURL = [](const std::string& url) { DesktopLinks::open(url); };
        panes.itemActions.openURLInBrowser = [](const std::string& url) { DesktopLinks::open(url); };
        // The paste-stack chip names the shortcut that dispenses the stack.
        // The Space key on the pane's file controls previews or reveals the clip's files.
        environment.detailFileTargets = [panes](const VelmoraItem& item) { return panes.detail.detailFileTargets(item); };
        environment.quickLookPresenter = [panes](const std::vector<std::string>& paths) {
            if (panes.detail.quickLookPresenter()) panes.detail.quickLookPresenter()(paths);
        };
        environment.finderRevealer = [panes](const std::vector<std::string>& paths) {
            if (panes.detail.finderRevealer()) panes.detail.finderRevealer()(paths);
        };
        environment.beginNewSnippetDraft = [panes] { panes.edits.beginNewSnippetDraft(); };
        environment.stopAIWritingIfStreaming = [panes] { return panes.writing.stopAIWritingIfStreaming(); };
        environment.isAIWritingDraft = [panes] { return panes.writing.isAIWritingDraft(); };
        environment.categoryRules = [&dependencies] { return dependencies.categories().categoryRuleMatcher(); };
        // The hover cards beside the popup, in a window of their own that never takes focus.
        auto* hoverPanel = new PopupHoverSidePanel(&panel);
        auto hoverCards = std::make_shared<HoverSidePanelController>(
            main, *hoverPanel,
            [&dependencies, &main](const std::string& clipID, const std::string& url,
                                   std::function<void(std::optional<LinkFetchedMetadata>)> done) {
                auto load = loadHoverLinkDetails(dependencies.linkHoverMetadataFetcher(), clipID, url, std::move(done));
                (void)spawn(main, std::move(load));
            },
            &settings);
        root.hoverSidePanel = hoverCards;
        environment.pasteStackDispenseShortcut = [&delegate] {
            KeyboardShortcuts* shortcuts = delegate != nullptr ? delegate->keyboardShortcuts() : nullptr;
            return shortcuts != nullptr ? shortcuts->displayText(GlobalHotkeys::pasteFromStack) : std::string();
        };
        auto* content =
            new VelmoraClipboardPopup(panes, std::make_unique<PopupRootModel>(std::move(root)), main, settings, &panel);
        static_cast<ClipboardPopupPanel&>(panel).setContentWidget(content);
        content->setMultiClipTip(&dependencies.history().multiClipTip());
        // The text fields' pastes read the clipboard off the main thread.
        if (fieldPaste != nullptr) {
            content->searchField()->setFieldPaste(fieldPaste);
            content->itemsList()->setFieldPaste(fieldPaste);
        } else {
            Logger("App").error("The popup's text fields have no clipboard to paste from but Qt's own");
        }
        // A live scroll of the list takes the hover card away.
        QObject::connect(content->itemsList()->verticalScrollBar(), &QScrollBar::valueChanged, content,
                         [cards = std::weak_ptr<HoverSidePanelController>(hoverCards)] {
                             if (const auto held = cards.lock()) held->dismissFromScroll();
                         });
        // The rows' pictures: thumbnails, file icons, hover images and source applications' icons.
        PopupRowImageLoader::Services pictures;
        pictures.clips = panes.list.sharedClipList();
        pictures.fileThumbnails = dependencies.capture().fileThumbnailProvider();
        pictures.storedThumbnails = dependencies.capture().fileThumbnailStore();
        pictures.payloadFiles = dependencies.capture().clipPayloadFileReader();
        pictures.main = &main;
        pictures.background = &dependencies.backgroundExecutor();
        // Emptied a minute after the popup hides, kept when it shows again sooner.
        pictures.trimmer = &dependencies.popup().imageCaches();
        content->itemsList()->setImageLoader(new PopupRowImageLoader(pictures, content));
        // The detail pane's payloads and pictures, loaded off the UI thread.
        DetailPaneServices detail;
        detail.main = &main;
        detail.background = &dependencies.backgroundExecutor();
        detail.clips = panes.list.sharedClipList();
        detail.payloadFiles = dependencies.capture().clipPayloadFileReader();
        detail.fileThumbnails = dependencies.capture().fileThumbnailProvider();
        detail.storedThumbnails = dependencies.capture().fileThumbnailStore();
        detail.fieldPaste = fieldPaste;
        content->setDetailPaneServices(detail);
        // The detail pane's decoded pictures are purged with the rows' ones.
        dependencies.popup().imageCaches().addCache([] { DetailTypedContentView::emptyDetailImageCache(); });
        return content;
    };
    // A click in the file previewer keeps the popup open, like a click inside it.
    widgets.isCompanion = [&dependencies](const QWidget& window) {
        const auto* previewer = dynamic_cast<const QuickLookPreviewer*>(&window);
        return previewer != nullptr && previewer == dependencies.popup().quickLookManager().previewPanel();
    };
    widgets.placed = [](QWidget& panel, ShellHost::Point reference, bool anchored) {
        ClipboardPopupPanel::updateClosedAnchorOriginOnPresentation(&panel, reference, anchored,
                                                                    ClipboardPopupPanel::screensYUp());
    };
    widgets.focusSearchField = [](QWidget& panel, bool focus) {
        auto& popupPanel = static_cast<ClipboardPopupPanel&>(panel);
        if (focus) popupPanel.sendUnclaimedKeyboardHome();
    };
    return widgets;
}

} // namespace velmora
