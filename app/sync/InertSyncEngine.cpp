#include "app/sync/InertSyncEngine.hpp"

namespace velmora {

Task<SyncOutcome> InertSyncEngine::sync() { co_return SyncOutcome{}; }

} // namespace velmora
