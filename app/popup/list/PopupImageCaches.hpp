#pragma once

#include "platform/runtime/TimerHandle.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace velmora {

class Executor;

// The rules the popup's in-memory image caches share: one price for an image,
// and one delayed purge of every cache after the popup hides, which showing
// the popup again cancels. The caches themselves belong to the views that
// fill them; they register here how to empty them.
//
// Everything but cost() runs on the main executor.
class PopupImageCacheTrimmer {
public:
    // The pixel dimensions of one representation of an image.
    struct PixelDimensions {
        std::int64_t width = 0;
        std::int64_t height = 0;
    };

    explicit PopupImageCacheTrimmer(Executor& main);
    ~PopupImageCacheTrimmer();
    PopupImageCacheTrimmer(const PopupImageCacheTrimmer&) = delete;
    PopupImageCacheTrimmer& operator=(const PopupImageCacheTrimmer&) = delete;

    // What an image costs a cache, in bytes: four per pixel of its largest
    // representation; when none has pixels, its size in points (truncated)
    // times 16. At least 1; a cost too large for the type is the largest value.
    static std::int64_t cost(const std::vector<PixelDimensions>& representations, double pointWidth,
                             double pointHeight);

    // `empty` removes every entry of one cache. Called on the main executor,
    // in registration order, when a purge runs. A cache that can go away
    // before the trimmer must make `empty` safe to call after it has gone.
    void addCache(std::function<void()> empty);

    // The popup was hidden: a pending purge is cancelled and a new one runs
    // `after` from now unless cancelled or replaced first.
    void popupDidHide(std::chrono::duration<double> after);
    // The popup is being shown: the pending purge, if any, will not run.
    void cancelPendingTrim();
    bool hasPendingTrim() const { return pendingTrim_.has_value(); }

private:
    void trimNow(std::uint64_t generation);

    Executor& main_;
    std::vector<std::function<void()>> caches_;
    std::optional<TimerHandle> pendingTrim_;
    // Tells a purge that was replaced from the one that is pending.
    std::uint64_t generation_ = 0;
};

} // namespace velmora
