#pragma once

namespace velmora {

// Whether the Recently Deleted bin has been read this run, and how.
enum class RecentlyDeletedState { notRead, leftUnread, setAside, loaded };

} // namespace velmora
