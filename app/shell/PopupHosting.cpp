/*
 * Retires the old content's lifetime before each build and remembers the tint amount as given,
 * unclamped.
 */
#include "app/shell/PopupHosting.hpp"

#include <algorithm>
#include <cmath>

namespace velmora {

double PopupHosting::injectedGlassAmount(std::optional<double> amount) {
    if (!amount || !std::isfinite(*amount)) return 0.5;
    return std::clamp(*amount, 0.0, 1.0);
}

bool PopupHosting::isStale(std::optional<double> amount) const {
    // Raw amounts are compared: 1.5 and 2.0 differ although both inject 1.0.
    return hasBuilt() && amount != hostedAmount_;
}

std::shared_ptr<PopupHostLifetime> PopupHosting::beginBuild(std::optional<double> amount) {
    // Content may still share the old object; dropping our pointer alone would not tell it.
    if (lifetime_) lifetime_->isActive = false;
    lifetime_ = std::make_shared<PopupHostLifetime>();
    hostedAmount_ = amount;
    return lifetime_;
}

} // namespace velmora
