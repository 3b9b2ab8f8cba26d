#pragma once

#include "app/onboarding/OnboardingSyncChoice.hpp"

#include <optional>
#include <string>
#include <vector>

namespace velmora {

// What the step screens say and offer, worked out from the flow's state. Nothing here draws.

namespace OnboardingWelcomeTexts {
inline constexpr const char* title = "Your clipboard, finally private.";
inline constexpr const char* subhead =
    "Velmora remembers everything you copy and keeps it in a vault that only you can open.";
inline constexpr const char* trustCaption = "Encrypted on your computer. Not even we hold the key.";
inline constexpr const char* disclosureTitle = "How it works";
inline constexpr const char* disclosureText =
    "Your history on this computer is sealed with AES-256-GCM, under a key that never leaves this computer.";
} // namespace OnboardingWelcomeTexts

// The welcome screen's demonstration chip: a fixed key-shaped text that masks itself.
namespace SelfLockingSecretChip {
inline constexpr const char* demoKey = "sk-demo-x9y8w7v6u5t4s3r2q1p0";
inline constexpr const char* unlockedLabel = "A secret key";
inline constexpr const char* lockedLabel = "A secret, now hidden and encrypted";
// The accessibility label for the chip's state.
const char* accessibilityLabel(bool isLocked);
// The key as the chip shows it: masked by the secret scanner once locked.
std::string text(bool isLocked);
} // namespace SelfLockingSecretChip

namespace OnboardingSmartHistoryTexts {
inline constexpr const char* title = "It knows a password from a paragraph.";
inline constexpr const char* subhead = "Text, code, links, colors, and images sort themselves \u2014 and anything "
                                       "sensitive, like an API key, is masked the moment it lands.";
inline constexpr const char* note =
    "Velmora works with your computer's clipboard, it doesn't replace it. When you paste a secret from Velmora, it "
    "stays on this computer and is cleared from the clipboard after 30 seconds.";
} // namespace OnboardingSmartHistoryTexts

// The keyboard step: the popup shortcut as keycaps, the texts around them and the picker.
namespace OnboardingKeyboardStep {
// Shown whenever the shortcut cannot be turned into keycaps: the popup's default.
const std::vector<std::string>& shippedDefaultSymbols();
// One keycap per modifier of a display text ("Ctrl+Alt+V"), in the text's order, then the key
// upper-cased ("SPACE", "F5"); the shipped default when the text has no key.
std::vector<std::string> keycapSymbols(const std::string& displayText);
// The keycaps of the current shortcut's display text; the shipped default with none set.
std::vector<std::string> keycapSymbolsFor(const std::optional<std::string>& displayText);

std::string subhead(bool chordDetected);

inline constexpr const char* clearTitle = "Clear";
inline constexpr const char* clearIdentifier = "onboarding.shortcut-clear";
inline constexpr const char* defaultIdentifier = "onboarding.shortcut-default";
inline constexpr const char* recorderIdentifier = "onboarding.shortcut-recorder";
inline constexpr const char* pickerCaption = "Change it now or later in Settings \u2014 it takes effect immediately.";
inline constexpr const char* pickerLabel = "Clipboard history shortcut";
// "Use Ctrl+Alt+V": names the popup's default.
std::string defaultButtonTitle();

struct MockRow {
    int id = 0;
    std::string text;
    bool operator==(const MockRow&) const = default;
};
const std::vector<MockRow>& mockRows();
} // namespace OnboardingKeyboardStep

namespace OnboardingTrustTexts {
inline constexpr const char* title = "Your clipboard stays yours.";
inline constexpr const char* disclosureTitle = "What this means";
inline constexpr const char* disclosureText =
    "AES-256-GCM is the encryption banks and governments use. The key to this computer's history is kept in your "
    "system keyring, on this device only.";

struct Group {
    std::string label;
    std::string text;
    bool operator==(const Group&) const = default;
};
// The trust card's two groups, in order.
const std::vector<Group>& cardGroups();
} // namespace OnboardingTrustTexts

// The sharing step: the questions this build can act on, and the footnote.
namespace OnboardingSharingStep {
inline constexpr const char* title = "Help make Velmora better";

struct Question {
    std::string title;
    std::string detail;
    // The stem of its two buttons' identifiers (".share", ".not-now").
    std::string identifier;
    bool operator==(const Question&) const = default;
};
inline constexpr const char* shareTitle = "Share";
inline constexpr const char* notNowTitle = "Not now";

// Usage data when the build has a collector, then crash reports when it has a destination.
std::vector<Question> questions(bool offersUsage, bool offersCrashReports);
std::string footnote(bool offersUsage, bool offersCrashReports);
} // namespace OnboardingSharingStep

// The sync step's card: one row per option the account feature allows.
namespace OnboardingSyncStep {
inline constexpr const char* title = "Sync only if you want to.";
inline constexpr const char* cardLabel = "Sync choice";

struct OptionRow {
    OnboardingSyncChoice option = OnboardingSyncChoice::keepOnThisMac;
    std::string title;
    std::string detail;
    bool isSelected = false;
    bool isAvailable = true;
    // "minus.circle" when not available, else "largecircle.fill.circle" when selected, else "circle".
    std::string icon;
    bool operator==(const OptionRow&) const = default;
};
std::vector<OptionRow> rows(const OnboardingSyncAvailability& availability, OnboardingSyncChoice selection);
// A press of a row: the row's option when it is available, else the selection unchanged.
OnboardingSyncChoice press(const OptionRow& row, OnboardingSyncChoice selection);
} // namespace OnboardingSyncStep

namespace OnboardingPermissionTexts {
struct TrustRow {
    std::string symbol;
    // Markdown: the bold run between double asterisks.
    std::string text;
    bool operator==(const TrustRow&) const = default;
};
const std::vector<TrustRow>& primingRows();
// Below the headline once auto-paste works: nothing was asked for on a desktop that lets
// programs send keystrokes, so it says what the user has, not what was granted.
inline constexpr const char* grantedCaption = "Ready to paste into your apps";
} // namespace OnboardingPermissionTexts

namespace OnboardingFinishStep {
inline constexpr const char* title = "Your vault's open.";
inline constexpr const char* launchAtLoginTitle = "Start automatically at login";
inline constexpr const char* launchAtLoginSubtitle = "Recommended so Velmora is always ready.";
inline constexpr const char* launchAtLoginIdentifier = "onboarding.launch-at-login-toggle";
inline constexpr const char* approvalLabel = "Approval required:";
inline constexpr const char* approvalLink = "Open Login Items\u2026";

// How to bring the history up: with the shortcut's display text, or without a shortcut.
std::string shortcutLine(const std::optional<std::string>& displayText);
// Only when account sync was chosen and is available.
std::optional<std::string> nextStepCaption(OnboardingSyncChoice choice, const OnboardingSyncAvailability& availability);
std::string announcement(bool foundItem);
} // namespace OnboardingFinishStep

} // namespace velmora
