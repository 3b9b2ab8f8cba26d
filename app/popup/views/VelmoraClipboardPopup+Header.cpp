/*
 * Builds the search row and title row controls of the popup and keeps them in step with the shared
 * state. User actions go out through callbacks to the panes and the root; the values they change
 * come back through subscriptions that refresh the popup. refreshHeader() then pushes the current
 * state into each control, opens or hides the category picker, and moves the keyboard focus last.
 * Nothing is refreshed until installHeader() has made the filter menu. The category picker is
 * built only when it is first asked for.
 */
#include "app/popup/PopupActionsPane.hpp"
#include "app/popup/views/VelmoraClipboardPopup.hpp"

#include "app/design/VLTextStyles.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/popup/PasteStackManager.hpp"
#include "app/popup/PopupHistory.hpp"
#include "app/popup/PopupListFilters.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupMultiClip.hpp"
#include "app/popup/PopupPanes.hpp"
#include "app/popup/PopupRowCaches.hpp"
#include "app/popup/PopupWritingPane.hpp"
#include "app/popup/controls/PopupControlAnchors.hpp"
#include "app/popup/root/PopupRootDetailPane.hpp"
#include "app/popup/root/PopupRootListZone.hpp"
#include "app/popup/root/PopupRootModel.hpp"
#include "app/popup/root/PopupRootPasteStack.hpp"
#include "app/popup/views/ClipboardSearchBar.hpp"
#include "app/popup/views/DetailPreviewPanelView.hpp"
#include "app/popup/views/PopupControlPress.hpp"
#include "app/popup/views/PopupCustomCategoryPicker.hpp"
#include "app/popup/views/PopupFilterMenu.hpp"
#include "app/popup/views/PopupPasteStackMenu.hpp"
#include "app/popup/views/PopupSortMenu.hpp"
#include "app/popup/views/PopupWindowDragOverlay.hpp"
#include "app/popup/window/PopupWindowDragRegions.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora {

namespace {

using HeaderTarget = PopupFocusOrder::Target;

// Builds the object name from a Latin-1 literal: "search-row" becomes "velmora-popup.search-row".
QString headerID(const char* name) { return QStringLiteral("velmora-popup.") + QLatin1String(name); }

} // namespace

void VelmoraClipboardPopup::installHeader(Executor& main) {
    // The search row: the search bar, then the filter menu with 16 points after it.
    auto* searchRow = new QWidget(listColumn_);
    searchRow->setObjectName(headerID("search-row"));
    // The new row takes the search bar's place in the column. replaceWidget() hands back the old
    // layout item, which the caller owns, so the delete frees that item and not the search bar,
    // which is then added to the row.
    delete listColumn_->layout()->replaceWidget(searchBar_, searchRow);
    auto* searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(0, 0, 16, 0);
    searchLayout->setSpacing(0);
    searchLayout->addWidget(searchBar_, 1);
    PopupFilterMenu::Actions filtering;
    filtering.chooseType = [this](PopupFilterCategory type) { panes_.list.filters().setCategoryFilter(type); };
    filtering.chooseLabel = [this](std::optional<std::string> label) {
        panes_.list.filters().setAICategoryFilter(std::move(label));
    };
    filtering.saveSearch = [this] { root_->saveSearch(); };
    filtering.chooseCustomCategory = [this] { panes_.actions.presentCustomCategoryPicker(); };
    // Asks for fresh inputs, bypassing the remembered lists that ordinary refreshes reuse.
    filtering.currentInputs = [this] { return filterMenuInputs(true); };
    filterMenu_ = new PopupFilterMenu(std::move(filtering), searchRow);
    searchLayout->addWidget(filterMenu_, 0, Qt::AlignVCenter);
    // The window moves by the whole search row; the filter menu keeps its clicks.
    dragRegions_->registerBand(PopupWindowDragRegions::BandKey::searchRow, PopupWindowDragOverlay::areaOf(this, searchRow));

    // The title row: after the title and its count, the paste-stack chip, the sort menu and the
    // new-snippet button.
    QWidget* titleRow = titleRow_;
    auto* titleLayout = titleRow != nullptr ? qobject_cast<QHBoxLayout*>(titleRow->layout()) : nullptr;
    pasteStackMenu_ = new PopupPasteStackMenu(titleRow);
    sortMenu_ =
        new PopupSortMenu([this](PopupSortOrder order) { panes_.list.filters().setSortOrder(order); }, titleRow);
    newSnippet_ = new PopupMenuButton(titleRow);
    newSnippet_->setObjectName(headerID("new-snippet"));
    newSnippet_->setAccessibleName(QStringLiteral("New Snippet"));
    newSnippet_->setToolTip(QStringLiteral("Write a snippet to paste later"));
    PopupMenuButton::Look pencil;
    pencil.symbol = "square.and.pencil";
    pencil.symbolPointSize = 12;
    // The colour is worked out from the widget passed in, so it follows that widget's environment
    // instead of being fixed at installation.
    pencil.tint = [](const QWidget& widget) {
        return DesignStyle::foreground(VLGlassSecondaryText{}.resolve(DesignStyle::environmentOf(&widget)), &widget);
    };
    newSnippet_->setLook(std::move(pencil));
    connect(newSnippet_, &QAbstractButton::clicked, this, [this] { root_->detailPane().beginNewSnippetDraft(); });
    if (titleLayout != nullptr) {
        titleLayout->addWidget(pasteStackMenu_);
        titleLayout->addWidget(sortMenu_);
        titleLayout->addWidget(newSnippet_);
        // The controls' hit areas are taller than the title: keep the row as tall as it was.
        titleLayout->setContentsMargins(16, 1, 12, 1);
        titleLayout->setAlignment(countBadge_, Qt::AlignVCenter);
    }

    // Clicking a control gives it the popup's keyboard focus, as Tab does.
    filterMenu_->menuButton()->onFocused = [this] { root_->setFocusTarget(HeaderTarget::filterMenu); };
    pasteStackMenu_->onFocused = [this] { root_->setFocusTarget(HeaderTarget::pasteStackChip); };
    sortMenu_->onFocused = [this] { root_->setFocusTarget(HeaderTarget::sortMenu); };
    newSnippet_->onFocused = [this] { root_->setFocusTarget(HeaderTarget::newSnippet); };

    // Space on a focused menu presses the menu itself.
    controlAnchors_ = std::make_shared<PopupControlAnchors>();
    controlPresses_.push_back(
        PopupControlPress::mark(*controlAnchors_, HeaderTarget::filterMenu, filterMenu_->menuButton()));
    controlPresses_.push_back(PopupControlPress::mark(*controlAnchors_, HeaderTarget::pasteStackChip, pasteStackMenu_));
    controlPresses_.push_back(PopupControlPress::mark(*controlAnchors_, HeaderTarget::sortMenu, sortMenu_));
    // The root keeps the two closures below, and a weak pointer stops them from keeping the
    // anchors alive. Once the anchors are gone, a control counts as disabled and a press does
    // nothing.
    std::weak_ptr<PopupControlAnchors> anchors = controlAnchors_;
    root_->setControlPressing(
        [anchors](HeaderTarget target) {
            const auto held = anchors.lock();
            return held && held->isEnabled(target);
        },
        [anchors](HeaderTarget target) {
            if (const auto held = anchors.lock()) held->press(target);
        });

    // The generic parameter lets one lambda serve subscriptions whose values have different types;
    // the value itself is ignored because refresh() reads the current state.
    auto redraw = [this](const auto&) { refresh(); };
    subscriptions_.push_back(panes_.list.filters().aiCategoryFilter.subscribe(main, redraw));
    subscriptions_.push_back(panes_.list.filters().sortOrder.subscribe(main, redraw));
    subscriptions_.push_back(panes_.actions.customCategoryPicker().subscribe(main, redraw));
    subscriptions_.push_back(panes_.list.rowCaches().warmupRenderGeneration.subscribe(main, redraw));
    subscriptions_.push_back(panes_.list.history().clips().clipboardItemsRevision().subscribe(main, redraw));
    // The paste stack is optional. Its entries and recording state are followed only if it exists
    // when the header is installed.
    if (PasteStackManager* stack = root_->pasteStackControl().pasteStack()) {
        subscriptions_.push_back(stack->entries.subscribe(main, redraw));
        subscriptions_.push_back(stack->recording.subscribe(main, redraw));
    }
}

// Puts the construction off to the next event loop turn and lets repeated requests share one
// timer. refreshHeader() runs afterwards and now finds a picker, so it shows it, or hides it if
// the request was withdrawn in the meantime.
void VelmoraClipboardPopup::buildCategoryPickerSoon() {
    if (categoryPickerQueued_) return;
    categoryPickerQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        categoryPickerQueued_ = false;
        if (categoryPicker_ == nullptr) {
            // The picker lies over the whole popup while it is open.
            PopupCustomCategoryPicker::Actions picking;
            picking.choose = [this](std::optional<std::string> label) {
                panes_.list.filters().setAICategoryFilter(std::move(label));
            };
            picking.dismiss = [this] { root_->listZone().closeCustomCategoryPicker(); };
            categoryPicker_ = new PopupCustomCategoryPicker(std::move(picking), this);
        }
        refreshHeader();
    });
}

void VelmoraClipboardPopup::refreshHeader() {
    if (filterMenu_ == nullptr) return;
    // Passing false lets the type and label lists be reused while their key is unchanged, which
    // matters because this runs at every refresh.
    filterMenu_->setInputs(filterMenuInputs(false));

    sortMenu_->setOrder(panes_.list.filters().sortOrder.get());
    newSnippet_->setEnabled(root_->detailPane().canBeginNewSnippetDraft());
    refreshPasteStackChip();

    // Three cases: wanted but not built, so build it and come back; wanted and built, so fill and
    // show it; not wanted, so hide it if it was ever built.
    if (root_->listZone().isCustomCategoryPickerShown() && categoryPicker_ == nullptr) {
        buildCategoryPickerSoon();
    } else if (root_->listZone().isCustomCategoryPickerShown()) {
        categoryPicker_->setState(*panes_.actions.customCategoryPicker().get(),
                                  panes_.list.filters().aiCategoryFilter.get());
        // Set again at each refresh while the picker is open, so that it covers the popup's
        // current size; raise() keeps it above sibling widgets created later.
        categoryPicker_->setGeometry(rect());
        categoryPicker_->show();
        categoryPicker_->raise();
    } else if (categoryPicker_ != nullptr) {
        categoryPicker_->hide();
    }
    // Comes last so that the controls already have their new enabled and visible state when one of
    // them is given the focus.
    followFocusTarget();
}

// Only the two lists are remembered between calls; the chosen filters and the flags are read anew
// each time. With `fresh` set, the lists are read again even when the key matches.
PopupFilterMenuRules::Inputs VelmoraClipboardPopup::filterMenuInputs(bool fresh) {
    // Both lists walk the whole history: read them again only when it (or its warmed rows) changed.
    const std::pair<std::uint64_t, std::int64_t> key(panes_.list.history().clips().clipListRevision(),
                                                     panes_.list.rowCaches().warmupRenderGeneration.get());
    // The key pairs both counters, so a change in either is enough: going from (7, 3) to (7, 4)
    // reads both lists again, while a second call at (7, 4) reuses them.
    if (fresh || filterChoicesKey_ != key) {
        offeredTypes_ = panes_.list.rowCaches().availableTypeFilters();
        offeredLabels_ = panes_.list.filters().availableAICategories();
        filterChoicesKey_ = key;
    }
    PopupFilterMenuRules::Inputs filter;
    filter.availableTypes = offeredTypes_;
    filter.availableLabels = offeredLabels_;
    filter.typeFilter = panes_.list.filters().categoryFilter.get();
    filter.labelFilter = panes_.list.filters().aiCategoryFilter.get();
    filter.canSaveSearch = root_->canSaveSearch();
    filter.isObserved = panes_.list.isBeingObserved().get();
    return filter;
}

// Builds the menu's whole input from scratch and hands it over in one go. Without a paste stack
// the stack actions stay unset, and only the dispense shortcut and the way to the shortcut
// settings are filled in.
void VelmoraClipboardPopup::refreshPasteStackChip() {
    PopupPasteStackMenuModel::Inputs stack;
    stack.dispenseShortcut = root_->pasteStackControl().pasteStackDispenseShortcut();
    if (PasteStackManager* manager = root_->pasteStackControl().pasteStack()) {
        stack.depth = static_cast<int>(manager->entries.get().size());
        stack.isRecording = manager->isRecording();
        stack.newestFirst = root_->pasteStackControl().pasteStackNewestFirst();
        stack.onPasteNext = [this] { panes_.list.history().clipboard().pasteNextFromStack(); };
        // This callback and the others that capture `manager` hold a plain pointer, so the manager
        // has to outlive the inputs handed to the menu.
        stack.onPasteAll = [this, manager] { panes_.multiClip.pasteAllFromStack(manager); };
        stack.onToggleRecording = [this, manager] { panes_.multiClip.togglePasteStackRecordingFromPopup(manager); };
        stack.onClear = [this] { root_->pasteStackControl().clearPasteStack(); };
        stack.onSetNewestFirst = [this](bool newestFirst) { root_->pasteStackControl().setPasteStackNewestFirst(newestFirst); };
    }
    // Outside the check for a stack, so the shortcut settings can be reached even when there is
    // none.
    stack.onOpenShortcutSettings = [this] { root_->pasteStackControl().openShortcutSettings(); };
    if (PasteStackManager* manager = root_->pasteStackControl().pasteStack()) {
        stack.canMergeWithAI = panes_.writing.canOfferMergePasteStackWithAI(manager);
        stack.onMergeWithAI = [this, manager] { panes_.writing.beginMergeStackWithAI(manager); };
    }
    pasteStackMenu_->setInputs(std::move(stack));
}

// Searches the pane's descendants by object name and returns the first one that is visible and
// enabled. The result is null when the pane is not built, is hidden, or has no such button on
// screen, and the caller then leaves the focus alone.
QWidget* VelmoraClipboardPopup::detailPaneButton(const char* identifier) const {
    if (detailPane_ == nullptr || !detailPane_->isVisible()) return nullptr;
    // The masked and the revealed form each have their reveal button: the one on screen counts.
    for (QWidget* button : detailPane_->findChildren<QWidget*>(QString::fromUtf8(identifier))) {
        if (button->isVisible() && button->isEnabled()) return button;
    }
    return nullptr;
}

// Moves the Qt focus to the control the root's focus target names, but only when the target has
// changed since the last call. Without that comparison each refresh would pull the focus back to
// the control, even after the user had put it elsewhere.
void VelmoraClipboardPopup::followFocusTarget() {
    const auto target = root_->focusTarget();
    const std::optional<int> current = target ? std::optional<int>(static_cast<int>(*target)) : std::nullopt;
    if (current == appliedFocusTarget_) return;
    // Recorded even when the target is cleared, so that the same target set again later counts as
    // a change and is applied: sort menu, none, sort menu focuses the control twice.
    appliedFocusTarget_ = current;
    if (!target) return;
    QWidget* control = nullptr;
    switch (*target) {
    case HeaderTarget::searchOperatorHint: control = searchBar_ != nullptr ? searchBar_->helpButton() : nullptr; break;
    case HeaderTarget::filterMenu: control = filterMenu_->menuButton(); break;
    case HeaderTarget::pasteStackChip: control = pasteStackMenu_; break;
    case HeaderTarget::sortMenu: control = sortMenu_; break;
    case HeaderTarget::newSnippet: control = newSnippet_; break;
    case HeaderTarget::detailRevealSecret: control = detailPaneButton("detail-panel.toggle-reveal"); break;
    case HeaderTarget::detailOpenURL: control = detailPaneButton("detail-panel.open-url"); break;
    case HeaderTarget::detailQuickLook: control = detailPaneButton("detail-panel.quick-look"); break;
    case HeaderTarget::detailShowInFinder: control = detailPaneButton("detail-panel.show-in-finder"); break;
    // Targets without a control here leave `control` null, so the widget focus stays where it is.
    default: break;
    }
    // A control that was clicked may already hold the focus, in which case it is not set again.
    // The tab reason tells the control that the focus arrived as if by keyboard.
    if (control != nullptr && !control->hasFocus()) control->setFocus(Qt::TabFocusReason);
}

} // namespace velmora
