#pragma once

#include "app/design/DesignColor.hpp"
#include "core/account/keys/PasswordStrength.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// What the strength meter under a new-password field shows for one assessment: a bar of five
// segments of which the first level+1 are filled in the level's colour, the level's name in that
// colour, the estimated time to crack and, when the estimator has one, a hint. The meter keeps
// nothing: the view asks again on every keystroke.
struct PasswordStrengthMeter {
    static constexpr int segmentCount = 5;

    struct Presentation {
        PasswordStrength::Level level = PasswordStrength::Level::veryWeak;
        int filledSegments = 1;
        DynamicColor color{};      // of the filled segments and of the label
        std::string label;         // the level's name, verbatim
        std::string crackTimeLine; // "· Estimated time to crack: " and the time
        std::optional<std::string> feedback;
        std::string accessibilityLabel; // "Password strength: " and the label
        std::string accessibilityValue; // the crack time, then "." or ". " and the hint

        // The fill of segment 0 to 4: the level's colour up to the level, else the unfilled colour.
        DynamicColor segmentColor(int index) const;

        friend bool operator==(const Presentation&, const Presentation&) = default;
    };

    // The secondary colour at 0.2 opacity.
    static DynamicColor unfilledColor();
    // Critical, attention, the system yellow, info, positive, from very weak to strong.
    static DynamicColor color(PasswordStrength::Level level);
    static int filledSegments(PasswordStrength::Level level);

    static Presentation present(const PasswordStrength::Assessment& assessment);
    // Rates the password with the given words of the user, then presents the assessment.
    static Presentation present(std::string_view password, const std::vector<std::string>& userInputs);
};

} // namespace velmora
