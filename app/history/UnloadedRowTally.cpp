#include "app/history/UnloadedRowTally.hpp"

#include "app/history/ClipboardHistoryPolicy.hpp"

#include <algorithm>

namespace velmora {

UnloadedRowTally UnloadedRowTally::of(const SharedRecordList<ClipboardHistoryMetadata>& rows) {
    UnloadedRowTally tally;
    tally.bytesByID.reserve(rows.size());
    for (const auto& row : rows) tally.add(row);
    return tally;
}

void UnloadedRowTally::add(const ClipboardHistoryMetadata& row) {
    if (row.isAuthoredRow()) ++authoredCount;
    const auto entry = bytesByID.try_emplace(row.id, -1).first;
    // A durable row is skipped before it counts as seen, as the policy does:
    // a later row of the same id may still count.
    if (entry->second >= 0 || ClipboardHistoryPolicy::isDurable(row)) return;
    entry->second = std::max<std::int64_t>(row.size, 0);
    countableBytes += entry->second;
}

void UnloadedRowTally::remove(const ClipboardHistoryMetadata& row) {
    const auto entry = bytesByID.find(row.id);
    if (entry == bytesByID.end()) return;
    if (row.isAuthoredRow()) --authoredCount;
    if (entry->second >= 0) countableBytes -= entry->second;
    bytesByID.erase(entry);
}

} // namespace velmora
