#include "app/popup/PopupActionsPane.hpp"
#include "app/popup/views/VelmoraClipboardPopup.hpp"

#include "app/popup/PopupHistory.hpp"
#include "app/popup/PopupListFilters.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupPanes.hpp"
#include "app/popup/root/PopupRootHover.hpp"
#include "app/popup/root/PopupRootModel.hpp"
#include "app/popup/views/ClipboardPopupFooter.hpp"
#include "app/popup/views/ClipboardSearchBar.hpp"
#include "app/popup/views/KeyboardNavSearchField.hpp"
#include "app/popup/views/MultiClipPasteTipView.hpp"
#include "app/popup/views/PopupResizeOverlayView.hpp"
#include "app/popup/views/PopupSnippetsBar.hpp"
#include "app/popup/views/PopupWindowDragOverlay.hpp"
#include "app/popup/window/MultiClipPasteTip.hpp"
#include "app/popup/window/PopupWindowDragRegions.hpp"

#include <QVBoxLayout>

namespace velmora {

void VelmoraClipboardPopup::installWindowControls(QVBoxLayout* column, Executor& main) {
    // The multi-clip tip points up at the paste-stack chip from just under the title row;
    // while it shows, the rows below move down instead of lying beneath it.
    multiClipTipView_ = new MultiClipPasteTipView(this);
    multiClipTipView_->onClose = [this] {
        if (multiClipTip_ != nullptr) multiClipTip_->close();
    };
    column->addWidget(multiClipTipView_);

    // The snippets strip sits under the title row, with its own divider, while the history holds a snippet.
    snippetsBar_ = new PopupSnippetsBar(this);
    snippetsBar_->onToggle = [this] { panes_.list.filters().toggleSnippetsFilter(); };
    column->addWidget(snippetsBar_);
    snippetsDivider_ = divider();
    column->addWidget(snippetsDivider_);
    // The pill's focus is the root's focus target `snippetsToggle`, both ways (see refreshWindowControls).
    snippetsBar_->pill()->onFocusChange = [this](bool focused) {
        const bool isTarget = root_->focusTarget() == PopupFocusOrder::Target::snippetsToggle;
        if (focused && !isTarget) root_->setFocusTarget(PopupFocusOrder::Target::snippetsToggle);
        if (!focused && isTarget) root_->setFocusTarget(std::nullopt);
    };
    subscriptions_.push_back(
        panes_.list.history().clips().snippetCount().subscribe(main, [this](std::int64_t) { refreshWindowControls(); }));

    // The window moves by the search row, the title row and the footer, never by their controls.
    dragRegions_ = std::make_unique<PopupWindowDragRegions>();
    using Band = PopupWindowDragRegions::BandKey;
    using Exclusion = PopupWindowDragRegions::ExclusionKey;
    dragRegions_->registerBand(Band::searchRow, PopupWindowDragOverlay::areaOf(this, searchBar_));
    dragRegions_->registerBand(Band::titleRow, PopupWindowDragOverlay::areaOf(this, titleRow_));
    dragRegions_->registerBand(Band::footer, [this] {
        return footer_ != nullptr ? PopupWindowDragOverlay::areaOf(this, footer_)() : std::nullopt;
    });
    dragRegions_->registerExclusion(Exclusion::searchField, PopupWindowDragOverlay::areaOf(this, searchField_));
    dragRegions_->registerExclusion(Exclusion::snippetsToggle, PopupWindowDragOverlay::areaOf(this, snippetsBar_->pill()));
    // Controls other parts of the popup put in the bands, found by their identifiers when asked.
    const std::vector<std::pair<Exclusion, const char*>> named = {
        {Exclusion::operatorHint, "search-bar.operator-hint"},
        {Exclusion::filterMenu, "velmora-popup.filter-menu"},
        {Exclusion::pasteStackChip, "velmora-popup.paste-stack-chip"},
        {Exclusion::sortMenu, "velmora-popup.sort-menu"},
        {Exclusion::newSnippet, "velmora-popup.new-snippet"},
        {Exclusion::footerStatusCluster, "velmora-popup.footer-status-cluster"},
    };
    for (const auto& [key, name] : named) {
        dragRegions_->registerExclusion(key, [this, name = QString::fromLatin1(name)] {
            QWidget* widget = findChild<QWidget*>(name);
            return widget != nullptr ? PopupWindowDragOverlay::areaOf(this, widget)() : std::nullopt;
        });
    }
    dragOverlay_ = new PopupWindowDragOverlay(this, *dragRegions_);
    dragOverlay_->setEnabledWhen([this] {
        return !panes_.actions.isActionPanelPresented() &&
               (!panes_.actions.customCategoryPicker().get().has_value() || panes_.list.isBeingObserved().get());
    });
    dragOverlay_->setOnDragStarted([this] { root_->hover().dismissOverlaysForDrag(); });

    // The edges and corners resize the window; laid over everything, it follows the root's size.
    resizeOverlay_ = new PopupResizeOverlayView(this);
}

void VelmoraClipboardPopup::refreshWindowControls() {
    if (snippetsBar_ == nullptr) return;
    const std::int64_t snippets = panes_.list.history().clips().snippetCount().get();
    const bool focused = root_->focusTarget() == PopupFocusOrder::Target::snippetsToggle;
    snippetsBar_->setVisible(snippets > 0);
    snippetsDivider_->setVisible(snippets > 0);
    snippetsBar_->setState(snippets, panes_.list.filters().categoryFilter.get() == PopupFilterCategory::snippets,
                           focused);
    // The root moved the focus to the pill (Tab): the pill takes the keyboard.
    if (focused && snippets > 0 && !snippetsBar_->pill()->hasFocus() && window()->isVisible()) {
        snippetsBar_->pill()->setFocus(Qt::TabFocusReason);
    }
    presentMultiClipTipIfDue();
}

void VelmoraClipboardPopup::setMultiClipTip(MultiClipPasteTip* tip) {
    multiClipTip_ = tip;
    presentMultiClipTipIfDue();
}

bool VelmoraClipboardPopup::presentMultiClipTipIfDue() {
    if (multiClipTipView_ == nullptr) return false;
    if (multiClipTipView_->isVisible()) return true;
    if (multiClipTip_ == nullptr || !window()->isVisible() || panes_.list.isBeingObserved().get()) return false;
    if (!multiClipTip_->shouldDisplay()) return false;
    QWidget* chip = findChild<QWidget*>(QString::fromLatin1(MultiClipPasteTipView::anchorIdentifier));
    if (chip == nullptr || !chip->isVisible()) return false;
    multiClipTipView_->showBelow(chip);
    multiClipTip_->recordDisplayed();
    return true;
}

} // namespace velmora
