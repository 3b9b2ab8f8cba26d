#pragma once

#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Logger.hpp"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace velmora {

// The log lines about clips missing from what sync offers of this computer's
// history, and about a clip's row written again from this computer's copy.
// Ids pass through the sync engine's loggable form.
namespace SyncIndexGapLog {

// The "Sync" logger these lines go to.
const Logger& logger();

// Up to 30 ids per kind of gap, 15 to a line: the rows that did not open, in
// the order given, then the queued deletions in ascending order.
std::vector<std::string> lines(const std::vector<std::string>& unopened,
                               const std::unordered_set<std::string>& pendingDeletes);

std::string rewrittenLine(const std::string& id, std::int64_t revision, Date modifiedAt);

} // namespace SyncIndexGapLog

} // namespace velmora
