/*
 * Builds the text of sync's log lines but writes none of them itself; a caller sends them to the
 * shared logger. Long id lists are capped and cut into numbered lines, and each id goes through
 * the sync engine's loggable form before it enters a line.
 */
#include "app/history/SyncIndexGapLog.hpp"

#include "core/sync/SyncEngine.hpp"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

constexpr std::size_t gapLogListedIDs = 30;
constexpr std::size_t gapLogIDsPerLine = 15;

// The count in brackets is the full number of ids, even when fewer are listed. With 40 ids, 30 are
// listed in (30 + 14) / 15 = 2 lines, marked "(40) 1/2" and "(40) 2/2". An empty list adds no
// line.
void appendGapLines(std::vector<std::string>& lines, const std::string& label, const std::vector<std::string>& ids) {
    if (ids.empty()) return;
    const std::size_t listed = std::min(ids.size(), gapLogListedIDs);
    const std::size_t chunks = (listed + gapLogIDsPerLine - 1) / gapLogIDsPerLine;
    for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
        std::string line = "sync index gaps: " + label + " (" + std::to_string(ids.size()) + ") " +
                           std::to_string(chunk + 1) + "/" + std::to_string(chunks) + ": ";
        // The last line may be short: with 16 ids, the second line runs from 15 to 16 and holds
        // one id.
        const std::size_t end = std::min(listed, (chunk + 1) * gapLogIDsPerLine);
        for (std::size_t i = chunk * gapLogIDsPerLine; i < end; ++i) {
            if (i > chunk * gapLogIDsPerLine) line += ",";
            line += SyncEngine::loggableID(ids[i]);
        }
        lines.push_back(std::move(line));
    }
}

} // namespace

namespace SyncIndexGapLog {

const Logger& logger() {
    static const Logger shared{"Sync"};
    return shared;
}

std::vector<std::string> lines(const std::vector<std::string>& unopened,
                               const std::unordered_set<std::string>& pendingDeletes) {
    std::vector<std::string> result;
    appendGapLines(result, "unopened", unopened);
    // A hash set has no fixed order, so the ids are copied and sorted; the same deletions then
    // give the same lines, and the cap keeps the same ids.
    std::vector<std::string> deletes(pendingDeletes.begin(), pendingDeletes.end());
    std::sort(deletes.begin(), deletes.end());
    appendGapLines(result, "pendingDeletes", deletes);
    return result;
}

std::string rewrittenLine(const std::string& id, std::int64_t revision, Date modifiedAt) {
    // Floor rounds down on both sides of 1970, where a bare cast would round towards zero: 12.9
    // gives 12 and -0.5 gives -1.
    const auto seconds = static_cast<std::int64_t>(std::floor(modifiedAt.timeIntervalSince1970()));
    return "sync index rewritten from this Mac's copy: " + SyncEngine::loggableID(id) + " v" +
           std::to_string(revision) + "@" + std::to_string(seconds);
}

} // namespace SyncIndexGapLog

} // namespace velmora
