#pragma once

#include "app/model/VelmoraItem.hpp"
#include "app/selftest/SelfTestJournal.hpp"
#include "platform/runtime/Task.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class ClipHistory;
class HistoryClipDeletion;
class HistoryRemoval;
class UserDefaults;

// What the self test reads and undoes of the real history. Main executor only.
namespace SelfTestHistory {

// The history as the self test reaches it: its clip list, its removal and deletions, and the
// settings that hold its item limit. All of them outlive what is given them.
struct History {
    const ClipHistory& clips;
    HistoryRemoval& removal;
    HistoryClipDeletion& deletion;
    const UserDefaults& settings;
    // Forgets the record of the test clip's deletion that the deletion left for sync, so that the
    // settings are as the run found them; none: the record stays.
    std::function<void(const std::string& id)> forgetDeletion = {};
};

// The first loaded clip, in list order, that `accepts` takes.
std::optional<VelmoraItem> firstClip(const History& history,
                                     const std::function<bool(const VelmoraItem&)>& accepts);
// Every loaded clip, in list order, whose preview text or content holds `text` (case-sensitive).
std::vector<VelmoraItem> clipsHolding(const History& history, const std::string& text);
// Whether one more capture would push the oldest clip out: an item limit is set and the clips the
// limit counts (neither pinned nor written by the user), loaded or not, have reached it.
bool isFull(const History& history);
// Removes the clip through the history's own deletion, then erases what Recently Deleted kept
// of it, so that neither its row, its payload files nor a bin entry stays. False when the
// deletion was refused or something of it stayed. A clip no longer in the history is left alone.
Task<bool> removePermanently(History history, VelmoraItem item);
// Erases what Recently Deleted keeps of the clip `id`, with its payload files, and any row of it the
// history keeps without holding it as a clip; true when nothing of it stays there and the history
// does not hold it.
Task<bool> eraseFromRecentlyDeleted(History history, std::string id);
// Removes, through the history's own data removal, each payload in `payloadFolder` written at or
// after `since` whose clip the history does not hold (loaded, unloaded or in Recently Deleted).
// False when one stays.
Task<bool> removeOrphanPayloads(History history, std::filesystem::path payloadFolder,
                                std::filesystem::file_time_type since);
// The sweep of a killed run's leftovers over this history (the functions above, with the payloads
// in `payloadFolder`); `sweepKeys` undoes the journal's notes.
SelfTestLeftovers::Seams leftoverSeams(History history, std::filesystem::path journalPath,
                                       std::filesystem::path payloadFolder,
                                       std::function<void(const std::map<std::string, std::string>&)> sweepKeys);

} // namespace SelfTestHistory

} // namespace velmora
