#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Rates a candidate master password on five steps, with a label, one line of
// advice and an estimated offline cracking time (ten billion guesses a
// second). Entropy comes from the character pool and the length, less
// penalties for long repeats, sequences and keyboard walks; words of the user
// cap it, and common passwords zero it. No network call.
struct PasswordStrength {
    enum class Level { veryWeak = 0, weak = 1, fair = 2, good = 3, strong = 4 };

    struct Assessment {
        Level level = Level::veryWeak;
        std::string label;
        std::optional<std::string> feedback;
        std::string crackTimeDisplay;

        friend bool operator==(const Assessment&, const Assessment&) = default;
    };

    // "Very Weak", "Weak", "Fair", "Good", "Strong".
    static std::string_view label(Level level);
    // Nothing for a raw value outside 0 to 4.
    static std::optional<Level> level(int rawValue);

    // `userInputs`: words the password should not contain (the forms pass the
    // e-mail address's local part); entries shorter than 4 characters are ignored.
    static Assessment evaluate(std::string_view password, const std::vector<std::string>& userInputs);
    // The level is fair or better.
    static bool meetsFloor(std::string_view password, const std::vector<std::string>& userInputs);

    // The keyboard walks, matched as substrings of the lower-cased password.
    static const std::vector<std::string_view>& keyboardWalks();
    // The common passwords, matched against the whole lower-cased password.
    static bool isCommonPassword(std::string_view lowered);
};

} // namespace velmora
