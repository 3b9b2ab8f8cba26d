#pragma once

#include "platform/pasteboard/Pasteboard.hpp"
#include "platform/runtime/Mutex.hpp"

#include <mutex>

namespace velmora {

// A pasteboard in memory for tests: every write, clear and simulated copy of
// another application makes one change.
class MemoryPasteboard final : public Pasteboard {
public:
    std::int64_t changeCount() const override;
    std::vector<std::string> types() const override;
    std::optional<Bytes> data(std::string_view type) const override;
    std::int64_t clearContents() override;
    std::int64_t write(const std::vector<PasteboardFlavor>& flavors, PasteboardWriteOptions options = {}) override;
    // True after a write or a clear, false after a simulated copy of another application.
    bool contentIsFromThisProgram() const override;

    // Another application's copy: replaces the content as a write does and
    // returns the new change count.
    std::int64_t simulateExternalCopy(const std::vector<PasteboardFlavor>& flavors,
                                      PasteboardWriteOptions options = {});

private:
    std::int64_t replace(std::vector<PasteboardFlavor> flavors, bool ours);

    mutable Mutex mutex_;
    std::int64_t changeCount_ GUARDED_BY(mutex_) = 0;
    std::vector<PasteboardFlavor> flavors_ GUARDED_BY(mutex_);
    bool ours_ GUARDED_BY(mutex_) = false;
};

} // namespace velmora
