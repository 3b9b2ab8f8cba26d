#include "app/popup/detail/DetailPreviewPanel.hpp"

namespace velmora {

// Placeholders until the pane's rules land.
DetailPreviewPanel DetailPreviewPanel::make(const VelmoraItem& item, ClipboardPopupViewModel&) {
    DetailPreviewPanel panel;
    panel.item = item;
    return panel;
}

DetailPreviewPanel::ContentKind DetailPreviewPanel::contentKind(const VelmoraItem&, std::string_view) {
    return ContentKind::text;
}

DetailPreviewPanel::ContentOutcome DetailPreviewPanel::contentOutcome() const { return ContentOutcome::typed; }

std::optional<DetailPreviewPanel::EditLine> DetailPreviewPanel::editLine(const VelmoraItem&) { return std::nullopt; }

DetailPreviewPanel::BoundedCount DetailPreviewPanel::wordCount(std::string_view, std::optional<std::size_t>) {
    return {};
}

DetailPreviewPanel::BoundedCount DetailPreviewPanel::lineCount(std::string_view, std::optional<std::size_t>) {
    return {};
}

} // namespace velmora
