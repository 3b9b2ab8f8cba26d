#include "app/popup/views/NewSnippetDraftPaneView.hpp"

namespace velmora {

// Placeholder until the new snippet pane lands.
NewSnippetDraftPaneView::NewSnippetDraftPaneView(QWidget* parent) : QWidget(parent) {}

void NewSnippetDraftPaneView::present(const PopupInlineEdit&, const PaneEditActions&, bool) {}

} // namespace velmora
