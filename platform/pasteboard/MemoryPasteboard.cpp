/*
 * Holds the flavors, the change count and the origin flag, which change together under one mutex.
 * Writes, clears and simulated copies all go through replace; a simulated copy then notifies the
 * listener.
 */
#include "platform/pasteboard/MemoryPasteboard.hpp"

#include <algorithm>

namespace velmora {

std::int64_t MemoryPasteboard::changeCount() const {
    MutexLock lock(mutex_);
    return changeCount_;
}

std::vector<std::string> MemoryPasteboard::types() const {
    MutexLock lock(mutex_);
    std::vector<std::string> types;
    types.reserve(flavors_.size());
    for (const auto& flavor : flavors_) types.push_back(flavor.type);
    return types;
}

std::optional<Bytes> MemoryPasteboard::data(std::string_view type) const {
    PasteboardFlavor flavor;
    {
        MutexLock lock(mutex_);
        auto found = std::find_if(flavors_.begin(), flavors_.end(),
                                  [type](const PasteboardFlavor& kept) { return kept.type == type; });
        if (found == flavors_.end()) return std::nullopt;
        // Copied so that a replacement by another thread cannot take the flavor away while it is
        // being resolved.
        flavor = *found;
    }
    // A promised form is made on the reader's thread, outside the lock.
    return flavor.resolved();
}

std::int64_t MemoryPasteboard::replace(std::vector<PasteboardFlavor> flavors, bool ours) {
    MutexLock lock(mutex_);
    flavors_ = std::move(flavors);
    ours_ = ours;
    // Incremented under the same lock, so the caller gets the number of its own change even if
    // another follows at once.
    return ++changeCount_;
}

// Counts as a change even when the pasteboard was already empty.
std::int64_t MemoryPasteboard::clearContents() { return replace({}, true); }

std::int64_t MemoryPasteboard::write(const std::vector<PasteboardFlavor>& flavors, PasteboardWriteOptions options) {
    return replace(flavorsToStore(flavors, options), true);
}

bool MemoryPasteboard::contentIsFromThisProgram() const {
    MutexLock lock(mutex_);
    return ours_;
}

std::optional<std::vector<PasteboardFlavor>> MemoryPasteboard::ownWrite() const {
    MutexLock lock(mutex_);
    if (!ours_) return std::nullopt;
    // After a clear this is an empty list, not nullopt.
    return flavors_;
}

std::int64_t MemoryPasteboard::simulateExternalCopy(const std::vector<PasteboardFlavor>& flavors,
                                                    PasteboardWriteOptions options) {
    const auto count = replace(flavorsToStore(flavors, options), false);
    // replace has released the mutex by now, so a listener can read this pasteboard without
    // deadlock.
    if (announcesChanges_) changeListener_.notify();
    return count;
}

bool MemoryPasteboard::setChangeListener(std::function<void()> listener) const {
    if (!announcesChanges_) return false;
    changeListener_.set(std::move(listener));
    return true;
}

} // namespace velmora
