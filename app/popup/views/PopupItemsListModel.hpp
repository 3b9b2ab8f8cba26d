#pragma once

#include "app/popup/list/ClipboardItemsListSections.hpp"
#include "app/popup/list/PopupItemRowInputs.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Subscription.hpp"

#include <QAbstractListModel>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmora {

class ClipboardItemsList;
class Executor;

// The clip list for a Qt list view: one entry per band and per clip of the
// view model's display list, read in place. A new display list (or sort
// order, or collapsed pins) resets the entries; any other change that may
// alter rows redraws only the rows whose redraw key changed, among those the
// view has asked for.
class PopupItemsListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        // ClipboardItemsListEntry::Kind as an int.
        EntryKindRole = Qt::UserRole + 1,
        // A row: its display index; a band: the index of the clip it heads (-1: collapsed pins).
        DisplayIndexRole,
        // The clip's id (rows only).
        ItemIDRole,
        // The dotted accessibility identifier ("items-list.item-3", "items-list.pinned-header", …).
        IdentifierRole,
        // A pinned band's count.
        PinnedCountRole,
    };

    PopupItemsListModel(ClipboardItemsList& list, Executor& main, QObject* parent = nullptr);
    ~PopupItemsListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const std::vector<ClipboardItemsListEntry>& entries() const { return entries_; }
    const ClipboardItemsListEntry* entryAt(int row) const;
    // The clip a row shows: the one the view last drew there, else the one there when the entries
    // were read; null for a band. The display list may have changed since (the entries are read
    // again a turn later), so what the pointer does to a row goes by this, not by its index.
    const std::string* clipIDAt(int row) const;
    // The model row of the clip at this display index; -1 when not shown.
    int rowForDisplayIndex(int displayIndex) const;
    // Re-reads the row keys the view has drawn and announces the rows whose key changed.
    void refreshRows();
    // Reads the display list again: at once, or once after the present changes.
    void reload();
    void scheduleReload();
    // The view drew this row: its key is watched from now on.
    void noteDrawn(int displayIndex);

signals:
    // After the entries were replaced.
    void entriesReplaced();

private:
    ClipboardItemsList& list_;
    Executor& main_;
    bool reloadPending_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<ClipboardItemsListEntry> entries_;
    std::vector<int> rowOfDisplayIndex_;
    std::vector<std::string> clipIDOfRow_;
    std::unordered_map<int, PopupItemRowEqualityKey> drawnKeys_;
    Logger logger_{"Popup"};
    std::vector<Subscription> subscriptions_;
};

} // namespace velmora
