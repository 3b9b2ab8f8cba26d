#pragma once

// The names of the notifications the history posts and the one it observes, on the notification
// centre the history manager is given. Observers include
// this header, not the manager's. A change of the clip list is no notification: it travels the
// manager's HistoryChangeRoad (HistoryChangeRoad.hpp), with its reason.
namespace velmora::HistoryNotices {

// Posted by the vault when it locks; the history drops what it keyed on the open vault.
inline constexpr const char* vaultDidLock = "ai.velmora.vaultDidLock";
// Posted when the history database needs the user to know something
// (historyStoreAttention changed to a value).
inline constexpr const char* historyStoreAttentionRaised = "historyStoreAttentionRaised";
// Posted when the notice shown tells of fewer clips than it did, or has gone because none is
// left to tell of (they have their content again, or were deleted or erased); what shows it is
// brought up to date, and nothing new is told.
inline constexpr const char* historyStoreAttentionRecounted = "historyStoreAttentionRecounted";

} // namespace velmora::HistoryNotices
