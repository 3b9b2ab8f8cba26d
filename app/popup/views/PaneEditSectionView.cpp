#include "app/popup/views/PaneEditSectionView.hpp"

namespace velmora {

// Placeholder until the edit section lands.
PaneEditSectionView::PaneEditSectionView(QWidget* parent) : QWidget(parent) {}

void PaneEditSectionView::present(const PopupInlineEdit&, const PaneEditActions&, bool) {}

} // namespace velmora
