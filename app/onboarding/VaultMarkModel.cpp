#include "app/onboarding/VaultMarkModel.hpp"

#include "app/onboarding/OnboardingPalette.hpp"
#include "platform/runtime/Executor.hpp"

#include <cmath>
#include <numbers>

namespace velmora {

namespace {

VaultMarkPhase vaultMarkStartingPhase(VaultMarkPhase resting, bool animated) {
    if (!animated) return resting;
    switch (resting) {
    case VaultMarkPhase::sealed: return VaultMarkPhase::unsealed;
    case VaultMarkPhase::open: return VaultMarkPhase::sealed;
    case VaultMarkPhase::unsealed: return VaultMarkPhase::unsealed;
    }
    return resting;
}

// Bézier control distance of a quarter circle, as a fraction of its radius.
constexpr double quarterArcControl = 0.5523;

using ClaspElement = VaultMarkGeometry::PathElement;

ClaspElement claspPoint(ClaspElement::Kind kind, double x, double y) {
    ClaspElement element;
    element.kind = kind;
    element.x[0] = x;
    element.y[0] = y;
    return element;
}

// A quarter circle about (cx, cy) from angle `from` to angle `to` (degrees, y down, so 90 is
// straight down), as one cubic.
ClaspElement claspQuarterArc(double cx, double cy, double radius, double from, double to) {
    const double a0 = from * std::numbers::pi / 180.0;
    const double a1 = to * std::numbers::pi / 180.0;
    const double direction = to > from ? 1.0 : -1.0;
    const double k = quarterArcControl * radius * direction;
    const double x0 = cx + radius * std::cos(a0), y0 = cy + radius * std::sin(a0);
    const double x3 = cx + radius * std::cos(a1), y3 = cy + radius * std::sin(a1);
    ClaspElement element;
    element.kind = ClaspElement::Kind::cubicTo;
    element.x[0] = x0 - k * std::sin(a0);
    element.y[0] = y0 + k * std::cos(a0);
    element.x[1] = x3 + k * std::sin(a1);
    element.y[1] = y3 - k * std::cos(a1);
    element.x[2] = x3;
    element.y[2] = y3;
    return element;
}

} // namespace

VaultMarkPose VaultMarkPose::of(VaultMarkPhase phase) {
    switch (phase) {
    case VaultMarkPhase::unsealed: return {-18, 0, 0, 1.0, 0};
    case VaultMarkPhase::sealed: return {0, 0, 22, 1.08, 1};
    case VaultMarkPhase::open: return {-16, -8, -20, 1.0, 0};
    }
    return {};
}

std::array<RGBAColor, 2> VaultMarkColors::markJadeStops(ColorScheme scheme) {
    if (scheme == ColorScheme::dark) return {OnboardingPalette::jadeHighlight(), OnboardingPalette::jade()};
    return {OnboardingPalette::jadeDeep(), OnboardingPalette::jadeDeep()};
}

VaultMarkColors VaultMarkColors::of(ColorScheme scheme) {
    const auto stops = markJadeStops(scheme);
    if (scheme == ColorScheme::dark) return {stops[0], stops[1], OnboardingPalette::markCutDark(), OnboardingPalette::jade()};
    return {stops[0], stops[1], OnboardingPalette::markCutLight(), OnboardingPalette::jadeDeep()};
}

double VaultMarkGeometry::heightFor(double size) { return size * canvasHeight / canvasWidth; }

std::vector<VaultMarkGeometry::PathElement> VaultMarkGeometry::claspPath() {
    using Kind = PathElement::Kind;
    constexpr double baseTop = 13.12575;
    constexpr double corner = 4.37525;
    constexpr double tabRadius = 13.12575;
    constexpr double tabCenterX = 31.0245;
    constexpr double holeRadius = 4.6139;
    constexpr double holeCenterY = 11.53475;
    const double right = claspWidth;
    const double bottom = claspHeight;

    std::vector<PathElement> path;
    // The outline, clockwise from the top-left corner of the base.
    path.push_back(claspPoint(Kind::moveTo, corner, baseTop));
    path.push_back(claspPoint(Kind::lineTo, tabCenterX - tabRadius, baseTop));
    path.push_back(claspQuarterArc(tabCenterX, baseTop, tabRadius, 180, 270));
    path.push_back(claspQuarterArc(tabCenterX, baseTop, tabRadius, 270, 360));
    path.push_back(claspPoint(Kind::lineTo, right - corner, baseTop));
    path.push_back(claspQuarterArc(right - corner, baseTop + corner, corner, 270, 360));
    path.push_back(claspPoint(Kind::lineTo, right, bottom - corner));
    path.push_back(claspQuarterArc(right - corner, bottom - corner, corner, 0, 90));
    path.push_back(claspPoint(Kind::lineTo, corner, bottom));
    path.push_back(claspQuarterArc(corner, bottom - corner, corner, 90, 180));
    path.push_back(claspPoint(Kind::lineTo, 0, baseTop + corner));
    path.push_back(claspQuarterArc(corner, baseTop + corner, corner, 180, 270));
    path.push_back(claspPoint(Kind::close, 0, 0));
    // The hole through the tab.
    path.push_back(claspPoint(Kind::moveTo, tabCenterX + holeRadius, holeCenterY));
    for (int quarter = 0; quarter < 4; ++quarter) {
        path.push_back(claspQuarterArc(tabCenterX, holeCenterY, holeRadius, 90.0 * quarter, 90.0 * (quarter + 1)));
    }
    path.push_back(claspPoint(Kind::close, 0, 0));
    return path;
}

VaultMarkModel::VaultMarkModel(Executor& main, VaultMarkPhase restingPhase, bool animateEntrance, bool reduceMotion)
    : main_(main), restingPhase_(restingPhase), animated_(animateEntrance && !reduceMotion) {
    const VaultMarkPose start = VaultMarkPose::of(vaultMarkStartingPhase(restingPhase, animated_));
    claspLift_.jump(start.claspLift);
    claspRotation_.jump(start.claspRotation);
    dialRotation_.jump(start.dialRotation);
    hubScale_.jump(start.hubScale);
    hubGlow_.jump(start.hubGlow);
}

void VaultMarkModel::settle() {
    const VaultMarkPose rest = VaultMarkPose::of(restingPhase_);
    if (!animated_) {
        claspLift_.jump(rest.claspLift);
        claspRotation_.jump(rest.claspRotation);
        dialRotation_.jump(rest.dialRotation);
        hubScale_.jump(rest.hubScale);
        hubGlow_.jump(rest.hubGlow);
        return;
    }
    const auto now = main_.now();
    const auto& seat = OnboardingMotion::seatBeat();
    claspLift_.animate(rest.claspLift, seat, now);
    claspRotation_.animate(rest.claspRotation, seat, now);
    dialRotation_.animate(rest.dialRotation, seat, now);
    const auto hub = OnboardingAnimation::easeOutCurve(hubSeconds);
    hubScale_.animate(rest.hubScale, hub, now, hubDelaySeconds);
    hubGlow_.animate(rest.hubGlow, hub, now, hubDelaySeconds);
}

VaultMarkPose VaultMarkModel::pose() const {
    const auto now = main_.now();
    return {claspLift_.value(now), claspRotation_.value(now), dialRotation_.value(now), hubScale_.value(now),
            hubGlow_.value(now)};
}

bool VaultMarkModel::isMoving() const {
    const auto now = main_.now();
    return claspLift_.isMoving(now) || claspRotation_.isMoving(now) || dialRotation_.isMoving(now) ||
           hubScale_.isMoving(now) || hubGlow_.isMoving(now);
}

std::string VaultMarkModel::accessibilityLabel() const { return accessibilityLabel(restingPhase_); }

std::string VaultMarkModel::accessibilityLabel(VaultMarkPhase restingPhase) {
    if (restingPhase == VaultMarkPhase::open) return "A jade vault clipboard, its clip lifted open";
    return "A jade vault clipboard, its clip locked shut";
}

} // namespace velmora
