/*
 * Turns a password assessment into the values a strength meter draws and the texts it gives to
 * assistive technology. present() with a password rates it first and then takes the same path as
 * present() with a finished assessment, so both show the same for the same rating.
 */
#include "app/account/PasswordStrengthMeter.hpp"

#include "app/design/VLColors.hpp"

namespace velmora {

DynamicColor PasswordStrengthMeter::unfilledColor() { return SystemColor::secondaryLabel.opacity(0.2); }

DynamicColor PasswordStrengthMeter::color(PasswordStrength::Level level) {
    switch (level) {
    case PasswordStrength::Level::veryWeak:
        return VLStatus::critical;
    case PasswordStrength::Level::weak:
        return VLStatus::attention;
    case PasswordStrength::Level::fair:
        return SystemColor::yellow;
    case PasswordStrength::Level::good:
        return VLStatus::info;
    case PasswordStrength::Level::strong:
        return VLStatus::positive;
    }
    // Reached only by a value outside the named levels, which is then shown as the weakest.
    return VLStatus::critical;
}

// Relies on the numeric values of the levels: 0 to 4 give 1 to 5 segments, so even the weakest
// level fills one.
int PasswordStrengthMeter::filledSegments(PasswordStrength::Level level) { return static_cast<int>(level) + 1; }

DynamicColor PasswordStrengthMeter::Presentation::segmentColor(int index) const {
    // Indexes start at 0: with three filled segments, 0 to 2 take the level's colour and 3 and 4
    // the unfilled one.
    return index < filledSegments ? color : unfilledColor();
}

PasswordStrengthMeter::Presentation PasswordStrengthMeter::present(const PasswordStrength::Assessment& assessment) {
    Presentation shown;
    shown.level = assessment.level;
    shown.filledSegments = filledSegments(assessment.level);
    shown.color = color(assessment.level);
    shown.label = assessment.label;
    shown.crackTimeLine = "· Estimated time to crack: " + assessment.crackTimeDisplay;
    shown.feedback = assessment.feedback;
    shown.accessibilityLabel = "Password strength: " + assessment.label;
    shown.accessibilityValue = "Estimated time to crack: " + assessment.crackTimeDisplay;
    // A hint is appended as it stands, with no full stop added after it: "3 hours" and "Add a
    // word" end as "3 hours. Add a word".
    if (assessment.feedback) {
        shown.accessibilityValue += ". " + *assessment.feedback;
    } else {
        shown.accessibilityValue += ".";
    }
    return shown;
}

PasswordStrengthMeter::Presentation PasswordStrengthMeter::present(std::string_view password,
                                                                   const std::vector<std::string>& userInputs) {
    return present(PasswordStrength::evaluate(password, userInputs));
}

} // namespace velmora
