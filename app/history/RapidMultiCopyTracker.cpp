/*
 * Keeps the checksums of recent captures in one vector and reports when enough different ones
 * stand together.
 */
#include "app/history/RapidMultiCopyTracker.hpp"

#include <algorithm>

namespace velmora {

bool RapidMultiCopyTracker::recordCapture(const std::string& checksum, Date at) {
    if (checksum.empty()) return false;
    std::erase_if(recentEntries_, [at](const CaptureEntry& entry) { return at.timeIntervalSince(entry.timestamp) > window; });
    auto same = std::ranges::find(recentEntries_, checksum, &CaptureEntry::checksum);
    if (same != recentEntries_.end()) {
        // Copies A at 0 s, A at 20, B at 40 and C at 45 make a burst, as A counts from 20.
        same->timestamp = at;
        return false;
    }
    recentEntries_.push_back(CaptureEntry{checksum, at});
    if (recentEntries_.size() < burstSize) return false;
    recentEntries_.clear();
    return true;
}

} // namespace velmora
