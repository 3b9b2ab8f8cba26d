#pragma once

#include "app/history/HistoryRowList.hpp"
#include "app/model/ClipboardHistoryMetadata.hpp"
#include "core/history/FlatIDIndex.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace velmora {

// What the history keeps in step with its unloaded rows: every id with the
// row that counts for it against the storage limit (its first countable row,
// else its first row, a durable one that counts nothing), the countable bytes
// of them all and how many rows are authored.
//
// The index holds each id's row as its position in the rows, four bytes a
// slot rather than a pointer's eight: at 100,000 rows that is half a MiB less
// for the one index over every unloaded row. The tally keeps its own copy of
// the list it was taken of (a copy shares the list's chunks), so the
// positions stay those of the very rows they name however the tally or the
// list is moved, and the rows live as long as the tally does.
class UnloadedRowTally {
public:
    UnloadedRowTally() = default;
    UnloadedRowTally(const UnloadedRowTally& other);
    UnloadedRowTally& operator=(const UnloadedRowTally& other);
    // A tally moved from is left empty.
    UnloadedRowTally(UnloadedRowTally&& other) noexcept;
    UnloadedRowTally& operator=(UnloadedRowTally&& other) noexcept;

    static UnloadedRowTally of(const HistoryRowList& rows);
    // Makes the index's room for `count` rows now, for a tally counted later
    // (`count`): made before a large read's working sets, the index lies
    // below them in the allocator's heap and does not keep their pages once
    // they are freed.
    void reserve(std::size_t count) { positions_.reserve(count); }
    // Counts `rows` in place of what the tally held, in the room it has.
    void count(const HistoryRowList& rows);
    // Counts only the rows `rows` holds past the ones the tally holds, when `rows` begins with
    // the very rows the tally was taken of (the same entries, in the same order): what a full
    // count of `rows` would give, at the cost of the rows added. False, and nothing changed,
    // for any other list.
    bool countAppended(const HistoryRowList& rows);
    // Holds `sameRows` in place of its own copy of the rows: the very rows it was taken of, in
    // the same order, from a list that keeps them in other chunks. Every position still names
    // its row, so nothing is counted again. False, and nothing changed, for a list of another
    // length.
    bool holdRowsOf(const HistoryRowList& sameRows);

    bool contains(std::string_view id) const { return positions_.contains(id); }
    // How many distinct ids are tallied.
    std::size_t idCount() const { return positions_.size(); }
    // The bytes an id counts against the storage limit (-1 when none of its
    // rows counts: a durable row); none when the id is not tallied.
    std::optional<std::int64_t> countedBytes(std::string_view id) const;
    // The countable bytes of every id's counting row.
    std::int64_t countableBytes() const { return countableBytes_; }
    // How many rows are authored (each row, not each id).
    std::int64_t authoredCount() const { return authoredCount_; }

private:
    // Counts the row at position `slot` - 1 of the tally's rows, after those before it.
    void countRow(const ClipboardHistoryMetadata& row, std::uint32_t slot);

    // A slot holds a row's position plus one: a slot's handle is never 0.
    struct RowAt {
        const HistoryRowList* rows = nullptr;
        PackedClipID::Unpacked operator()(std::uint32_t slot) const { return (*rows)[slot - 1].id.unpacked(); }
    };
    using Positions = FlatIDIndex<std::uint32_t, RowAt>;

    // Points the index's reader at this tally's own rows.
    void bind() { positions_.setIDOf(RowAt{&rows_}); }

    HistoryRowList rows_;
    Positions positions_{RowAt{&rows_}};
    std::int64_t countableBytes_ = 0;
    std::int64_t authoredCount_ = 0;
};

} // namespace velmora
