#include "app/popup/views/DetailTypedContentView.hpp"

namespace velmora {

// Placeholder until the typed views land.
DetailTypedContentView::DetailTypedContentView(DetailPaneServices services, QWidget* parent)
    : QWidget(parent), services_(services) {}

void DetailTypedContentView::present(const DetailPreviewPanel&, const std::string&) {}

} // namespace velmora
