/*
 * The tests follow a strength assessment into what the meter displays: segment count, colours,
 * hint and accessibility texts. Most build the Assessment by hand, which keeps them independent of
 * the estimator. The last one starts from a password and the user's own words, and ties that path
 * back to the hand-fed one.
 */
#include "app/account/PasswordStrengthMeter.hpp"
#include "app/design/VLColors.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace strength_meter_tests {

using M = PasswordStrengthMeter;
using Level = PasswordStrength::Level;

TEST(PasswordStrengthMeter, eachLevelFillsItsSegmentsInItsColour) {
    const struct {
        Level level;
        int filled;
        DynamicColor color;
    } cases[] = {
        {Level::veryWeak, 1, VLStatus::critical}, {Level::weak, 2, VLStatus::attention},
        {Level::fair, 3, SystemColor::yellow},    {Level::good, 4, VLStatus::info},
        {Level::strong, 5, VLStatus::positive},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.level));
        // Only the level matters to the checks below; no hint is given and the crack time is a
        // filler.
        const PasswordStrength::Assessment assessment{c.level, std::string(PasswordStrength::label(c.level)),
                                                      std::nullopt, "3 hours"};
        const M::Presentation shown = M::present(assessment);
        EXPECT_EQ(shown.level, c.level);
        EXPECT_EQ(shown.filledSegments, c.filled);
        EXPECT_EQ(shown.color, c.color);
        for (int i = 0; i < M::segmentCount; ++i) {
            SCOPED_TRACE(i);
            // Segments count from zero: for weak, with 2 filled, indexes 0 and 1 take the level's
            // colour and those from 2 up take the unfilled one.
            EXPECT_EQ(shown.segmentColor(i), i < c.filled ? c.color : M::unfilledColor());
        }
    }
}

TEST(PasswordStrengthMeter, theUnfilledSegmentIsTheSecondaryColourAtAFifth) {
    const DynamicColor unfilled = M::unfilledColor();
    // The alpha is scaled rather than replaced, so a label colour that is already translucent at
    // 0.6 would give 0.12. Light and dark are each scaled from their own value, and the red
    // channel shows that the hue is left alone.
    EXPECT_DOUBLE_EQ(unfilled.light.alpha, SystemColor::secondaryLabel.light.alpha * 0.2);
    EXPECT_DOUBLE_EQ(unfilled.dark.alpha, SystemColor::secondaryLabel.dark.alpha * 0.2);
    EXPECT_DOUBLE_EQ(unfilled.light.red, SystemColor::secondaryLabel.light.red);
}

TEST(PasswordStrengthMeter, textsAndAccessibilityFollowTheAssessment) {
    const struct {
        std::string label;
        std::optional<std::string> feedback;
        std::string crackTimeLine;
        std::string accessibilityValue;
    } cases[] = {
        {"with a hint", "Use a longer password or a passphrase of a few words.", "· Estimated time to crack: 3 hours",
         "Estimated time to crack: 3 hours. Use a longer password or a passphrase of a few words."},
        {"without a hint", std::nullopt, "· Estimated time to crack: 3 hours", "Estimated time to crack: 3 hours."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const M::Presentation shown =
            M::present(PasswordStrength::Assessment{Level::fair, "Fair", c.feedback, "3 hours"});
        EXPECT_EQ(shown.label, "Fair");
        EXPECT_EQ(shown.crackTimeLine, c.crackTimeLine);
        EXPECT_EQ(shown.feedback, c.feedback);
        EXPECT_EQ(shown.accessibilityLabel, "Password strength: Fair");
        // The spoken value leaves out the leading dot of the visible line and ends the crack time
        // with a full stop, after which the hint follows if there is one.
        EXPECT_EQ(shown.accessibilityValue, c.accessibilityValue);
    }
}

TEST(PasswordStrengthMeter, presentsTheEstimatorsVerdictWithTheUsersWords) {
    // Both calls judge the same password. Containing the user's own word "marguerite" is what
    // drops it from strong to below fair and brings the hint.
    const std::string password = "marguerite42";
    const M::Presentation forOther = M::present(password, {"zed"});
    const M::Presentation forOwner = M::present(password, {"marguerite"});
    EXPECT_EQ(forOther.level, Level::strong);
    EXPECT_EQ(forOther.filledSegments, 5);
    // This comparison needs the values of Level to rise with strength.
    EXPECT_LT(forOwner.level, Level::fair);
    EXPECT_EQ(forOwner.feedback, std::optional<std::string>("Don't include your email or name."));
    // Comparing whole presentations proves that the password overload adds nothing to evaluate
    // followed by present.
    EXPECT_EQ(forOwner, M::present(PasswordStrength::evaluate(password, {"marguerite"})));
}

} // namespace strength_meter_tests
} // namespace velmora
