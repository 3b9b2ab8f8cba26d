#include "app/capture/ClipboardFlood.hpp"

namespace velmora {

void ClipboardFlood::noteChange(std::int64_t changeCount, Date at) {
    if (lastCount_ && changeCount <= *lastCount_) return;
    // A quiet second ends the flood: the change after it is a copy of its own.
    if (floodRunning_ && lastAt_ && at.timeIntervalSince(*lastAt_) > window) floodRunning_ = false;
    lastCount_ = changeCount;
    lastAt_ = at;
    recent_.push_back({changeCount, at});
    while (!recent_.empty() && at.timeIntervalSince(recent_.front().at) > window) recent_.pop_front();
    while (!recentKept_.empty() && recentKept_.front().changeCount < recent_.front().count) recentKept_.pop_front();
    if (floodRunning_) {
        floodLast_ = changeCount;
        floodLastAt_ = at;
        return;
    }
    if (recent_.size() < changesOfAFlood) return;
    // A new flood. One that follows within floodsApart of the last goes on where that one
    // stopped (a script that paused): its clips still make room first. The clips of an earlier
    // one are clips like any other now.
    floodRunning_ = true;
    floodFirst_ = recent_.front().count;
    floodLast_ = changeCount;
    if (!floodLastAt_ || at.timeIntervalSince(*floodLastAt_) > floodsApart) floodClips_.clear();
    floodLastAt_ = at;
    for (const Kept& kept : recentKept_) floodClips_.insert(kept.clipID);
    recentKept_.clear();
}

bool ClipboardFlood::isFloodChange(std::int64_t changeCount) const {
    return floodFirst_ && changeCount >= *floodFirst_ && changeCount <= floodLast_;
}

bool ClipboardFlood::followsAFlood(Date at) const {
    return floodLastAt_ && at.timeIntervalSince(*floodLastAt_) <= floodsApart;
}

void ClipboardFlood::noteKept(std::int64_t changeCount, const std::string& clipID) {
    if (isFloodChange(changeCount)) {
        floodClips_.insert(clipID);
        return;
    }
    if (!recent_.empty() && changeCount >= recent_.front().count) recentKept_.push_back({changeCount, clipID});
}

} // namespace velmora
