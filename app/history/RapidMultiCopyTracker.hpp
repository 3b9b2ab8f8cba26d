#pragma once

#include "platform/foundation/Dates.hpp"

#include <string>
#include <vector>

namespace velmora {

// Spots a burst of copies: three captures of pairwise different content within
// 30 seconds of each other, measured at the third. Owned by the clipboard
// manager and told about every clip capture keeps; its entries are not stored.
// Main thread only (the capture path, one capture at a time).
class RapidMultiCopyTracker {
public:
    // An entry exactly this old still counts.
    static constexpr double window = 30;
    static constexpr std::size_t burstSize = 3;

    // Records one capture at `at`. True: a burst has just happened, and counting
    // starts again from nothing. An empty checksum records nothing. Copying the
    // same content again only refreshes its time and never counts.
    bool recordCapture(const std::string& checksum, Date at);

    std::size_t entryCount() const { return recentEntries_.size(); }

private:
    struct CaptureEntry {
        std::string checksum;
        Date timestamp;
    };
    // In the order of their first capture; never more than two between calls.
    std::vector<CaptureEntry> recentEntries_;
};

} // namespace velmora
