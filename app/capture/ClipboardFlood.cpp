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
    const bool resumes = followsAFlood(at);
    // A flood of its own starts where the changes quicken: the copies of the second before
    // that came at a person's pace (the user's last copies, made just before a script
    // started) are the user's, not the flood's.
    floodFirst_ = resumes ? recent_.front().count : firstQuickChange();
    floodLast_ = changeCount;
    if (!resumes) floodClips_.clear();
    floodLastAt_ = at;
    for (const Kept& kept : recentKept_) {
        if (kept.changeCount >= *floodFirst_) floodClips_.insert(kept.clipID);
    }
    recentKept_.clear();
}

std::int64_t ClipboardFlood::firstQuickChange() const {
    // Four changes within one second have three gaps between them, one of which at least is
    // no longer than a third of it.
    const double quick = window / static_cast<double>(changesOfAFlood - 1);
    for (std::size_t i = 1; i < recent_.size(); ++i) {
        if (recent_[i].at.timeIntervalSince(recent_[i - 1].at) <= quick) return recent_[i].count;
    }
    return recent_.back().count;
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
