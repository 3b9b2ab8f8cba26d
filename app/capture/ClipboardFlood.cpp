#include "app/capture/ClipboardFlood.hpp"

#include <algorithm>

namespace velmora {

bool ClipboardFlood::noteChange(std::int64_t changeCount, Date at) {
    if (lastCount_ && changeCount <= *lastCount_) return false;
    // A quiet second ends the flood: the change after it is a copy of its own.
    if (floodRunning_ && lastAt_ && at.timeIntervalSince(*lastAt_) > window) floodRunning_ = false;
    recent_.push_back({changeCount, at, lastCount_.value_or(changeCount - 1), lastAt_});
    lastCount_ = changeCount;
    lastAt_ = at;
    while (!recent_.empty() && at.timeIntervalSince(recent_.front().at) > window) recent_.pop_front();
    while (!recentKept_.empty() && recentKept_.front().changeCount <= recent_.front().previousCount) {
        recentKept_.pop_front();
    }
    forgetBefore(recent_.front().previousCount + 1);
    if (floodRunning_) {
        if (!floodRuns_.empty()) floodRuns_.back().second = changeCount;
        floodLast_ = changeCount;
        floodLastAt_ = at;
        return false;
    }
    if (changesWithin(at) < static_cast<std::int64_t>(changesOfAFlood)) return false;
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
    if (!resumes) {
        floodRuns_.clear();
        floodClips_.clear();
    }
    floodRuns_.emplace_back(*floodFirst_, changeCount);
    if (!resumes) forgetBefore(*floodFirst_);
    floodLastAt_ = at;
    for (const Kept& kept : recentKept_) {
        if (kept.changeCount >= *floodFirst_) floodClips_.insert(kept.clipID);
    }
    recentKept_.clear();
    return true;
}

std::int64_t ClipboardFlood::changesWithin(Date at) const {
    if (recent_.empty()) return 0;
    const Change& first = recent_.front();
    std::int64_t changes = recent_.back().count - first.count + 1;
    if (first.previousAt && at.timeIntervalSince(*first.previousAt) <= window) {
        changes += first.count - first.previousCount - 1;
    }
    return changes;
}

std::int64_t ClipboardFlood::firstQuickChange() const {
    // Four changes within one second have three gaps between them, one of which at least is
    // no longer than a third of it. Changes that came between two looks of ours, unseen, came
    // faster than a person copies, whatever the time between the looks (a busy program looks late).
    const double quick = window / static_cast<double>(changesOfAFlood - 1);
    for (const Change& change : recent_) {
        if (change.count - change.previousCount > 1) return change.previousCount + 1;
        if (change.previousAt && change.at.timeIntervalSince(*change.previousAt) <= quick) return change.count;
    }
    return recent_.back().count;
}

bool ClipboardFlood::isFloodChange(std::int64_t changeCount) const {
    return floodFirst_ && changeCount >= *floodFirst_ && changeCount <= floodLast_;
}

bool ClipboardFlood::replacedAtAFloodsPace(std::int64_t changeCount) const {
    const double quick = window / static_cast<double>(changesOfAFlood - 1);
    for (const Change& change : recent_) {
        if (change.count <= changeCount) continue;
        if (change.previousCount != changeCount) return change.previousCount < changeCount;
        return change.previousAt && change.at.timeIntervalSince(*change.previousAt) <= quick;
    }
    return false;
}

double ClipboardFlood::secondsUntilKnownWhetherAFloods(std::int64_t changeCount, Date now) const {
    if (floodRunning_ && isFloodChange(changeCount)) return 0;
    const double quick = window / static_cast<double>(changesOfAFlood - 1);
    for (const Change& change : recent_) {
        if (change.count != changeCount) continue;
        const bool quickly = change.count - change.previousCount > 1 ||
                             (change.previousAt && change.at.timeIntervalSince(*change.previousAt) <= quick);
        if (!quickly) return 0;
        return std::max(0.0, window - now.timeIntervalSince(change.at));
    }
    return 0;
}

bool ClipboardFlood::followsAFlood(Date at) const {
    return floodLastAt_ && at.timeIntervalSince(*floodLastAt_) <= floodsApart;
}

bool ClipboardFlood::isChangeOfTheFloodRuns(std::int64_t changeCount) const {
    return std::ranges::any_of(floodRuns_, [changeCount](const auto& run) {
        return changeCount >= run.first && changeCount <= run.second;
    });
}

void ClipboardFlood::forgetBefore(std::int64_t count) {
    const auto forgotten = [this, count](std::int64_t change) {
        return change < count && !isChangeOfTheFloodRuns(change);
    };
    std::erase_if(keptFrom_, [&forgotten](const auto& kept) { return forgotten(kept.second); });
    std::erase_if(pushedOut_, [&forgotten](const PushedOut& out) { return forgotten(out.byChange); });
}

void ClipboardFlood::notePushedOut(std::int64_t changeCount, const ClipsPushedOut& pushedOut) {
    if (!isChangeOfTheFloodRuns(changeCount) &&
        (recent_.empty() || changeCount <= recent_.front().previousCount)) {
        return;
    }
    for (const std::string& id : pushedOut.clipIDs) {
        PushedOut out;
        out.byChange = changeCount;
        if (const auto kept = keptFrom_.find(id); kept != keptFrom_.end()) out.keptFromChange = kept->second;
        pushedOut_.push_back(out);
    }
}

ClipsPushedOutByAFlood ClipboardFlood::keptClipsPushedOut() const {
    ClipsPushedOutByAFlood told;
    for (const PushedOut& out : pushedOut_) {
        const bool own = out.keptFromChange && isChangeOfTheFloodRuns(*out.keptFromChange);
        if (isChangeOfTheFloodRuns(out.byChange) && !own) ++told.count;
    }
    return told;
}

void ClipboardFlood::noteKept(std::int64_t changeCount, const std::string& clipID) {
    if (isChangeOfTheFloodRuns(changeCount) || (!recent_.empty() && changeCount > recent_.front().previousCount)) {
        keptFrom_[clipID] = changeCount;
    }
    if (isFloodChange(changeCount)) {
        floodClips_.insert(clipID);
        return;
    }
    // Kept in change order whenever its pass ended (a pass that took long under load included), for
    // a flood found later to take in.
    if (recent_.empty() || changeCount <= recent_.front().previousCount) return;
    const auto at = std::find_if(recentKept_.begin(), recentKept_.end(),
                                 [changeCount](const Kept& kept) { return kept.changeCount > changeCount; });
    recentKept_.insert(at, {changeCount, clipID});
}

} // namespace velmora
