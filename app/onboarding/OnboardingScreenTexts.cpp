/*
 * Turns the onboarding flow's state into the words, keycaps and option rows its screens show. The
 * functions change no state of the flow: a caller passes in the shortcut text, sync choice or
 * offered questions and gets values back, and a press likewise returns the new selection for the
 * caller to keep. Fixed lists are built once on first use and handed out by reference. The keycap
 * functions and the default button's title share one source for the popup's default shortcut, so
 * they name the same keys.
 */
#include "app/onboarding/OnboardingScreenTexts.hpp"

#include "app/desktop/hotkeys/GlobalHotkeys.hpp"
#include "app/onboarding/OnboardingCopy.hpp"
#include "app/security/secrets/SecretRedactor.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace velmora {

namespace {

// The modifier names of a shortcut's display text, as the shortcut component writes them.
constexpr std::array<std::string_view, 4> screenTextsModifierNames{"Ctrl", "Alt", "Shift", "Super"};

// Changes ASCII letters only: "f5" becomes "F5", while the bytes of a multi-byte UTF-8 character
// pass through untouched, so a key outside ASCII is not corrupted.
std::string screenTextsUpperCased(std::string key) {
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) {
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c);
    });
    return key;
}

// Falls back to Ctrl+Alt+V when GlobalHotkeys gives no default for the popup, so callers always
// have a shortcut to name.
KeyCombination screenTextsPopupDefault() {
    if (auto chord = GlobalHotkeys::defaultShortcut(GlobalHotkeys::showClipboard)) return *chord;
    return KeyCombination{"v", KeyCombination::control | KeyCombination::alt};
}

} // namespace

const char* SelfLockingSecretChip::accessibilityLabel(bool isLocked) { return isLocked ? lockedLabel : unlockedLabel; }

std::string SelfLockingSecretChip::text(bool isLocked) {
    return isLocked ? SecretRedactor::redactedPreview(demoKey) : std::string(demoKey);
}

namespace {

// The keycaps of a display text: one per modifier name before a "+", in the text's order, then
// the key upper-cased; nothing when no key follows the modifiers.
std::optional<std::vector<std::string>> screenTextsKeycaps(std::string_view rest) {
    std::vector<std::string> caps;
    while (true) {
        const auto plus = rest.find('+');
        if (plus == std::string_view::npos) break;
        const std::string_view part = rest.substr(0, plus);
        // Stopping at the first part that is not a modifier lets "+" itself be the key: "Ctrl++"
        // gives "Ctrl", then the part before the next "+" is empty, so the remaining "+" becomes
        // the last cap. The match is case-sensitive: "ctrl+v" would end up as the single cap
        // "CTRL+V".
        if (std::find(screenTextsModifierNames.begin(), screenTextsModifierNames.end(), part) == screenTextsModifierNames.end()) break;
        caps.emplace_back(part);
        rest.remove_prefix(plus + 1);
    }
    // Reached with nothing left for an empty text or one that ends after a modifier, such as
    // "Ctrl+". A lone "Ctrl" has no "+", so it counts as the key and gives "CTRL".
    if (rest.empty()) return std::nullopt;
    caps.push_back(screenTextsUpperCased(std::string(rest)));
    return caps;
}

} // namespace

// Calls screenTextsKeycaps directly and must not go through keycapSymbols: that function evaluates
// shippedDefaultSymbols() as its value_or argument on every call, so it would re-enter the
// initialisation of this static.
const std::vector<std::string>& OnboardingKeyboardStep::shippedDefaultSymbols() {
    static const std::vector<std::string> symbols =
        screenTextsKeycaps(screenTextsPopupDefault().displayText()).value_or(std::vector<std::string>{"Ctrl", "Alt", "V"});
    return symbols;
}

std::vector<std::string> OnboardingKeyboardStep::keycapSymbols(const std::string& displayText) {
    return screenTextsKeycaps(displayText).value_or(shippedDefaultSymbols());
}

// An empty text counts as no shortcut, the same rule shortcutLine follows, so the keycaps and the
// finish step agree on when a shortcut is set.
std::vector<std::string> OnboardingKeyboardStep::keycapSymbolsFor(const std::optional<std::string>& displayText) {
    if (!displayText || displayText->empty()) return shippedDefaultSymbols();
    return keycapSymbols(*displayText);
}

std::string OnboardingKeyboardStep::subhead(bool chordDetected) {
    if (!chordDetected) return "Go ahead. That's how you'll open your history from anywhere.";
    return "Type to search, Ctrl+1\u20139 to paste, arrows to browse. Keep this shortcut or pick another \u2014 some "
           "apps use Ctrl+Shift+V for \u201cPaste and Match Style\u201d.";
}

std::string OnboardingKeyboardStep::defaultButtonTitle() { return "Use " + screenTextsPopupDefault().displayText(); }

const std::vector<OnboardingKeyboardStep::MockRow>& OnboardingKeyboardStep::mockRows() {
    static const std::vector<MockRow> rows{
        {1, "Ship the redesign Thursday\u2026"},
        {2, "let key = deriveKey(salt)"},
        {3, "velmora.app/security"},
    };
    return rows;
}

const std::vector<OnboardingTrustTexts::Group>& OnboardingTrustTexts::cardGroups() {
    static const std::vector<Group> groups{
        {"What Velmora keeps on this computer", "Your clipboard history, its contents encrypted with AES-256-GCM."},
        {"What Velmora never does", "Show us what you copy, or fetch a link on copy."},
    };
    return groups;
}

// Returns an empty list when neither question is offered; footnote() has a matching text for that
// case, so pass both functions the same flags.
std::vector<OnboardingSharingStep::Question> OnboardingSharingStep::questions(bool offersUsage,
                                                                              bool offersCrashReports) {
    std::vector<Question> offered;
    if (offersUsage) {
        offered.push_back({"Usage data",
                           "Your app version, processor type, IP address and country, which features you use and roughly "
                           "how often, and how well the app performs \u2014 timings and counts, never what you copy "
                           "\u2014 once a day. No other identifier for you or your computer.",
                           "onboarding.sharing.usage"});
    }
    if (offersCrashReports) {
        offered.push_back({"Crash reports",
                           "Where in its code it stopped, app version, operating system version, processor type, IP "
                           "address, country, region and city; how long requests to us take; fixed failure message.",
                           "onboarding.sharing.crash"});
    }
    return offered;
}

std::string OnboardingSharingStep::footnote(bool offersUsage, bool offersCrashReports) {
    if (offersUsage && offersCrashReports) {
        return "Never sent: anything you copy or file names. Change either in Settings at any time.";
    }
    // Exactly one question is offered here, since the case of both has already returned; hence
    // "this choice" rather than "either".
    if (offersUsage || offersCrashReports) {
        return "Never sent: anything you copy or your file names. You can change this choice in Settings at any time.";
    }
    return "This copy of Velmora has nowhere to send usage data or crash reports, so it sends neither and there is "
           "nothing to choose here.";
}

// The keep row always comes first and is always available. The account row is added only when the
// account feature is enabled. If the selection is the account option while that row is left out,
// no row shows as selected.
std::vector<OnboardingSyncStep::OptionRow> OnboardingSyncStep::rows(const OnboardingSyncAvailability& availability,
                                                                    OnboardingSyncChoice selection) {
    std::vector<OptionRow> rows;
    OptionRow keep;
    keep.option = OnboardingSyncChoice::keepOnThisMac;
    keep.title = availability.isSyncAlreadyOn ? "Keep my current sync setting" : "Keep everything on this computer";
    keep.detail = OnboardingSyncCopy::detail(keep.option, availability.isSyncAlreadyOn);
    rows.push_back(keep);
    if (availability.isAccountEnabled) {
        OptionRow account;
        account.option = OnboardingSyncChoice::velmoraAccount;
        account.title = "Sync with a Velmora account";
        // An admin's ban keeps the row visible but unavailable, with the reason as its detail,
        // instead of hiding it.
        account.isAvailable = availability.isCloudSyncAllowedByAdmin;
        account.detail = account.isAvailable
                             ? OnboardingSyncCopy::detail(account.option, availability.isSyncAlreadyOn)
                             : "Turned off by your organization's admin policy.";
        rows.push_back(account);
    }
    // Runs after all rows are built because the icon depends on the final isAvailable.
    // Availability wins over selection: an account row that is selected but banned has isSelected
    // true and still shows "minus.circle".
    for (OptionRow& row : rows) {
        row.isSelected = row.option == selection;
        row.icon = !row.isAvailable ? "minus.circle" : row.isSelected ? "largecircle.fill.circle" : "circle";
    }
    return rows;
}

OnboardingSyncChoice OnboardingSyncStep::press(const OptionRow& row, OnboardingSyncChoice selection) {
    return row.isAvailable ? row.option : selection;
}

const std::vector<OnboardingPermissionTexts::TrustRow>& OnboardingPermissionTexts::primingRows() {
    static const std::vector<TrustRow> rows{
        {"checkmark.circle.fill", "Velmora **only sends your paste** \u2014 it never reads what's in other apps."},
        {"arrow.uturn.backward.circle", "You can turn this on **anytime in system settings**."},
    };
    return rows;
}

// The display text goes in as it stands, not split or upper-cased like the keycaps. Without the
// check for an empty text the sentence would read "Press", a gap, then "anytime".
std::string OnboardingFinishStep::shortcutLine(const std::optional<std::string>& displayText) {
    if (!displayText || displayText->empty()) {
        return "Everything you copy lands here now. Set a shortcut in Settings to bring it up anytime.";
    }
    return "Everything you copy lands here now. Press " + *displayText + " anytime to bring it up.";
}

std::optional<std::string> OnboardingFinishStep::nextStepCaption(OnboardingSyncChoice choice,
                                                                 const OnboardingSyncAvailability& availability) {
    // Checks availability as well as the choice, because a selection can name the account option
    // even when the account cannot be used; the caption would then announce a Settings window for
    // nothing.
    if (choice != OnboardingSyncChoice::velmoraAccount || !isAccountSyncAvailable(availability)) return std::nullopt;
    // With sync already on, the promise that it turns on after signing in is left out.
    if (availability.isSyncAlreadyOn) return "Settings opens next, so you can sign in or create your account.";
    return "Settings opens next, so you can sign in or create your account. Sync turns on once you're signed in.";
}

std::string OnboardingFinishStep::announcement(bool foundItem) {
    return foundItem ? "Your vault is open. Your most recent copy is saved as your first item."
                     : "Your vault is open. Copy anything and it will land here.";
}

} // namespace velmora
