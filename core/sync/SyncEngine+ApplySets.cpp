/*
 * Describes the items a sync pass is about to apply, and adjusts the lists it works on by what the
 * store reports. The log lines are built by static functions that pass ids through a filter before
 * they become text. One coroutine drops candidates the store declines before they are opened. The
 * other belongs after the apply step, because it asks which applied copies were not bound to their
 * record, and queues this device's own header for those ids so that its copy goes out instead.
 */
#include "core/sync/SyncEngine.hpp"

#include <cmath>
#include <limits>

namespace velmora {

namespace {

constexpr std::size_t describedApplySetBlobs = 30;
constexpr std::size_t applySetItemsPerLine = 10;

std::string applySetStamp(std::int64_t version, Date modifiedAt) {
    // Rounds down to the precision used for matching, so two stamps of the same state read alike:
    // version 3 at 10.9 seconds gives "v3@10".
    const double seconds = wholeSecondsSince1970(modifiedAt);
    std::string stamp;
    stamp.reserve(48);
    stamp += 'v';
    stamp += std::to_string(version);
    stamp += '@';
    // A time no 64-bit count of seconds can hold is stamped "?" rather than
    // stopping the log or the pass.
    if (!std::isfinite(seconds) || seconds < -9.2e18 || seconds > 9.2e18) {
        stamp += '?';
    } else {
        // Converting a double outside the integer's range is undefined behaviour in C++; the limit
        // of 9.2e18 lies just under 2^63, about 9.22e18.
        stamp += std::to_string(static_cast<std::int64_t>(seconds));
    }
    return stamp;
}

bool isPlainIDCharacter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
}

} // namespace

// Replaces the whole id, not just the odd character, so that spaces, semicolons or line breaks in
// an id cannot disturb the layout of a log line. An id of 64 characters passes, one of 65 does
// not.
std::string SyncEngine::loggableID(std::string_view id) {
    // Every allowed character is one ASCII byte, so bytes count characters.
    if (id.empty() || id.size() > 64) return "<unloggable id>";
    for (char c : id) {
        if (!isPlainIDCharacter(static_cast<unsigned char>(c))) return "<unloggable id>";
    }
    return std::string(id);
}

std::vector<std::string> SyncEngine::applySetLines(const std::vector<SyncBlob>& toApply, const RowsByID& localByID) {
    std::vector<std::string> items;
    // Caps the detail, not the count: for 45 blobs, 30 are described on three lines, and each line
    // still says 45.
    const std::size_t described = std::min(toApply.size(), describedApplySetBlobs);
    items.reserve(described);
    for (std::size_t index = 0; index < described; ++index) {
        const SyncBlob& blob = toApply[index];
        auto local = localByID.find(blob.id);
        const std::string localStamp =
            local == localByID.end() ? "absent" : applySetStamp(local->second.version, local->second.modifiedAt);
        items.push_back(loggableID(blob.id) + " local=" + localStamp +
                        " remote=" + applySetStamp(blob.version, blob.modifiedAt));
    }
    std::vector<std::string> lines;
    // Division rounded up: 11 items give (11 + 9) / 10 = 2 lines, and none give 0, so an empty set
    // logs nothing.
    const std::size_t lineCount = (items.size() + applySetItemsPerLine - 1) / applySetItemsPerLine;
    for (std::size_t line = 0; line < lineCount; ++line) {
        std::string text = "sync apply set (" + std::to_string(toApply.size()) + ") " + std::to_string(line + 1) + "/" +
                           std::to_string(lineCount) + ": ";
        const std::size_t end = std::min(items.size(), (line + 1) * applySetItemsPerLine);
        for (std::size_t index = line * applySetItemsPerLine; index < end; ++index) {
            if (index > line * applySetItemsPerLine) text += "; ";
            text += items[index];
        }
        lines.push_back(std::move(text));
    }
    return lines;
}

void SyncEngine::logApplySet(const std::vector<SyncBlob>& toApply, const RowsByID& localByID) const {
    for (const auto& line : applySetLines(toApply, localByID)) syncLog_.notice("{}", {pub(line)});
}

std::string SyncEngine::repairLine(std::string_view id, std::int64_t refusedVersion, std::int64_t sentVersion) {
    return "sync refused a copy not sealed to its record: " + loggableID(id) + " remote=v" +
           std::to_string(refusedVersion) + "; " + "this device's v" + std::to_string(sentVersion) + " is sent over it";
}

Task<std::vector<SyncBlobMetadata>> SyncEngine::droppingDeclinedUnopened(std::vector<SyncBlobMetadata> candidates) {
    if (candidates.empty()) co_return candidates;
    // The store takes its list by value, so this hands over a copy; the original is still needed
    // for the filtering below, which keeps its order.
    auto declinedCall = store_->applyCandidatesDeclinedUnopened(candidates);
    const std::set<std::string> declined = co_await std::move(declinedCall);
    if (declined.empty()) co_return candidates;
    std::erase_if(candidates, [&](const SyncBlobMetadata& row) { return declined.contains(row.id); });
    co_return candidates;
}

// The reference parameters are read after the suspension below, so the caller must keep those
// objects alive and unchanged until the task finishes.
Task<SyncEngine::RepairedOutbound> SyncEngine::withRefusedCopyRepairs(std::vector<SyncBlobMetadata> outbound,
                                                                      const std::vector<SyncBlob>& toApply,
                                                                      const RowsByID& localByID, const Holds& holds) {
    RepairedOutbound result;
    if (toApply.empty()) {
        result.outbound = std::move(outbound);
        co_return result;
    }
    auto unverifiedCall = store_->unverifiedRemoteIDs();
    const std::set<std::string> unverified = co_await std::move(unverifiedCall);
    for (const auto& blob : toApply) {
        // An id without a local row is left out, as there is nothing to send in its place. This
        // also guarantees that localByID.at(id) further down finds its row.
        if (unverified.contains(blob.id) && localByID.contains(blob.id)) result.refusedUpdateIDs.insert(blob.id);
    }
    IDSet outboundIDs;
    for (const auto& row : outbound) outboundIDs.insert(row.id);
    std::unordered_map<std::string, std::int64_t> refusedVersions;
    // try_emplace keeps the first version when an id occurs twice, which matches the loop below,
    // where only the first occurrence is repaired.
    for (const auto& blob : toApply) refusedVersions.try_emplace(blob.id, blob.version);

    // Moved only now, because the id set above had to be read from it first.
    result.outbound = std::move(outbound);
    IDSet repairedIDs;
    for (const auto& blob : toApply) {
        const std::string& id = blob.id;
        // Skips ids already on their way out, ids on hold and repeats, so no id is queued twice. A
        // skipped id still remains in refusedUpdateIDs for the caller.
        if (!result.refusedUpdateIDs.contains(id) || outboundIDs.contains(id) || holds.contains(id) ||
            repairedIDs.contains(id)) {
            continue;
        }
        repairedIDs.insert(id);
        const SyncBlobMetadata& local = localByID.at(id);
        auto refused = refusedVersions.find(id);
        syncLog_.notice("{}",
                        {pub(repairLine(id, refused == refusedVersions.end() ? 0 : refused->second, local.version))});
        // The local header is sent with its version unchanged: if remote version 5 was refused and
        // this device holds 4, then 4 is queued and the log line names both.
        result.outbound.push_back(local);
    }
    co_return result;
}

} // namespace velmora
