#include "app/onboarding/SecuritySealModel.hpp"

#include "platform/runtime/Executor.hpp"

#include <algorithm>

namespace velmora {

namespace {

double sealOpacity(double fraction) { return std::clamp(fraction, 0.0, 1.0); }

} // namespace

SecuritySealPose SecuritySealPose::at(double sealedFraction) {
    const double rest = 1.0 - sealedFraction;
    return {-SecuritySealGeometry::unsealedItemUp * rest, sealOpacity(sealedFraction),
            -SecuritySealGeometry::unsealedPadlockUp * rest,
            1.0 - (1.0 - SecuritySealGeometry::unsealedPadlockScale) * rest, sealOpacity(sealedFraction)};
}

SecuritySealModel::SecuritySealModel(Executor& main, bool reduceMotion)
    : main_(main), reduceMotion_(reduceMotion), sealed_(reduceMotion), progress_(reduceMotion ? 1.0 : 0.0) {}

void SecuritySealModel::appear() {
    if (reduceMotion_ || sealed_) return;
    sealed_ = true;
    progress_.animate(1.0, OnboardingMotion::sealBeat(), main_.now(), sealDelaySeconds);
}

SecuritySealPose SecuritySealModel::pose() const { return SecuritySealPose::at(progress_.value(main_.now())); }

bool SecuritySealModel::isMoving() const { return progress_.isMoving(main_.now()); }

std::string SecuritySealModel::accessibilityLabel() {
    return "An item sealing into the encrypted vault";
}

} // namespace velmora
