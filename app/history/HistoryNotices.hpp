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

} // namespace velmora::HistoryNotices
