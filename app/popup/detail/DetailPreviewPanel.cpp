#include "app/popup/detail/DetailPreviewPanel.hpp"

#include "app/history/PopupClipRules.hpp"
#include "app/model/classification/ContentClassifier.hpp"
#include "app/popup/ClipboardPopupViewModel.hpp"
#include "app/popup/PopupHistory.hpp"
#include "app/popup/SmartContentTypeDetector.hpp"

#include <algorithm>
#include <cctype>
#include <memory>

namespace velmora {

namespace {

// A colour is at most seven visible ASCII characters; a text with more is no colour, and
// a long one is not trimmed and matched whole at every render.
bool panelMayBeHexColor(std::string_view text) {
    int visible = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80 && byte > 0x20 && byte != 0x7f && ++visible > 7) return false;
    }
    return true;
}

// How much of a text the code test reads.
constexpr std::size_t panelCodeProbeLength = 5000;

bool panelModelAlive(const std::weak_ptr<bool>& lifetime) {
    const auto held = lifetime.lock();
    return held && *held;
}

bool panelStartsWithCaseless(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t index = 0; index < prefix.size(); ++index) {
        const auto lower = static_cast<char>(std::tolower(static_cast<unsigned char>(text[index])));
        if (lower != prefix[index]) return false;
    }
    return true;
}

// The first `length` bytes of a text, never cutting a UTF-8 sequence in two.
std::string_view panelUTF8Prefix(std::string_view text, std::size_t length) {
    if (text.size() <= length) return text;
    std::size_t end = length;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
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

DetailPreviewPanel::ContentKind DetailPreviewPanel::contentKind(const VelmoraItem& item, std::string_view content) {
    if (item.contentTypes.contains(ClipboardContentType::image)) return ContentKind::image;
    if (item.contentTypes.contains(ClipboardContentType::file)) return ContentKind::file;
    if (panelMayBeHexColor(content) && SmartContentTypeDetector::isHexColor(content)) return ContentKind::color;
    if (item.contentTypes.contains(ClipboardContentType::url) || panelStartsWithCaseless(content, "http://") ||
        panelStartsWithCaseless(content, "https://")) {
        return ContentKind::url;
    }
    if (!content.empty() && (content.front() == '{' || content.front() == '[')) return ContentKind::json;
    if (ContentClassifier::isCode(panelUTF8Prefix(content, panelCodeProbeLength))) return ContentKind::code;
    return ContentKind::text;
}

DetailPreviewPanel::ContentOutcome DetailPreviewPanel::contentOutcome() const {
    if (!isRedacted) return ContentOutcome::typed;
    if (isSecret && !isScreenObscured) return ContentOutcome::masked;
    return ContentOutcome::screenObscured;
}

std::optional<DetailPreviewPanel::EditLine> DetailPreviewPanel::editLine(const VelmoraItem& item) {
    if (!item.edit) return std::nullopt;
    return EditLine{std::string(item.edit->detailLabel()), item.edit->adoptedAt.value_or(item.edit->editedAt)};
}

DetailPreviewPanel::BoundedCount DetailPreviewPanel::wordCount(std::string_view text, std::optional<std::size_t> limit) {
    const std::size_t readable = std::min(text.size(), limit.value_or(defaultCountLimit));
    BoundedCount result;
    bool afterSeparator = true;
    for (std::size_t index = 0; index < readable; ++index) {
        const char byte = text[index];
        const bool separator = byte == '\t' || byte == '\n' || byte == '\r' || byte == ' ';
        if (!separator && afterSeparator) ++result.count;
        afterSeparator = separator;
    }
    result.isCapped = text.size() > readable;
    return result;
}

DetailPreviewPanel::BoundedCount DetailPreviewPanel::lineCount(std::string_view text, std::optional<std::size_t> limit) {
    const std::size_t readable = std::min(text.size(), limit.value_or(defaultCountLimit));
    const std::string_view read = text.substr(0, readable);
    BoundedCount result;
    result.count = 1 + static_cast<std::int64_t>(std::count(read.begin(), read.end(), '\n'));
    result.isCapped = text.size() > readable;
    return result;
}

} // namespace velmora
