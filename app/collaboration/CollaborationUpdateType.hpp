#pragma once

namespace velmora {

// What changed on a shared pinboard in a realtime update. Not stored.
enum class CollaborationUpdateType { pinboardUpdated, activityAdded, presenceUpdated, memberJoined, memberLeft };

} // namespace velmora
