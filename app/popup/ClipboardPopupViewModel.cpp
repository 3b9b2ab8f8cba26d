#include "app/popup/ClipboardPopupViewModel.hpp"

#include "app/popup/menus/PopupRunLoop.hpp"

#include "app/history/ClipboardManager.hpp"
#include "app/popup/PopupInlineEditor.hpp"
#include "app/popup/PopupMultiClip.hpp"
#include "app/popup/ViewModelAIWriting.hpp"
#include "app/popup/ViewModelInlineEditing.hpp"
#include "app/popup/ViewModelPasteStacking.hpp"
#include "app/popup/list/RowShapeClassification.hpp"
#include "app/search/ScaleEnvelopeProbe.hpp"
#include "platform/foundation/MissingCollaborators.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/CancellationSource.hpp"
#include "platform/runtime/Executor.hpp"

namespace velmora {

ClipboardPopupViewModel::ClipboardPopupViewModel(Dependencies d)
    : highlightTiming_(std::make_shared<ExecutorPopupRunLoop>(d.main), d.clock),
      main_(d.main),
      clock_(d.clock),
      manager_(d.clipboardManager),
      center_(d.notificationCenter != nullptr ? *d.notificationCenter : d.clipboardManager.notificationCenter()),
      defaults_(d.userDefaults),
      maxVisibleItems_(d.maxVisibleItems.value_or(defaultMaxVisibleItems)),
      warmsCachesOffMain_(d.warmsCachesOffMain && d.background != nullptr),
      background_(d.background),
      semanticSearch_(std::move(d.semanticSearch)),
      categoryRules_(std::move(d.categoryRules)),
      screenObserved_(d.screenObserved),
      syncItemIssueIDs_(d.syncItemIssueIDs),
      recordSearchUsed_(std::move(d.recordSearchUsed)),
      recordSearchDuration_(std::move(d.recordSearchDuration)),
      inlineEditing_(std::move(d.inlineEditing)),
      pasteStacking_(std::move(d.pasteStacking)),
      aiWriting_(std::move(d.aiWriting)),
      searchDebouncer_(d.main, searchPause) {
    inlineEditor_ = std::make_unique<PopupInlineEditor>(*this, manager_);
    itemActions_ = std::make_unique<PopupItemActions>(*this, main_, manager_, center_, defaults_, itemActionHooks());
    classifyRowContent_ = std::move(d.classifyRowContent);
    MissingCollaborators missing;
    missing.note(static_cast<bool>(semanticSearch_), "semantic search", "the loaded clips are searched by keyword");
    missing.note(static_cast<bool>(categoryRules_), "category rules", "labels come from the clips alone");
    missing.note(screenObserved_ != nullptr, "screen observation", "clips are never hidden for screen sharing");
    missing.note(syncItemIssueIDs_ != nullptr, "sync status", "sync issues are not followed");
    missing.note(background_ != nullptr, "background executor",
                 "the keyword index is built on first search and rows are classified as they are drawn");
    missing.note(defaults_ != nullptr, "user defaults", "popup preferences are not remembered");
    missing.note(d.pasteStack != nullptr, "paste stack", "queueing on and pasting the paste stack refuse");
    aiWritingService_ = std::move(d.aiWritingService);
    missing.note(static_cast<bool>(aiWritingService_), "writing model", "the writing actions refuse");
    missing.report(logger_, "ClipboardPopupViewModel");
    if (!inlineEditing_) inlineEditing_ = std::make_shared<ViewModelInlineEditing>(*this);
    multiClip_ = std::make_unique<PopupMultiClip>(*this, d.background, d.pasteStack, d.multiClipTip);
    if (!pasteStacking_) pasteStacking_ = std::make_shared<ViewModelPasteStacking>(*this);
    if (!aiWriting_) aiWriting_ = std::make_shared<ViewModelAIWriting>(*this);
    // The rows' own classification unless a test gives another.
    if (!classifyRowContent_) {
        classifyRowContent_ = [](const ClipboardContentTypeSet& contentTypes, const std::string& content) {
            return RowShapeClassification::classifyContent(contentTypes, content);
        };
    }

    announce = [logger = logger_](const std::string& message) {
        logger.debug("Announcement: {}", {pub(message)});
    };
    announceHighlight = announce;
    // Without an accessibility layer the paste keystroke is never assumed possible.
    canAutoPaste = [] { return false; };
    isVoiceOverRunning = [] { return false; };

    if (defaults_ != nullptr) isPinnedSectionCollapsed.set(defaults_->boolForKey(pinnedSectionCollapsedKey));
    renderWindow.set(PopupRenderWindow{maxVisibleItems_, maxVisibleItems_, ""});
    hideClipsSetting_ = hidesClipsWhileSharing(defaults_);
    isBeingObserved.set(screenObserved_ != nullptr && screenObserved_->get() && hideClipsSetting_);

    setupBindings();
    updateFilteredItems();
    prewarmLoadedKeywordIndex();
    scheduleCacheWarmup();
}

ClipboardPopupViewModel::~ClipboardPopupViewModel() {
    *alive_ = false;
    cancelAIWritingTask();
    cancelSearchTask();
    cancelStoreRefresh();
    if (cacheWarmup_) cacheWarmup_->cancel();
}

void ClipboardPopupViewModel::arrangeInlineEdit(std::optional<PopupInlineEdit> edit) {
    if (edit) {
        inlineEditor_->open(std::move(*edit));
    } else {
        inlineEditor_->close();
    }
}

void ClipboardPopupViewModel::installInlineEditing(std::shared_ptr<PopupInlineEditing> editing) {
    if (editing) inlineEditing_ = std::move(editing);
}

void ClipboardPopupViewModel::installPasteStacking(std::shared_ptr<PopupPasteStacking> stacking) {
    if (stacking) pasteStacking_ = std::move(stacking);
}

void ClipboardPopupViewModel::installAIWriting(std::shared_ptr<PopupAIWriting> writing) {
    if (writing) aiWriting_ = std::move(writing);
}

const std::vector<VelmoraItem>& ClipboardPopupViewModel::loadedClips() { return *loadedClipsSnapshot(); }

std::shared_ptr<const std::vector<VelmoraItem>> ClipboardPopupViewModel::loadedClipsSnapshot() {
    const std::uint64_t revision = manager_.clipListRevision();
    if (!hasLoadedClips_ || revision != loadedClipsRevision_) {
        const auto& items = manager_.clipboardItems();
        loadedClips_ = std::make_shared<const std::vector<VelmoraItem>>(items.begin(), items.end());
        loadedClipsRevision_ = revision;
        hasLoadedClips_ = true;
    }
    return loadedClips_;
}

ClipboardHistoryPolicy ClipboardPopupViewModel::historyPolicy() const { return manager_.historyPolicy(); }

PopupCategoryRules ClipboardPopupViewModel::currentCategoryRules() const {
    return categoryRules_ ? categoryRules_() : PopupCategoryRules{};
}

std::int64_t ClipboardPopupViewModel::reachableHistoryCount() const {
    const auto loaded = static_cast<std::int64_t>(manager_.clipboardItems().size());
    const auto rows = static_cast<std::int64_t>(manager_.historyHeaderTable().count());
    return std::max<std::int64_t>(std::max(loaded, rows), 0);
}

PopupFilterCategory ClipboardPopupViewModel::cachedPrimaryCategory(const VelmoraItem& item) {
    auto found = categoryCache_.find(item.id);
    if (found != categoryCache_.end() && found->second.isAuthored == item.isAuthored() &&
        found->second.contentTypes == item.contentTypes && found->second.content == item.content) {
        return found->second.category;
    }
    const PopupFilterCategory category = primaryCategory(item.isAuthored(), item.contentTypes, item.content);
    categoryCache_[item.id] = CategoryCacheEntry{item.isAuthored(), item.contentTypes, item.content, category};
    return category;
}

bool ClipboardPopupViewModel::categoryCacheHit(const VelmoraItem& item) const {
    const auto found = categoryCache_.find(item.id);
    return found != categoryCache_.end() && found->second.isAuthored == item.isAuthored() &&
           found->second.contentTypes == item.contentTypes && found->second.content == item.content;
}

void ClipboardPopupViewModel::prewarmLoadedKeywordIndex() {
    if (background_ == nullptr) return;
    auto snapshot = loadedClipsSnapshot();
    const std::uint64_t revision = loadedClipsRevision_;
    background_->post([snapshot, revision] { ScaleEnvelopeProbe::prewarmKeywordIndex(*snapshot, revision); });
}

void ClipboardPopupViewModel::forceRefresh() {
    prewarmLoadedKeywordIndex();
    updateFilteredItems();
}

} // namespace velmora
