/*
 * Builds what the hover card shows for a clip and carries out its buttons. hoverCardMetadata picks
 * the details and up to two actions by the kind of clip; a press comes back as an action and a
 * clip id, and performHoverCardAction looks the clip up afresh. Both do nothing for a secret or
 * redacted clip or while the screen is observed. When a file button finds no targets, a spawned
 * task refreshes the cached ones and then presents them.
 */
#include "app/popup/PopupDetailPane.hpp"

#include "app/model/VelmoraItem.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupItemAction.hpp"
#include "app/popup/PopupSelection.hpp"
#include "app/popup/PopupClipActions.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupSecretVerdicts.hpp"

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

// Blank text counts as missing, so the card gets no empty entry: spaces and a newline give none,
// while " Mail " gives "Mail".
std::optional<std::string> hoverCardTrimmed(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string trimmed = Text::trimmingSpacesAndNewlines(*text);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

// A clip that holds both a file and an image is not a file clip here, so it gets the buttons of
// the other kinds.
bool hoverCardIsFileClip(const VelmoraItem& item) {
    return item.contentTypes.contains(ClipboardContentType::file) &&
           !item.contentTypes.contains(ClipboardContentType::image);
}

} // namespace

// --- details and origin --------------------------------------------------------------------

PopupOriginDeviceResolution PopupDetailPane::originDeviceResolution(
    const VelmoraItem& item) const {
    // The default resolution is also the answer when no name lookup has been set.
    if (isScreenObserved() || !originDeviceNames_) return {};
    return originDeviceNames_(item);
}

std::optional<HoverCardMetadata> PopupDetailPane::hoverCardMetadata(
    const VelmoraItem& item, bool isImage, bool isLink, const std::vector<std::string>& resolvedFileURLs,
    std::optional<PopupSize> imagePixelSize) {
    // No value means no details at all, rather than a card with some of them left out.
    if (isScreenObserved() || ports_.secrets.shouldRedactPreview(item) || isSecret(item)) return std::nullopt;
    using ActionKind = HoverCardAction::Kind;
    HoverCardMetadata details;
    details.note = hoverCardTrimmed(item.note);
    if (item.metadata) details.sourceAppName = hoverCardTrimmed(item.metadata->sourceApplication);

    const HoverCardAction pin{ActionKind::togglePin, item.isPinned};
    std::optional<std::string> openable;
    if (hoverCardIsFileClip(item)) {
        // Targets the caller has already resolved win; otherwise the cache or the clip's text
        // supplies them.
        details.fileURLs = resolvedFileURLs.empty() ? detailFileTargets(item) : resolvedFileURLs;
        details.kindActions = {{ActionKind::quickLook, false}, {ActionKind::showInFinder, false}};
    } else if (isLink && (openable = WebURLOpenPolicy::openableURL(item.content))) {
        // The condition above has already stored the URL in `openable`. A link the open policy
        // turns down does not get here and is given edit or copy like other clips.
        details.kindActions = {{ActionKind::openLink, false}, pin};
        details.linkURLString = openable;
    } else {
        // A plain text clip gets edit and pin. An image or a colour gets copy and pin, even if its
        // other content types would allow editing.
        const bool editable = !isImage && !item.contentTypes.contains(ClipboardContentType::color) &&
                              PopupClipRules::isEditable(item.contentTypes);
        details.kindActions = {{editable ? ActionKind::edit : ActionKind::copy, false}, pin};
    }
    // The branches above give two buttons each; this keeps the limit if one of them grows.
    if (details.kindActions.size() > hoverCardActionLimit) details.kindActions.resize(hoverCardActionLimit);

    const PopupOriginDeviceResolution origin = originDeviceResolution(item);
    if (origin.kind == PopupOriginDeviceResolution::Kind::otherDevice) details.originDeviceName = origin.deviceName;
    details.copiedAt = item.timestamp;
    details.accessCount = item.accessCount;
    details.isPinned = item.isPinned;
    details.imagePixelSize = imagePixelSize;
    return details;
}

// --- the card's buttons ----------------------------------------------------------------------

std::optional<VelmoraItem> PopupDetailPane::hoverCardClip(const std::string& itemID) const {
    const auto matches = [&itemID](const VelmoraItem& item) { return item.id == itemID; };
    // Shown rows come first, then the loaded history, so a card whose row has just been filtered
    // out still finds its clip. The result is a copy and does not depend on either list.
    if (const auto shown = std::find_if(ports_.list.displayList().displayItems().begin(), ports_.list.displayList().displayItems().end(), matches);
        shown != ports_.list.displayList().displayItems().end()) {
        return *shown;
    }
    const auto& loaded = ports_.history.clips().clipboardItems();
    if (const auto found = std::find_if(loaded.begin(), loaded.end(), matches); found != loaded.end()) return *found;
    return std::nullopt;
}

void PopupDetailPane::selectHoveredClip(const VelmoraItem& item) {
    const auto shown = std::find_if(ports_.list.displayList().displayItems().begin(), ports_.list.displayList().displayItems().end(),
                                    [&item](const VelmoraItem& row) { return row.id == item.id; });
    // Without a row the selection stays put, and the caller's edit still goes ahead.
    if (shown == ports_.list.displayList().displayItems().end()) return;
    const int index = static_cast<int>(shown - ports_.list.displayList().displayItems().begin());
    // The index alone is not enough: if index 2 was selected for one clip and the rows have since
    // moved, row 2 may now be another clip, and the selection has to be set again.
    if (index == ports_.list.selection().selectedIndex() && ports_.list.selection().selectedItemID() == item.id) return;
    ports_.list.selection().setSelectedIndex(index);
}

// Repeats the checks made when the card was built, since the screen may have come under
// observation or the clip may have become secret while the card was up.
void PopupDetailPane::performHoverCardAction(const HoverCardAction& action, const std::string& itemID) {
    if (isScreenObserved()) return;
    const std::optional<VelmoraItem> found = hoverCardClip(itemID);
    if (!found) return;
    const VelmoraItem item = *found;
    if (ports_.secrets.shouldRedactPreview(item) || isSecret(item)) return;
    using ActionKind = HoverCardAction::Kind;
    switch (action.kind) {
    case ActionKind::togglePin:
        // The clip's pin state now, not the one the button was drawn with.
        ports_.clipActions.perform(PopupItemAction::togglePin(item.isPinned), item);
        return;
    case ActionKind::edit:
        // Selected first, so that the edit opens with its own row highlighted in the list.
        selectHoveredClip(item);
        ports_.clipActions.perform(PopupItemAction::plain(PopupItemAction::Kind::edit), item);
        return;
    case ActionKind::openLink:
        // Asks the policy again about the clip's present content instead of relying on the URL the
        // card was given.
        if (const auto url = WebURLOpenPolicy::openableURL(item.content)) ports_.clipActions.openWebURL(*url);
        return;
    case ActionKind::quickLook:
    case ActionKind::showInFinder: {
        const bool reveal = action.kind == ActionKind::showInFinder;
        const std::vector<std::string> targets = detailFileTargets(item);
        // Nothing is known yet, so the payload has to be read first. The task takes its own copy
        // of the clip and a weak hold on the pane, as both may be gone before it ends.
        if (targets.empty()) {
            spawn(ports_.main, presentHoverFileTargets(item, reveal, alive_));
            return;
        }
        // Either presenter may be unset, in which case the press has no effect.
        const auto& present = reveal ? finderRevealer_ : quickLookPresenter_;
        if (present) present(targets);
        return;
    }
    case ActionKind::copy:
        ports_.clipActions.perform(PopupItemAction::plain(PopupItemAction::Kind::copy), item);
        return;
    }
}

Task<void> PopupDetailPane::presentHoverFileTargets(VelmoraItem item, bool reveal, std::weak_ptr<bool> alive) {
    // Checked before the first use of a member, because the pane may go away between the spawn and
    // the start of the task.
    if (const auto held = alive.lock(); !held || !*held) co_return;
    auto refreshing = refreshDetailFileTargets(item);
    co_await std::move(refreshing);
    // The refresh also returns early when the pane is gone, so its return alone does not show that
    // members can still be read.
    if (const auto held = alive.lock(); !held || !*held) co_return;
    // The screen may have started being shared while the files were looked up.
    if (isScreenObserved()) co_return;
    // The refresh returns no value; its result is read back through the cache. If there are still
    // no targets, the press ends without a message.
    const std::vector<std::string> targets = detailFileTargets(item);
    if (targets.empty()) co_return;
    const auto& present = reveal ? finderRevealer_ : quickLookPresenter_;
    if (present) present(targets);
}

} // namespace velmora
