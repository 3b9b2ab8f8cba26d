#pragma once

#include "platform/pasteboard/Pasteboard.hpp"
#include "platform/pasteboard/PasteboardChangeListener.hpp"
#include "platform/runtime/Mutex.hpp"

#include <mutex>

namespace velmora {

// A pasteboard in memory for tests: every write, clear and simulated copy of
// another application makes one change. It tells a change listener of each simulated copy, at
// once on the copying thread, unless it was made as one that cannot tell (`announcesChanges`
// false), like a desktop that gives a watcher only the change count.
class MemoryPasteboard final : public Pasteboard {
public:
    explicit MemoryPasteboard(bool announcesChanges = true) : announcesChanges_(announcesChanges) {}

    std::int64_t changeCount() const override;
    std::vector<std::string> types() const override;
    std::optional<Bytes> data(std::string_view type) const override;
    std::int64_t clearContents() override;
    std::int64_t write(const std::vector<PasteboardFlavor>& flavors, PasteboardWriteOptions options = {}) override;
    // True after a write or a clear, false after a simulated copy of another application.
    bool contentIsFromThisProgram() const override;
    std::optional<std::vector<PasteboardFlavor>> ownWrite() const override;
    bool setChangeListener(std::function<void()> listener) const override;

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
    const bool announcesChanges_;
    mutable PasteboardChangeListener changeListener_;
};

} // namespace velmora
