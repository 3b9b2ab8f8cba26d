#pragma once

#include "app/collaboration/CollaborationFeatureCard.hpp"
#include "app/collaboration/FeatureRow.hpp"
#include "app/collaboration/SecurityFeature.hpp"

#include <vector>

namespace velmora {

// What the three introduction pages of shared pinboards say. They hold no state and read nothing
// of the collaboration manager: they read the same with collaboration on or off.
namespace CollaborationOnboardingPages {

// Welcome page.
inline constexpr const char* welcomeTitle = "Welcome to Shared Pinboards";
inline constexpr const char* welcomeSubhead =
    "Collaborate securely with your team using end-to-end encrypted shared spaces";
// The vault mark over the title: this size, resting sealed, never animated in.
inline constexpr double vaultMarkSize = 104;
// The welcome card's rows, in order.
const std::vector<FeatureRow>& welcomeRows();

// Features page.
inline constexpr const char* featuresTitle = "Powerful Collaboration Features";
// The feature cards, in order.
const std::vector<CollaborationFeatureCard>& featureCards();

// Security page.
inline constexpr const char* securityTitle = "Your Security is Our Priority";
// The security card's rows, in order.
const std::vector<SecurityFeature>& securityFeatures();

} // namespace CollaborationOnboardingPages

} // namespace velmora
