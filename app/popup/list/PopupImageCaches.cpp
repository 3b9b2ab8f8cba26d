#include "app/popup/list/PopupImageCaches.hpp"

#include "platform/runtime/Executor.hpp"

#include <cmath>
#include <limits>

namespace velmora {

namespace {

constexpr std::int64_t imageCostMaximum = std::numeric_limits<std::int64_t>::max();

// a × b, or the largest value when it does not fit; negatives count as 0.
std::int64_t saturatingImageProduct(std::int64_t a, std::int64_t b) {
    if (a <= 0 || b <= 0) return 0;
    if (a > imageCostMaximum / b) return imageCostMaximum;
    return a * b;
}

// A point length as a whole number, truncated; nothing that is not a finite
// positive number counts, and a length past the type's range is its maximum.
std::int64_t truncatedPointLength(double value) {
    if (!(value > 0)) return 0; // also NaN
    if (value >= 9.2e18) return imageCostMaximum;
    return static_cast<std::int64_t>(value);
}

} // namespace

PopupImageCacheTrimmer::PopupImageCacheTrimmer(Executor& main) : main_(main) {}

PopupImageCacheTrimmer::~PopupImageCacheTrimmer() { cancelPendingTrim(); }

std::int64_t PopupImageCacheTrimmer::cost(const std::vector<PixelDimensions>& representations, double pointWidth,
                                          double pointHeight) {
    std::int64_t largest = 0;
    for (const auto& representation : representations) {
        largest = std::max(largest, saturatingImageProduct(representation.width, representation.height));
    }
    if (largest > 0) return saturatingImageProduct(largest, 4);
    // The point area is truncated as a whole, as the product of the two lengths.
    const double area = (pointWidth > 0 && pointHeight > 0) ? pointWidth * pointHeight : 0.0;
    const std::int64_t points = truncatedPointLength(area);
    return std::max<std::int64_t>(1, saturatingImageProduct(points, 16));
}

void PopupImageCacheTrimmer::addCache(std::function<void()> empty) {
    if (empty) caches_.push_back(std::move(empty));
}

void PopupImageCacheTrimmer::popupDidHide(std::chrono::duration<double> after) {
    cancelPendingTrim();
    const std::uint64_t generation = ++generation_;
    const auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(after);
    pendingTrim_ = main_.postAfter(delay, [this, generation] { trimNow(generation); });
}

void PopupImageCacheTrimmer::cancelPendingTrim() {
    if (!pendingTrim_) return;
    pendingTrim_->cancel();
    pendingTrim_.reset();
    ++generation_;
}

void PopupImageCacheTrimmer::trimNow(std::uint64_t generation) {
    if (!pendingTrim_ || generation != generation_) return;
    pendingTrim_.reset();
    // Copied: emptying a cache may register another one.
    const auto caches = caches_;
    for (const auto& empty : caches) empty();
}

} // namespace velmora
