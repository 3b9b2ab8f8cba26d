/*
 * Builds what a clip's hover card shows and carries out its buttons. A card refers to its clip by
 * ID, so a button press looks the clip up again and repeats the secrecy checks before acting,
 * because both may have changed since the card was drawn. File buttons may need a lookup first;
 * that part runs as a coroutine and checks again after waiting.
 */
#include "app/popup/ClipboardPopupViewModel.hpp"

#include "app/desktop/WebURLOpenPolicy.hpp"
#include "app/history/PopupClipRules.hpp"
#include "app/popup/HoverCardMetadata.hpp"
#include "app/popup/PopupHistory.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/Executor.hpp"

#include <algorithm>

namespace velmora {

namespace {

// A card shows at most this many buttons.
constexpr std::size_t hoverCardActionLimit = 2;

std::optional<std::string> hoverCardTrimmed(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string trimmed = Text::trimmingSpacesAndNewlines(*text);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

// A clip holding both a file and an image counts as an image here, so it gets the copy and pin
// buttons, not the file ones.
bool hoverCardIsFileClip(const VelmoraItem& item) {
    return item.contentTypes.contains(ClipboardContentType::file) &&
           !item.contentTypes.contains(ClipboardContentType::image);
}

} // namespace

// --- details and origin --------------------------------------------------------------------

ClipboardPopupViewModel::OriginDeviceResolution ClipboardPopupViewModel::originDeviceResolution(
    const VelmoraItem& item) const {
    if (isBeingObserved.get() || !originDeviceNames) return {};
    return originDeviceNames(item);
}

std::optional<HoverCardMetadata> ClipboardPopupViewModel::hoverCardMetadata(
    const VelmoraItem& item, bool isImage, bool isLink, const std::vector<std::string>& resolvedFileURLs,
    std::optional<PopupSize> imagePixelSize) {
    // No metadata at all is given for a hidden or secret clip, so not even its note or source app
    // reaches the card.
    if (isBeingObserved.get() || itemActions_->shouldRedactPreview(item) || isSecret(item)) return std::nullopt;
    using ActionKind = HoverCardAction::Kind;
    HoverCardMetadata details;
    details.note = hoverCardTrimmed(item.note);
    if (item.metadata) details.sourceAppName = hoverCardTrimmed(item.metadata->sourceApplication);

    const HoverCardAction pin{ActionKind::togglePin, item.isPinned};
    std::optional<std::string> openable;
    if (hoverCardIsFileClip(item)) {
        // Files the caller has already resolved take precedence; the model's own targets are asked
        // for only when that list is empty.
        details.fileURLs = resolvedFileURLs.empty() ? detailFileTargets(item) : resolvedFileURLs;
        details.kindActions = {{ActionKind::quickLook, false}, {ActionKind::showInFinder, false}};
    } else if (isLink && (openable = WebURLOpenPolicy::openableURL(item.content))) {
        // The link shown and the button both depend on the URL policy accepting the content. A
        // link it turns down falls through to the last branch and gets edit or copy.
        details.kindActions = {{ActionKind::openLink, false}, pin};
        details.linkURLString = openable;
    } else {
        const bool editable = !isImage && !item.contentTypes.contains(ClipboardContentType::color) &&
                              PopupClipRules::isEditable(item.contentTypes);
        details.kindActions = {{editable ? ActionKind::edit : ActionKind::copy, false}, pin};
    }
    // Each branch above lists exactly two buttons, so nothing is cut now; a third one added at the
    // end of a list would be dropped here.
    if (details.kindActions.size() > hoverCardActionLimit) details.kindActions.resize(hoverCardActionLimit);

    const OriginDeviceResolution origin = originDeviceResolution(item);
    // A device name is given only when the clip came from another device; the other outcomes leave
    // it unset.
    if (origin.kind == OriginDeviceResolution::Kind::otherDevice) details.originDeviceName = origin.deviceName;
    details.copiedAt = item.timestamp;
    details.accessCount = item.accessCount;
    details.isPinned = item.isPinned;
    details.imagePixelSize = imagePixelSize;
    return details;
}

// --- the card's buttons ----------------------------------------------------------------------

std::optional<VelmoraItem> ClipboardPopupViewModel::hoverCardClip(const std::string& itemID) const {
    const auto matches = [&itemID](const VelmoraItem& item) { return item.id == itemID; };
    // The displayed rows are searched first, then all loaded clips, so a card still works after a
    // filter has taken its clip off the list. The result is a copy and does not depend on either
    // list staying unchanged.
    if (const auto shown = std::find_if(displayList_->displayItems().begin(), displayList_->displayItems().end(), matches);
        shown != displayList_->displayItems().end()) {
        return *shown;
    }
    const auto& loaded = history_.clips().clipboardItems();
    if (const auto found = std::find_if(loaded.begin(), loaded.end(), matches); found != loaded.end()) return *found;
    return std::nullopt;
}

void ClipboardPopupViewModel::selectHoveredClip(const VelmoraItem& item) {
    const auto shown = std::find_if(displayList_->displayItems().begin(), displayList_->displayItems().end(),
                                    [&item](const VelmoraItem& row) { return row.id == item.id; });
    // A clip that is not among the displayed rows has no index to select, so the selection stays
    // where it is.
    if (shown == displayList_->displayItems().end()) return;
    const int index = static_cast<int>(shown - displayList_->displayItems().begin());
    // The index alone is not enough: if the list changed and row 2 now holds another clip, index 2
    // still matches but the ID does not, and the selection must be set again.
    if (index == selection_->selectedIndex() && selection_->selectedItemID() == item.id) return;
    setSelectedIndex(index);
}

void ClipboardPopupViewModel::performHoverCardAction(const HoverCardAction& action, const std::string& itemID) {
    if (isBeingObserved.get()) return;
    const std::optional<VelmoraItem> found = hoverCardClip(itemID);
    if (!found) return;
    const VelmoraItem item = *found;
    if (itemActions_->shouldRedactPreview(item) || isSecret(item)) return;
    using ActionKind = HoverCardAction::Kind;
    switch (action.kind) {
    case ActionKind::togglePin:
        // The clip's pin state now, not the one the button was drawn with.
        itemActions_->perform(PopupItemAction::togglePin(item.isPinned), item);
        return;
    case ActionKind::edit:
        // The hovered row need not be the selected one, so it is selected before editing starts.
        selectHoveredClip(item);
        itemActions_->perform(PopupItemAction::plain(PopupItemAction::Kind::edit), item);
        return;
    case ActionKind::openLink:
        // The address is checked against the policy once more, and content that no longer passes
        // opens nothing.
        if (const auto url = WebURLOpenPolicy::openableURL(item.content)) itemActions_->openWebURL(*url);
        return;
    case ActionKind::quickLook:
    case ActionKind::showInFinder: {
        const bool reveal = action.kind == ActionKind::showInFinder;
        const std::vector<std::string> targets = detailFileTargets(item);
        if (targets.empty()) {
            // With no targets known yet, the lookup is started and this call returns at once; the
            // coroutine presents the files later.
            spawn(main_, presentHoverFileTargets(item, reveal, alive_));
            return;
        }
        const auto& present = reveal ? finderRevealer : quickLookPresenter;
        // Either presenter may be unset, in which case the button does nothing.
        if (present) present(targets);
        return;
    }
    case ActionKind::copy:
        itemActions_->perform(PopupItemAction::plain(PopupItemAction::Kind::copy), item);
        return;
    }
}

// The clip and the weak pointer are taken by value because the coroutine outlives the call that
// starts it. Both the pointer and the flag it leads to are tested before the model is touched.
Task<void> ClipboardPopupViewModel::presentHoverFileTargets(VelmoraItem item, bool reveal, std::weak_ptr<bool> alive) {
    if (const auto held = alive.lock(); !held || !*held) co_return;
    auto refreshing = refreshDetailFileTargets(item);
    co_await std::move(refreshing);
    // The model may have gone away during the wait, so this test must come before any member is
    // read, including isBeingObserved on the next check.
    if (const auto held = alive.lock(); !held || !*held) co_return;
    // The screen may have started being shared while the files were looked up.
    if (isBeingObserved.get()) co_return;
    // The targets are read again to pick up what the refresh found. If there are still none, the
    // request ends quietly and no second lookup is started.
    const std::vector<std::string> targets = detailFileTargets(item);
    if (targets.empty()) co_return;
    const auto& present = reveal ? finderRevealer : quickLookPresenter;
    if (present) present(targets);
}

} // namespace velmora
