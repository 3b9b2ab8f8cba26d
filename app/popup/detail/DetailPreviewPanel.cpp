#include "app/popup/detail/DetailPreviewPanel.hpp"

#include "app/history/PopupClipRules.hpp"
#include "app/popup/ClipboardPopupViewModel.hpp"
#include "app/popup/PopupHistory.hpp"

#include <memory>

namespace velmora {

namespace {

bool panelModelAlive(const std::weak_ptr<bool>& lifetime) {
    const auto held = lifetime.lock();
    return held && *held;
}

Task<void> panelRefreshFileTargets(std::weak_ptr<bool> lifetime, ClipboardPopupViewModel* model, VelmoraItem item) {
    if (!panelModelAlive(lifetime)) co_return;
    auto refresh = model->detailPane().refreshDetailFileTargets(std::move(item));
    co_await std::move(refresh);
}

} // namespace

DetailPreviewPanel DetailPreviewPanel::make(const VelmoraItem& item, ClipboardPopupViewModel& viewModel) {
    DetailPreviewPanel panel;
    panel.item = item;
    ClipboardPopupViewModel* model = &viewModel;
    const std::weak_ptr<bool> lifetime = viewModel.lifetime();
    const bool observed = viewModel.listPane().isBeingObserved().get();

    panel.isSecret = viewModel.listPane().isSecret(item);
    panel.isScreenObscured = observed;
    panel.isRedacted = viewModel.itemActions().shouldRedactPreview(item);
    if (const auto result = viewModel.displayList().searchResult(item)) panel.searchScore = result->score;
    // Read first, so that a change of the sync issues renders the pane again.
    (void)viewModel.listPane().syncIssuesGeneration().get();
    if (viewModel.detailPane().syncIssueCaption()) panel.syncIssueCaption = viewModel.detailPane().syncIssueCaption()(item.id);

    panel.onClose = [lifetime, model] {
        if (!panelModelAlive(lifetime)) return;
        model->detailPane().closeDetailPane();
    };
    if (viewModel.itemActions().canToggleSecretReveal(item)) {
        panel.onToggleReveal = [lifetime, model, item] {
            if (!panelModelAlive(lifetime)) return;
            (void)model->itemActions().toggleSecretReveal(item);
        };
    }
    if (!panel.isSecret && !observed) {
        panel.onOpenURL = [lifetime, model](const std::string& url) {
            if (panelModelAlive(lifetime)) model->itemActions().openWebURL(url);
        };
    }
    const bool showsFiles = item.contentTypes.contains(ClipboardContentType::file) &&
                            !item.contentTypes.contains(ClipboardContentType::image) && !observed;
    if (showsFiles) {
        panel.fileTargets = viewModel.detailPane().detailFileTargets(item);
        panel.onLoadFileTargets = [lifetime, model, item] { return panelRefreshFileTargets(lifetime, model, item); };
        panel.onQuickLookFiles = [lifetime, model](const std::vector<std::string>& paths) {
            if (!panelModelAlive(lifetime) || model->listPane().isBeingObserved().get() || paths.empty()) return;
            if (model->detailPane().quickLookPresenter()) model->detailPane().quickLookPresenter()(paths);
        };
        panel.onRevealInFinder = [lifetime, model](const std::vector<std::string>& paths) {
            if (!panelModelAlive(lifetime) || model->listPane().isBeingObserved().get() || paths.empty()) return;
            if (model->detailPane().finderRevealer()) model->detailPane().finderRevealer()(paths);
        };
    }
    panel.onPaneTextKeyboard = [lifetime, model](bool holds) {
        if (panelModelAlive(lifetime)) model->detailPane().paneTextKeyboardChanged(holds);
    };
    if (!observed && viewModel.detailPane().originDeviceLabel()) panel.originDeviceLabel = viewModel.detailPane().originDeviceLabel()(item);
    if (!observed && PopupClipRules::isEditable(item.contentTypes) && !(panel.isRedacted && panel.isSecret)) {
        panel.onEdit = [lifetime, model, item] {
            if (panelModelAlive(lifetime)) model->detailEdits().beginInlineEdit(item);
        };
    }
    if (!observed && !panel.isSecret) {
        panel.onEditNote = [lifetime, model, item] {
            if (panelModelAlive(lifetime)) model->detailEdits().beginInlineNoteEdit(item);
        };
    }
    panel.inlineEdit = viewModel.detailEdits().inlineEditFor(item.id);
    if (panel.inlineEdit) panel.editActions = PaneEditActions::make(*panel.inlineEdit, viewModel);
    // Whether the clip holds a secret is asked when the user copies, not at every render:
    // the scan reads the whole text.
    panel.onCopyText = [lifetime, model, item](const std::string& text) {
        if (!panelModelAlive(lifetime)) return;
        const bool conceal = PopupClipRules::detectedSecretReason(item).has_value();
        model->history().clipboard().copyToClipboard(text, conceal);
    };
    return panel;
}

DetailPreviewPanel::ContentOutcome DetailPreviewPanel::contentOutcome() const {
    if (!isRedacted) return ContentOutcome::typed;
    if (isSecret && !isScreenObscured) return ContentOutcome::masked;
    return ContentOutcome::screenObscured;
}

} // namespace velmora
