/*
 * Pins the wording and the choice rules of the onboarding screens by calling their static
 * functions directly, without a window or a model. Most tests walk a table that pairs inputs with
 * the expected texts, rows or captions. The sync card and the finish caption are both driven by
 * the same availability flags, so a change to what those flags mean touches both groups of tests.
 * Many texts are compared whole, and rewording a screen means editing them here as well.
 */
#include "app/onboarding/OnboardingPermissionAsk.hpp"
#include "app/onboarding/OnboardingScreenTexts.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <tuple>
#include <string>
#include <vector>

namespace velmora {
namespace {

using Caps = std::vector<std::string>;

// The last part of the display text is the key and is upper-cased, while the modifiers before it
// keep their spelling and order: "Super+Alt+Space" becomes Super, Alt, SPACE.
TEST(OnboardingKeyboardStepTest, KeycapsFollowTheDisplayTextsModifiersThenTheKeyUpperCased) {
    EXPECT_EQ(OnboardingKeyboardStep::shippedDefaultSymbols(), (Caps{"Ctrl", "Alt", "V"}));
    struct Case {
        std::optional<std::string> display;
        Caps caps;
    };
    // Plus is both separator and possible key, so a plain split is not enough. In "Ctrl++" the
    // first plus separates and the second is the key, giving Ctrl and +. In "Ctrl+" nothing
    // follows the separator, so there is no key and the shipped default appears.
    const Case cases[] = {
        {"Ctrl+Alt+V", {"Ctrl", "Alt", "V"}},
        {"Shift+Super+K", {"Shift", "Super", "K"}},
        {"Super+Alt+Space", {"Super", "Alt", "SPACE"}},
        {"F5", {"F5"}},
        {"Ctrl+Plus", {"Ctrl", "PLUS"}},
        {"Ctrl++", {"Ctrl", "+"}},  // the plus key itself
        {"Ctrl+Alt+Shift+V", {"Ctrl", "Alt", "Shift", "V"}},
        // Modifiers without a key, or no shortcut at all: the shipped default.
        {"Ctrl+", {"Ctrl", "Alt", "V"}},
        {"", {"Ctrl", "Alt", "V"}},
        {std::nullopt, {"Ctrl", "Alt", "V"}},
    };
    for (const Case& c : cases) {
        // Gives the row without a shortcut a readable label in failure output.
        SCOPED_TRACE(c.display.value_or("(none)"));
        EXPECT_EQ(OnboardingKeyboardStep::keycapSymbolsFor(c.display), c.caps);
    }
    EXPECT_EQ(OnboardingKeyboardStep::defaultButtonTitle(), "Use Ctrl+Alt+V");
}

// Unlocked, the chip shows the demo key unchanged. Locked, being different is not enough, as a
// text altered in one character would pass; the fragment must also be gone and a bullet character
// must be present.
TEST(SelfLockingSecretChipTest, TheSecretScannerMasksTheDemoKeyOnceTheChipLocks) {
    EXPECT_EQ(SelfLockingSecretChip::text(false), SelfLockingSecretChip::demoKey);
    const std::string locked = SelfLockingSecretChip::text(true);
    EXPECT_NE(locked, SelfLockingSecretChip::demoKey);
    EXPECT_EQ(locked.find("x9y8w7"), std::string::npos) << locked;
    EXPECT_NE(locked.find("\u2022"), std::string::npos) << locked;
}

TEST(OnboardingSyncStepTest, TheCardOffersWhatTheAccountFeatureAndThePolicyAllow) {
    using Choice = OnboardingSyncChoice;
    struct Case {
        const char* what;
        bool allowedByAdmin;
        bool accountEnabled;
        bool syncAlreadyOn;
        Choice selection;
        // title, available, selected, icon of each row
        std::vector<std::tuple<std::string, bool, bool, std::string>> rows;
    };
    // With accounts off the account row is left out altogether, and the title of the remaining row
    // depends on whether sync is already on. With accounts on but forbidden by the admin, the row
    // stays visible and unavailable. The last case shows that unavailability decides the icon
    // ahead of selection: the row is selected, yet has "minus.circle" rather than the filled
    // circle.
    const Case cases[] = {
        {"accounts off", true, false, false, Choice::keepOnThisMac,
         {{"Keep everything on this computer", true, true, "largecircle.fill.circle"}}},
        {"accounts off, sync on", true, false, true, Choice::keepOnThisMac,
         {{"Keep my current sync setting", true, true, "largecircle.fill.circle"}}},
        {"both offered", true, true, false, Choice::velmoraAccount,
         {{"Keep everything on this computer", true, false, "circle"},
          {"Sync with a Velmora account", true, true, "largecircle.fill.circle"}}},
        {"forbidden by the admin", false, true, false, Choice::keepOnThisMac,
         {{"Keep everything on this computer", true, true, "largecircle.fill.circle"},
          {"Sync with a Velmora account", false, false, "minus.circle"}}},
        {"forbidden but already chosen", false, true, false, Choice::velmoraAccount,
         {{"Keep everything on this computer", true, false, "circle"},
          {"Sync with a Velmora account", false, true, "minus.circle"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OnboardingSyncAvailability availability;
        availability.isCloudSyncAllowedByAdmin = c.allowedByAdmin;
        availability.isAccountEnabled = c.accountEnabled;
        availability.isSyncAlreadyOn = c.syncAlreadyOn;
        const auto rows = OnboardingSyncStep::rows(availability, c.selection);
        // Ends the test on a wrong count, because the loop below indexes the expected rows with
        // the same index.
        ASSERT_EQ(rows.size(), c.rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const auto& [title, available, selected, icon] = c.rows[i];
            EXPECT_EQ(rows[i].title, title);
            EXPECT_EQ(rows[i].isAvailable, available);
            EXPECT_EQ(rows[i].isSelected, selected);
            EXPECT_EQ(rows[i].icon, icon);
        }
    }
}

// A press takes the row and the current choice and returns the choice that holds afterwards. An
// unavailable row hands the current choice back, so callers can assign the result without checking
// availability first.
TEST(OnboardingSyncStepTest, PressingARowChoosesItOnlyWhenItIsAvailable) {
    OnboardingSyncAvailability forbidden;
    forbidden.isCloudSyncAllowedByAdmin = false;
    forbidden.isAccountEnabled = true;
    const auto rows = OnboardingSyncStep::rows(forbidden, OnboardingSyncChoice::keepOnThisMac);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].detail, "Turned off by your organization's admin policy.");
    // The account row is forbidden here, so the choice passed in comes back.
    EXPECT_EQ(OnboardingSyncStep::press(rows[1], OnboardingSyncChoice::keepOnThisMac), OnboardingSyncChoice::keepOnThisMac);
    EXPECT_EQ(OnboardingSyncStep::press(rows[0], OnboardingSyncChoice::keepOnThisMac), OnboardingSyncChoice::keepOnThisMac);

    forbidden.isCloudSyncAllowedByAdmin = true;
    // The rows are built again because the earlier ones were computed while the admin policy still
    // forbade sync.
    const auto allowed = OnboardingSyncStep::rows(forbidden, OnboardingSyncChoice::keepOnThisMac);
    EXPECT_EQ(OnboardingSyncStep::press(allowed[1], OnboardingSyncChoice::keepOnThisMac),
              OnboardingSyncChoice::velmoraAccount);
}

// The order of the questions counts too, since the identifiers are compared as a list: usage comes
// before crash reports.
TEST(OnboardingSharingStepTest, OnlyQuestionsWithADestinationAreAskedAndTheFootnoteCountsThem) {
    struct Case {
        bool usage;
        bool crash;
        std::vector<std::string> identifiers;
        std::string footnote;
    };
    // Shared by both single-question cases: the wording speaks of "this choice" and does not say
    // which question was asked. With two questions the footnote says "either" instead.
    const std::string one =
        "Never sent: anything you copy or your file names. You can change this choice in Settings at any time.";
    // With no destination at all the list is empty, and the footnote explains why there is nothing
    // to choose.
    const Case cases[] = {
        {true, true, {"onboarding.sharing.usage", "onboarding.sharing.crash"},
         "Never sent: anything you copy or file names. Change either in Settings at any time."},
        {true, false, {"onboarding.sharing.usage"}, one},
        {false, true, {"onboarding.sharing.crash"}, one},
        {false, false, {},
         "This copy of Velmora has nowhere to send usage data or crash reports, so it sends neither and there is "
         "nothing to choose here."},
    };
    for (const Case& c : cases) {
        std::vector<std::string> identifiers;
        for (const auto& question : OnboardingSharingStep::questions(c.usage, c.crash)) {
            identifiers.push_back(question.identifier);
        }
        EXPECT_EQ(identifiers, c.identifiers);
        EXPECT_EQ(OnboardingSharingStep::footnote(c.usage, c.crash), c.footnote);
    }
}

// Three conditions must hold together for a caption: the account was chosen, the admin allows sync
// and accounts are enabled. The first three rows each break one of them and expect nullopt.
TEST(OnboardingFinishStepTest, TheCaptionShowsOnlyWhenAccountSyncWasChosenAndIsAvailable) {
    using Choice = OnboardingSyncChoice;
    struct Case {
        Choice choice;
        bool allowedByAdmin;
        bool accountEnabled;
        bool syncAlreadyOn;
        std::optional<std::string> caption;
    };
    const std::string shortCaption = "Settings opens next, so you can sign in or create your account.";
    // Sync being already on does not remove the caption, it only drops the second sentence about
    // sync turning on after sign-in.
    const Case cases[] = {
        {Choice::keepOnThisMac, true, true, false, std::nullopt},
        {Choice::velmoraAccount, false, true, false, std::nullopt},
        {Choice::velmoraAccount, true, false, false, std::nullopt},
        {Choice::velmoraAccount, true, true, true, shortCaption},
        {Choice::velmoraAccount, true, true, false, shortCaption + " Sync turns on once you're signed in."},
    };
    for (const Case& c : cases) {
        OnboardingSyncAvailability availability;
        availability.isCloudSyncAllowedByAdmin = c.allowedByAdmin;
        availability.isAccountEnabled = c.accountEnabled;
        availability.isSyncAlreadyOn = c.syncAlreadyOn;
        EXPECT_EQ(OnboardingFinishStep::nextStepCaption(c.choice, availability), c.caption);
    }
    // Without a shortcut the line points to Settings instead of naming keys to press.
    EXPECT_EQ(OnboardingFinishStep::shortcutLine(std::nullopt),
              "Everything you copy lands here now. Set a shortcut in Settings to bring it up anytime.");
    EXPECT_EQ(OnboardingFinishStep::shortcutLine("Ctrl+Alt+V"),
              "Everything you copy lands here now. Press Ctrl+Alt+V anytime to bring it up.");
}

// The first argument of ungranted() is the sandbox and the second whether the shortcut was
// detected in use. Outside the sandbox the ask leads to the accessibility settings; inside it does
// not. The priming card appears in both of these cases, but not once permission is granted or when
// the desktop offers none.
TEST(OnboardingPermissionAskTest, TheAskDependsOnTheSandboxTheShortcutAndTheDetection) {
    const auto outside = OnboardingPermissionAsk::ungranted(false, false, "Ctrl+Alt+V");
    EXPECT_EQ(outside.body, "Ctrl+Alt+V opens your history here. For that to work in every app, your desktop needs "
                            "your OK. Velmora only sends your paste \u2014 it never reads what's in other apps.");
    EXPECT_TRUE(outside.opensAccessibilitySettings);
    EXPECT_TRUE(outside.showsPrimingCard);

    const auto inside = OnboardingPermissionAsk::ungranted(true, true, std::nullopt);
    EXPECT_EQ(inside.headline, "One quick permission, then it pastes for you.");
    // No shortcut: the fallback opening, even after a detection.
    EXPECT_EQ(inside.body, "Velmora keeps everything you copy, ready to paste. To paste for you, your desktop needs "
                           "your OK. The rest works. Velmora only sends your paste \u2014 it never reads what's in "
                           "other apps.");
    EXPECT_EQ(inside.ctaTitle, "Allow Velmora to Paste");
    EXPECT_FALSE(inside.opensAccessibilitySettings);
    EXPECT_TRUE(inside.showsPrimingCard);

    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // that the body begins with this sentence.
    EXPECT_EQ(OnboardingPermissionAsk::ungranted(true, true, "Ctrl+Alt+V").body.rfind("You just used Ctrl+Alt+V here. ", 0),
              0u);
    // Two asks built from equal arguments must compare equal, and the next check shows that the
    // detection flag alone makes them differ.
    EXPECT_EQ(OnboardingPermissionAsk::ungranted(true, false, "F5"), OnboardingPermissionAsk::ungranted(true, false, "F5"));
    EXPECT_NE(OnboardingPermissionAsk::ungranted(true, false, "F5"), OnboardingPermissionAsk::ungranted(true, true, "F5"));

    const auto granted = OnboardingPermissionAsk::granted(false);
    EXPECT_EQ(granted.headline, "Auto-paste is on.");
    EXPECT_EQ(granted.ctaTitle, "Continue");
    EXPECT_FALSE(granted.showsPrimingCard);
    // Only the difference between the two granted bodies is checked, not the wording of either.
    EXPECT_NE(granted.body, OnboardingPermissionAsk::granted(true).body);

    // Where the permission cannot be had, the screen asks nothing and its text mentions the
    // keyboard shortcut settings instead.
    const auto wayland = OnboardingPermissionAsk::unavailableOnThisDesktop();
    EXPECT_TRUE(wayland.asksNothing);
    EXPECT_FALSE(wayland.showsPrimingCard);
    EXPECT_NE(wayland.body.find("keyboard shortcut settings"), std::string::npos);
}

} // namespace
} // namespace velmora
