/*
 * Flattens the popup's display list into rows for a Qt view and keeps lookups beside them, from
 * display index to row and from row to clip id. `reload` rebuilds these together inside one model
 * reset, while `data` reads the clip from the list at the moment it is asked, so an answer can be
 * newer than the entries. Watched values take one of two paths: those that can change which rows
 * exist schedule a reload, the others go to `refreshRows`. That second path reaches only rows
 * reported through `noteDrawn`, which stores the key it later compares.
 */
#include "app/popup/views/PopupItemsListModel.hpp"

#include "app/popup/PopupDetailEdits.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupHistory.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupListFilters.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupListSearch.hpp"
#include "app/popup/PopupPanes.hpp"
#include "app/popup/PopupRowCaches.hpp"
#include "app/popup/PopupSelection.hpp"
#include "app/popup/list/ClipboardItemsList.hpp"
#include "app/popup/list/ClipboardPopupItemRow.hpp"
#include "app/popup/list/ListCalendar.hpp"
#include "app/search/ChangeAnnouncer.hpp"
#include "platform/runtime/Executor.hpp"

namespace velmora {

// `list` and `main` are held by reference, so both must outlive the model. The closing `reload`
// fills the entries before a view can be attached.
PopupItemsListModel::PopupItemsListModel(ClipboardItemsList& list, Executor& main, QObject* parent)
    : QAbstractListModel(parent), list_(list), main_(main) {
    const PopupPanes& panes = list_.panes();
    // One new display list changes several of these at once: the entries are read again once.
    auto reset = [this](const auto&) { scheduleReload(); };
    // Compares keys within the notification instead of posting: the values below are treated as
    // changing how rows look, not which rows exist, so the row lookups stay valid.
    auto rows = [this](const auto&) { refreshRows(); };
    subscriptions_.push_back(panes.list.displayList().displayRevision.subscribe(main, reset));
    subscriptions_.push_back(panes.list.displayList().displayItemsGeneration.subscribe(main, reset));
    subscriptions_.push_back(panes.list.filters().sortOrder.subscribe(main, reset));
    subscriptions_.push_back(panes.list.displayList().collapsedPinnedCount.subscribe(main, reset));
    subscriptions_.push_back(panes.list.isBeingObserved().subscribe(main, rows));
    subscriptions_.push_back(panes.list.selection().multiSelectedItemIDs.subscribe(main, rows));
    subscriptions_.push_back(panes.itemActions.lastPinToggle.subscribe(main, rows));
    subscriptions_.push_back(panes.edits.rename().subscribe(main, rows));
    subscriptions_.push_back(panes.list.pressPastes().subscribe(main, rows));
    subscriptions_.push_back(panes.itemActions.revealedSecretItemIDs.subscribe(main, rows));
    subscriptions_.push_back(panes.list.rowCaches().warmupRenderGeneration.subscribe(main, rows));
    subscriptions_.push_back(panes.list.search().searchResultsRevision.subscribe(main, rows));
    reload();
}

PopupItemsListModel::~PopupItemsListModel() { *alive_ = false; }

// Merges a burst of changes into one reset. If the revision, the generation and the pinned count
// change in one turn, the first call posts a task and the other two return at the flag.
void PopupItemsListModel::scheduleReload() {
    if (reloadPending_) return;
    reloadPending_ = true;
    // The task holds `alive_` weakly, so it expires with the model and a late task returns before
    // touching `this`. It also returns when a direct `reload` has already cleared the flag.
    main_.post([this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.expired() || !reloadPending_) return;
        reload();
    });
}

int PopupItemsListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

// The pointer leads into `entries_` and holds only until the next reload.
const ClipboardItemsListEntry* PopupItemsListModel::entryAt(int row) const {
    if (row < 0 || row >= static_cast<int>(entries_.size())) return nullptr;
    return &entries_[static_cast<std::size_t>(row)];
}

// An empty id marks a row without a clip: a band, or a clip that was missing from the list when
// the entries were read.
const std::string* PopupItemsListModel::clipIDAt(int row) const {
    if (row < 0 || row >= static_cast<int>(clipIDOfRow_.size())) return nullptr;
    const std::string& id = clipIDOfRow_[static_cast<std::size_t>(row)];
    return id.empty() ? nullptr : &id;
}

// Gives -1 both for an index out of range and for a clip hidden among collapsed pins.
int PopupItemsListModel::rowForDisplayIndex(int displayIndex) const {
    if (displayIndex < 0 || displayIndex >= static_cast<int>(rowOfDisplayIndex_.size())) return -1;
    return rowOfDisplayIndex_[static_cast<std::size_t>(displayIndex)];
}

Qt::ItemFlags PopupItemsListModel::flags(const QModelIndex& index) const {
    const ClipboardItemsListEntry* entry = entryAt(index.row());
    if (entry == nullptr) return Qt::NoItemFlags;
    // Bands take no selection; the pinned band is a button the view handles.
    if (entry->kind != ClipboardItemsListEntry::Kind::row) return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QVariant PopupItemsListModel::data(const QModelIndex& index, int role) const {
    const ClipboardItemsListEntry* entry = entryAt(index.row());
    if (entry == nullptr) return {};
    using Kind = ClipboardItemsListEntry::Kind;
    // These roles come from the entry alone, so they are answered for bands and rows alike, even
    // when the clip has since left the list.
    switch (role) {
    case EntryKindRole: return static_cast<int>(entry->kind);
    case DisplayIndexRole: return entry->index;
    case PinnedCountRole: return entry->pinnedCount;
    default: break;
    }
    if (entry->kind == Kind::pinnedBand) {
        // A negative index is how an entry says its pins are collapsed; the band's texts depend on
        // it.
        const auto band = ClipboardItemsList::pinnedBand(entry->pinnedCount, entry->index < 0);
        switch (role) {
        case IdentifierRole: return QString::fromStdString(band.identifier);
        case Qt::DisplayRole: return QString::fromStdString(band.title);
        case Qt::AccessibleTextRole: return QString::fromStdString(band.accessibilityLabel);
        case Qt::AccessibleDescriptionRole: return QString::fromStdString(band.accessibilityValue);
        case Qt::ToolTipRole: return QString::fromStdString(band.help);
        default: return {};
        }
    }
    if (entry->kind == Kind::dateBand) {
        if (!entry->group) return {};
        const auto band = ClipboardItemsListSections::dateBand(*entry->group);
        switch (role) {
        case IdentifierRole: return QString::fromStdString(band.identifier);
        case Qt::DisplayRole: return QString::fromStdString(band.title);
        case Qt::AccessibleTextRole: return QString::fromStdString(band.accessibilityLabel);
        default: return {};
        }
    }
    // The list may have become shorter since the entries were read; such a row answers with
    // nothing until the pending reload.
    const VelmoraItem* item = list_.itemAt(entry->index);
    if (item == nullptr) return {};
    switch (role) {
    case ItemIDRole: {
        // Prefers the id recorded for the row, since the item now at this index may be another
        // clip than the one on screen.
        const std::string* shown = clipIDAt(index.row());
        return QString::fromStdString(shown != nullptr ? *shown : item->id);
    }
    case IdentifierRole: return QString::fromStdString(ClipboardItemsList::rowIdentifier(entry->index));
    case Qt::DisplayRole: {
        // The row's visible headline: the first text its preview draws.
        const ClipboardPopupItemRow row(list_.rowInputs(entry->index));
        // The default row state keeps the headline independent of what the view holds for this
        // row. Placeholders and empty texts are passed over.
        for (const auto& text : row.preview(row.rowShape(), PopupItemRowState{}).texts) {
            if (!text.placeholder && !text.text.empty()) return QString::fromStdString(text.text);
        }
        return QString();
    }
    case Qt::AccessibleTextRole:
        return QString::fromStdString(ClipboardPopupItemRow(list_.rowInputs(entry->index)).accessibilityTitle());
    case Qt::AccessibleDescriptionRole: {
        const ClipboardPopupItemRow row(list_.rowInputs(entry->index));
        return QString::fromStdString(row.buildAccessibilityValue());
    }
    default: return {};
    }
}

void PopupItemsListModel::reload() {
    // Cleared first, so a task still waiting from `scheduleReload` finds nothing to do after a
    // direct call.
    reloadPending_ = false;
    beginResetModel();
    const PopupPanes& panes = list_.panes();
    const auto split = ClipboardItemsListSections::splitItems(
        panes.list.displayList().displayItems(), panes.list.filters().sortOrder.get(),
        panes.list.displayList().displayRevision.get(), list_.now(), ListCalendar::current(),
        panes.list.history().clips().promoteRestoredItemsSetting());
    entries_ =
        ClipboardItemsListSections::entries(split, list_.count(), panes.list.displayList().collapsedPinnedCount.get());
    // Everything starts as not shown. For entries of pinned band, clip 0, clip 1, date band, clip
    // 2, the loop leaves {1, 2, 4} here, and ids at rows 1, 2 and 4 with empty strings at rows 0
    // and 3.
    rowOfDisplayIndex_.assign(static_cast<std::size_t>(list_.count()), -1);
    clipIDOfRow_.assign(entries_.size(), std::string());
    for (std::size_t row = 0; row < entries_.size(); ++row) {
        if (entries_[row].kind == ClipboardItemsListEntry::Kind::row) {
            rowOfDisplayIndex_[static_cast<std::size_t>(entries_[row].index)] = static_cast<int>(row);
            if (const VelmoraItem* item = list_.itemAt(entries_[row].index)) clipIDOfRow_[row] = item->id;
        }
    }
    // Keys are stored by display index, which may now mean another clip. They go before the reset
    // ends, so rows drawn in answer to it are recorded afresh.
    drawnKeys_.clear();
    endResetModel();
    logger_.debug("Popup list shows {} of {} clips",
                  {pub(list_.count()), pub(panes.list.history().clips().clipboardItems().size())});
    emit entriesReplaced();
}

void PopupItemsListModel::noteDrawn(int displayIndex) {
    const VelmoraItem* item = list_.itemAt(displayIndex);
    if (item == nullptr) return;
    // The list may have changed since the reload, so the id is replaced by that of the clip there
    // now.
    if (const int row = rowForDisplayIndex(displayIndex); row >= 0) clipIDOfRow_[static_cast<std::size_t>(row)] = item->id;
    drawnKeys_[displayIndex] = PopupItemRowEqualityKey::of(list_.rowInputs(displayIndex));
}

// Rows that were never drawn have no key here and are not announced; they get current content when
// the view first asks for them.
void PopupItemsListModel::refreshRows() {
    for (auto& [displayIndex, key] : drawnKeys_) {
        if (list_.itemAt(displayIndex) == nullptr) continue;
        PopupItemRowEqualityKey now = PopupItemRowEqualityKey::of(list_.rowInputs(displayIndex));
        if (now == key) continue;
        // Stored before the row lookup, so one change is announced once, however often this is
        // called.
        key = std::move(now);
        const int row = rowForDisplayIndex(displayIndex);
        if (row < 0) continue;
        const QModelIndex changed = index(row);
        emit dataChanged(changed, changed);
    }
}

} // namespace velmora
