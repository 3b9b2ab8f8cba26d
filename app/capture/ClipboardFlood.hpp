#pragma once

#include "app/history/CopyOutcome.hpp"
#include "platform/foundation/Dates.hpp"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace velmora {

// Tells a program flooding the clipboard from a person copying, by the pace of the
// clipboard's changes: four changes within one second is faster than anyone copies.
// The flood runs from the first of those changes that came soon after the one before it, or
// that came with others between two looks of ours (changes we never saw one by one came faster
// than a person copies; a copy made at a person's pace just before a script started is the
// person's; a flood
// that resumes one within floodsApart runs from the first) to the last change before a
// quiet second; a copy of one of its changes is a flood copy, whenever it is read (the
// copy read once the rate limit's hold ends included). The flood's clips are the
// first to make room in a full history, so a flood takes the history's free places
// and then its own, never the clips kept before it: a flood's copy with none of the
// flood's clips to take the place of is held back. Main executor only.
class ClipboardFlood {
public:
    static constexpr std::size_t changesOfAFlood = 4;
    static constexpr double window = 1.0;
    // Within this many seconds of a flood's last change, a copy still makes room in a place of
    // the flood's first, and a new flood carries on with its clips (a script that paused).
    static constexpr double floodsApart = 60.0;

    // One change of the clipboard, seen at `at`; a change already seen (by its count) is not counted again.
    // The changes of a flood are counted by the clipboard's count, so those a busy program never saw
    // one by one (the count went up by several between two looks) count too. True when the change
    // starts a flood (or a flood that resumes).
    bool noteChange(std::int64_t changeCount, Date at);
    // The first change of the current or last flood, once there is one.
    std::optional<std::int64_t> floodFirstChange() const { return floodFirst_; }
    // Whether the change `changeCount` belongs to the current or the last flood.
    bool isFloodChange(std::int64_t changeCount) const;
    // Whether the change `changeCount` was replaced at a flood's pace: by a change that came within a
    // third of a second of it, or between two looks of ours with others. Known for the last second.
    bool replacedAtAFloodsPace(std::int64_t changeCount) const;
    // How long after `now` it is known whether the change `changeCount` is a flood's: a change
    // that came at a flood's pace (within a third of a second of the one before it, or between two
    // looks of ours with others) may start one, which is known within a second of the change. Zero
    // for a change of a flood already known, one at a person's pace and one seen over a second ago.
    double secondsUntilKnownWhetherAFloods(std::int64_t changeCount, Date now) const;
    // Whether `at` is within floodsApart of the last flood's last change.
    bool followsAFlood(Date at) const;
    // A clip kept from the change `changeCount`.
    void noteKept(std::int64_t changeCount, const std::string& clipID);
    // What the listing of the copy of change `changeCount` pushed out at the item cap.
    void notePushedOut(std::int64_t changeCount, const ClipsPushedOut& pushedOut);
    // The clips the copies of the current or last flood (and of those it resumed) pushed out that were not its own
    // (kept before it: copies listed before the flood was known took their places); none before a flood.
    ClipsPushedOutByAFlood keptClipsPushedOut() const;
    // The clips of the last flood still to make room before any other; `stillHeld` drops the
    // ones the history no longer holds.
    template <typename Held>
    const std::unordered_set<std::string>& clipsGivingWayFirst(const Held& stillHeld) {
        std::erase_if(floodClips_, [&stillHeld](const std::string& id) { return !stillHeld(id); });
        return floodClips_;
    }

private:
    // The first change of the last second that came soon after the one before it.
    std::int64_t firstQuickChange() const;

    struct Change {
        std::int64_t count = 0;
        Date at;
        // The change seen before this one, and when: the changes between them were never seen
        // one by one, and came between the two looks.
        std::int64_t previousCount = 0;
        std::optional<Date> previousAt;
    };
    // The changes of the last second, by count: those seen, and those a look that found the count
    // gone up by several took in when the look before it was within the second too.
    std::int64_t changesWithin(Date at) const;
    struct Kept {
        std::int64_t changeCount = 0;
        std::string clipID;
    };
    // The changes of the last second, oldest first.
    std::deque<Change> recent_;
    std::optional<std::int64_t> lastCount_;
    std::optional<Date> lastAt_;
    // The changes of the flood, first and last.
    std::optional<std::int64_t> floodFirst_;
    std::int64_t floodLast_ = 0;
    std::optional<Date> floodLastAt_;
    bool floodRunning_ = false;
    // The clips kept from the changes of the last second, which a flood found now takes in.
    std::deque<Kept> recentKept_;
    std::unordered_set<std::string> floodClips_;
    // The change each clip of the last second and of the flood was kept from, whether the history
    // still holds it or not: a clip pushed out is the flood's own when kept from one of its changes.
    std::unordered_map<std::string, std::int64_t> keptFrom_;
    struct PushedOut {
        // The change whose copy's listing pushed the clip out, and the change it was kept from
        // (none for a clip kept before the last second and the flood).
        std::int64_t byChange = 0;
        std::optional<std::int64_t> keptFromChange;
    };
    // The clips pushed out by the copies of the last second's changes and of the flood's.
    std::vector<PushedOut> pushedOut_;
    // The changes of the last flood and of the floods it resumed, first and last of each.
    std::vector<std::pair<std::int64_t, std::int64_t>> floodRuns_;
    bool isChangeOfTheFloodRuns(std::int64_t changeCount) const;
    // Forgets what the kept and pushed-out clips' records hold of changes before `count` that are not the flood's.
    void forgetBefore(std::int64_t count);
};

} // namespace velmora
