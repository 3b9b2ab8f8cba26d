/*
 * Builds the detail pane's snapshot for one clip and says which kind of content it shows. The make
 * function reads the popup's panes once, copies what it finds into the panel and attaches
 * callbacks where the clip's state allows the action. An empty callback therefore means that the
 * action is not offered, and DetailPaneHeading relies on this for its buttons. The callbacks
 * capture raw pointers to the panes together with a weak lifetime token, which they test before
 * using the pointers.
 */
#include "app/popup/detail/DetailPreviewPanel.hpp"

#include "app/history/PopupClipRules.hpp"
#include "app/popup/PopupDetailEdits.hpp"
#include "app/popup/PopupDetailPane.hpp"
#include "app/popup/PopupHistory.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupListSearch.hpp"
#include "app/popup/PopupPanes.hpp"

#include <memory>

namespace velmora {

namespace {

// The popup counts as alive only if the token still exists and holds true, so setting it to false
// is enough to silence the callbacks while something still holds it.
bool panelModelAlive(const std::weak_ptr<bool>& lifetime) {
    const auto held = lifetime.lock();
    return held && *held;
}

// The parameters are taken by value because the coroutine may suspend after the caller's arguments
// are gone. The token is tested before `detail` is used.
Task<void> panelRefreshFileTargets(std::weak_ptr<bool> lifetime, PopupDetailPane* detail, VelmoraItem item) {
    if (!panelModelAlive(lifetime)) co_return;
    auto refresh = detail->refreshDetailFileTargets(std::move(item));
    co_await std::move(refresh);
}

} // namespace

DetailPreviewPanel DetailPreviewPanel::make(const VelmoraItem& item, const PopupPanes& panes) {
    DetailPreviewPanel panel;
    panel.item = item;
    PopupListPane* list = &panes.list;
    PopupDetailPane* detail = &panes.detail;
    PopupDetailEdits* edits = &panes.edits;
    PopupItemActions* actions = &panes.itemActions;
    const std::weak_ptr<bool> lifetime = panes.lifetime;
    // Read once, so that the fields and callbacks of this snapshot agree on whether the screen is
    // observed.
    const bool observed = list->isBeingObserved().get();

    panel.isSecret = list->isSecret(item);
    panel.isScreenObscured = observed;
    panel.isRedacted = actions->shouldRedactPreview(item);
    if (const auto result = list->search().searchResult(item)) panel.searchScore = result->score;
    // Read first, so that a change of the sync issues renders the pane again.
    (void)list->syncIssuesGeneration().get();
    if (detail->syncIssueCaption()) panel.syncIssueCaption = detail->syncIssueCaption()(item.id);

    panel.onClose = [lifetime, detail] {
        if (!panelModelAlive(lifetime)) return;
        detail->closeDetailPane();
    };
    if (actions->canToggleSecretReveal(item)) {
        panel.onToggleReveal = [lifetime, actions, item] {
            if (!panelModelAlive(lifetime)) return;
            (void)actions->toggleSecretReveal(item);
        };
    }
    if (!panel.isSecret && !observed) {
        panel.onOpenURL = [lifetime, actions](const std::string& url) {
            if (panelModelAlive(lifetime)) actions->openWebURL(url);
        };
    }
    // A clip that carries both a file and an image is left out and gets no file callbacks.
    const bool showsFiles = item.contentTypes.contains(ClipboardContentType::file) &&
                            !item.contentTypes.contains(ClipboardContentType::image) && !observed;
    if (showsFiles) {
        panel.fileTargets = detail->detailFileTargets(item);
        panel.onLoadFileTargets = [lifetime, detail, item] { return panelRefreshFileTargets(lifetime, detail, item); };
        panel.onQuickLookFiles = [lifetime, list, detail](const std::vector<std::string>& paths) {
            // Observation is asked again at the time of the call, since it may have begun after
            // this panel was built.
            if (!panelModelAlive(lifetime) || list->isBeingObserved().get() || paths.empty()) return;
            if (detail->quickLookPresenter()) detail->quickLookPresenter()(paths);
        };
        panel.onRevealInFinder = [lifetime, list, detail](const std::vector<std::string>& paths) {
            if (!panelModelAlive(lifetime) || list->isBeingObserved().get() || paths.empty()) return;
            if (detail->finderRevealer()) detail->finderRevealer()(paths);
        };
    }
    panel.onPaneTextKeyboard = [lifetime, detail](bool holds) {
        if (panelModelAlive(lifetime)) detail->paneTextKeyboardChanged(holds);
    };
    if (!observed && detail->originDeviceLabel()) panel.originDeviceLabel = detail->originDeviceLabel()(item);
    // Editing is withheld from a secret clip only while it is also redacted, so a secret that is
    // not redacted can be edited. The note's callback below is stricter and is absent for every
    // secret clip.
    if (!observed && PopupClipRules::isEditable(item.contentTypes) && !(panel.isRedacted && panel.isSecret)) {
        panel.onEdit = [lifetime, edits, item] {
            if (panelModelAlive(lifetime)) edits->beginInlineEdit(item);
        };
    }
    if (!observed && !panel.isSecret) {
        panel.onEditNote = [lifetime, edits, item] {
            if (panelModelAlive(lifetime)) edits->beginInlineNoteEdit(item);
        };
    }
    panel.inlineEdit = edits->inlineEditFor(item.id);
    // Set only beside an inline edit, so editActions is present exactly when inlineEdit is.
    if (panel.inlineEdit) panel.editActions = PaneEditActions::make(*panel.inlineEdit, panes);
    // Whether the clip holds a secret is asked when the user copies, not at every render:
    // the scan reads the whole text.
    panel.onCopyText = [lifetime, list, item](const std::string& text) {
        if (!panelModelAlive(lifetime)) return;
        // The scan looks at the whole clip, not at the selected text: copying one harmless word
        // from a clip with a detected secret is concealed too.
        const bool conceal = PopupClipRules::detectedSecretReason(item).has_value();
        list->history().clipboard().copyToClipboard(text, conceal);
    };
    return panel;
}

// The redaction flag decides first: without it the content is typed, even for a secret clip. A
// redacted secret is masked, but while the screen is obscured that gives way to screenObscured, as
// does any other redacted clip.
DetailPreviewPanel::ContentOutcome DetailPreviewPanel::contentOutcome() const {
    if (!isRedacted) return ContentOutcome::typed;
    if (isSecret && !isScreenObscured) return ContentOutcome::masked;
    return ContentOutcome::screenObscured;
}

} // namespace velmora
