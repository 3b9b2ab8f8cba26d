#pragma once

#include "app/history/HistoryRowList.hpp"
#include "app/history/LoadedClipList.hpp"
#include "app/history/LoadedClipsByID.hpp"
#include "app/history/UnloadedRowTally.hpp"
#include "app/model/ClipboardHistoryMetadata.hpp"
#include "app/model/VelmoraItem.hpp"
#include "platform/runtime/Published.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace velmora {

class ClipboardHistoryPolicy;

// The clip list of the history: the loaded clips in policy order and the rows
// that are stored but not loaded, with the bookkeeping kept in step with both
// (which ids are held, what they count against the storage limit, which are
// authored). Its operations are the only way to change either list; every
// change of the loaded clips takes a new list revision and raises `revision`.
// Lives on the main executor, like the manager that holds it.
class ClipHistory {
public:
    // A deque: new clips go in near the front, which moves only the pinned clips ahead of them.
    using ClipList = std::deque<VelmoraItem>;

    // `unloadedRowsReplaced` is told after every change of the unloaded rows.
    explicit ClipHistory(std::function<void()> unloadedRowsReplaced = {});
    ClipHistory(const ClipHistory&) = delete;
    ClipHistory& operator=(const ClipHistory&) = delete;

    // Raised on every change of the loaded clips, for observers.
    Published<std::uint64_t> revision{0};

    // --- reading the loaded clips -----------------------------------------------------
    const ClipList& items() const { return items_; }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const VelmoraItem& at(std::size_t position) const { return items_[position]; }
    std::optional<std::int64_t> indexOf(const std::string& id) const;
    // Whether a loaded clip has this id (no walk over the list).
    bool holdsLoaded(const std::string& id) const { return loadedCountable_.contains(id); }
    // The revision of the loaded clips for the search's caches (a ClipListRevision):
    // a new one with every change, never shared with another list.
    std::uint64_t listRevision() const { return listRevision_; }
    // The loaded clips in their order as of listRevision(), one list shared by
    // every reader while the list is unchanged; nobody changes a list that is held.
    std::shared_ptr<const std::vector<VelmoraItem>> sharedItems() const;
    // The loaded clips by id as of listRevision(): an index over sharedItems(),
    // shared while the list is unchanged.
    std::shared_ptr<const LoadedClipsByID> loadedByID() const;
    std::vector<VelmoraItem> copyOfItems() const { return {items_.begin(), items_.end()}; }
    // The ids of the loaded clips added, changed or taken out since the list
    // had `revision`, for a reader that keeps a copy of the list and brings it
    // up to date rather than copying every clip again: every other clip kept
    // its value and its order among the others. None when that is not known
    // (the revision is too old, or a change since put the list in another
    // order or replaced it whole): the reader reads the whole list again.
    std::optional<std::vector<std::string>> loadedIDsTouchedSince(std::uint64_t revision) const;
    const std::unordered_set<std::string>& loadedAuthoredIDs() const { return loadedAuthoredIDs_; }
    // The loaded clips whose preview or source application holds the query, ignoring case.
    std::vector<VelmoraItem> searchLoaded(const std::string& query) const;

    // The stored clips whose payload files were found gone (at the launch, or at a restore):
    // their rows are kept and shown as unavailable. Shared while unchanged.
    std::shared_ptr<const std::unordered_set<std::string>> idsWithoutContent() const { return withoutContent_; }
    bool lacksContent(const std::string& id) const { return withoutContent_->contains(id); }
    void noteWithoutContent(const std::vector<std::string>& ids);
    // These are no longer clips without content: their payload files were written again (an
    // import, a sync arrival), or their rows have left the history, so that a clip filed again
    // under one of their ids is a whole clip.
    void noteContentBack(const std::vector<std::string>& ids);

    // --- reading the unloaded rows ----------------------------------------------------
    const HistoryRowList& unloadedRows() const { return unloadedRows_; }
    // How many times the unloaded rows have changed: equal counts mean the same rows.
    std::uint64_t unloadedRowsChanges() const { return unloadedRowsChanges_; }
    bool holdsUnloaded(std::string_view id) const { return unloadedTally_.contains(id); }
    std::int64_t unloadedAuthoredCount() const { return unloadedTally_.authoredCount(); }
    // The position of the first unloaded row of this id.
    std::optional<std::size_t> unloadedIndexOf(const std::string& id) const;

    // --- reading both -----------------------------------------------------------------
    // Whether the id is loaded or among the unloaded rows.
    bool holds(const std::string& id) const { return holdsLoaded(id) || holdsUnloaded(id); }
    // Every id loaded or among the unloaded rows.
    std::unordered_set<std::string> liveIDs() const;
    // The bytes the loaded clips and unloaded rows count against the storage
    // limit, each id once.
    std::int64_t countableBytes() const { return loadedCountableBytes_ + unloadedTally_.countableBytes() - overlapBytes_; }

    // --- changing the loaded clips ----------------------------------------------------
    // Puts a new capture in its place by the policy; returns the clips the item
    // cap evicted (the new one among them when it does not make the cut).
    std::vector<VelmoraItem> insert(const VelmoraItem& item, const ClipboardHistoryPolicy& policy);
    // Puts the loaded clips in policy order.
    void sort(const ClipboardHistoryPolicy& policy);
    // Installs the clips of a load, sorted by the policy.
    void adoptLoaded(std::vector<VelmoraItem> items, const ClipboardHistoryPolicy& policy);
    // Installs clips whose order is not known.
    void replaceLoaded(std::vector<VelmoraItem> items);
    // Keeps these of the loaded clips, in the order they are given (the order
    // they had): what a clear leaves.
    void keepLoaded(ClipList survivors);
    // Changes the clip at `position` in place and publishes the change. The
    // change may touch anything that counts (its pin, size, id).
    void modify(std::size_t position, const std::function<void(VelmoraItem&)>& change);
    // Puts `item` in the place of the clip at `position`.
    void replace(std::size_t position, VelmoraItem item);
    // Removes the loaded clips with these ids; publishes even when none was loaded.
    void remove(const std::unordered_set<std::string>& ids);

    // --- changing the unloaded rows ---------------------------------------------------
    void setUnloadedRows(HistoryRowList rows);
    // setUnloadedRows with the rows' tally already taken (of these very rows).
    void adoptUnloadedRows(HistoryRowList rows, UnloadedRowTally tally);
    // Puts `row` in the place of the unloaded row at `position`.
    void replaceUnloadedRow(std::size_t position, ClipboardHistoryMetadata row);
    // Removes the unloaded rows with these ids.
    void removeUnloaded(const std::unordered_set<std::string>& ids);
    // Takes the unloaded rows of this id out of the list (in list order); the
    // list is rebuilt only when it holds the id.
    std::vector<ClipboardHistoryMetadata> takeUnloaded(const std::string& id);
    // Puts rows back at the end of the unloaded rows.
    void appendUnloaded(const std::vector<ClipboardHistoryMetadata>& rows);
    // Takes the unloaded rows, when `entries` holds every one of them in the same order (the
    // header table's own entries, say), from the chunks of `entries` instead of chunks of their
    // own, as a launch does: the list then costs no pointers of its own where the chunks hold no
    // other row. The rows stay the very same rows, so nothing changes for a reader and no change
    // is told. Answers whether it did.
    bool shareUnloadedRowsWith(const HistoryRowList::Entries& entries);

private:
    // What one change of the loaded clips touched, from one list revision to the next.
    struct LoadedChange {
        std::uint64_t before = 0;
        std::uint64_t after = 0;
        // The list was put in another order or replaced whole.
        bool whole = false;
        std::vector<std::string> touched;
    };
    // The last changes, oldest first: a reader further behind reads the whole list.
    static constexpr std::size_t keptChanges = 32;

    // A new list revision, with what the change touched, and the change published.
    void publishTouched(std::vector<std::string> touched);
    void publishWhole();
    // A new revision of the list, and the change that made it (`whole`: not told by ids).
    void publish(bool whole, std::vector<std::string> touched);
    void noteLoadedAdded(const VelmoraItem& item);
    void noteLoadedRemoved(const std::string& id);
    void recountLoaded();

    std::function<void()> unloadedRowsReplaced_;
    std::uint64_t unloadedRowsChanges_ = 0;
    std::shared_ptr<const std::unordered_set<std::string>> withoutContent_ =
        std::make_shared<const std::unordered_set<std::string>>();
    ClipList items_;
    std::uint64_t listRevision_;
    std::deque<LoadedChange> changes_;
    // The shared list and the index over it, made when first asked for at a revision.
    mutable LoadedClipList sharedItems_;
    mutable std::shared_ptr<const LoadedClipsByID> loadedByIDCache_;
    mutable std::uint64_t loadedByIDRevision_ = 0;
    // Every loaded id with the bytes it counts against the storage limit (-1
    // for a durable clip), the authored ids, and the countable bytes of the
    // unloaded rows (first row of each id) that a loaded clip of the same id
    // already counts.
    std::unordered_map<std::string, std::int64_t> loadedCountable_;
    std::unordered_set<std::string> loadedAuthoredIDs_;
    std::int64_t loadedCountableBytes_ = 0;
    std::int64_t overlapBytes_ = 0;
    // The promote setting items_ was last put in order with; none when its
    // order is not known (the setting may have changed since).
    std::optional<bool> orderedWithPromote_ = true;
    // Each row shared with the header table's entry of the same clip when the store holds it.
    HistoryRowList unloadedRows_;
    // The tally of unloadedRows_ (it holds the same rows; rebuilt with them).
    UnloadedRowTally unloadedTally_;
};

} // namespace velmora
