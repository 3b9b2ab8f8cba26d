/*
 * Checks how the popup turns a set of conditions into at most one banner, and what that banner
 * says and does. Most tests fill a PopupBannerInputs and pass it to choose, which picks the
 * winner, or to content, which builds a named banner whether or not it would win. Texts, labels
 * and identifiers are compared as whole literals, so a change of wording has to be made here too.
 * The fixture tests then follow a button press through PopupBannerRoutes, which runs an injected
 * action or else reports to the shell through a notification or a recorded request. The last test
 * covers the confirmation strip, which shares the banner's content type but takes no slot.
 */
#include "app/history/CopyConfirmation.hpp"
#include "app/model/classification/PopupFilterCategory.hpp"
#include "app/popup/PopupActionConfirmation.hpp"
#include "app/popup/chrome/PopupBannerModel.hpp"
#include "app/desktop/AppNotifications.hpp"
#include "app/desktop/AutoPastePermissionPane.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "tests/support/RecordingShellRequests.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace velmora {
namespace {

using Banner = PopupFocusOrder::TopBanner;
using Content = PopupBannerContent;
using Health = MonitoringPolicy::CaptureHealth;

// Every banner condition at once; each row of the precedence table removes the winners above it.
PopupBannerInputs everyBannerCondition() {
    PopupBannerInputs in;
    in.isBeingObserved = true;
    in.clipboardUnwatched = PopupClipboardUnwatchedNotice{"No clipboard here", "Use another desktop."};
    in.isEncryptionKeyUnavailable = true;
    in.scheduledAccountDeletionDate = Date(800000000);
    in.pasteboardDeniedEmptyState = PasteboardAccessPolicy::emptyState(PasteboardAccessBehaviorSnapshot::alwaysDeny);
    // The denied state competes for the slot only with this placement; with emptyState the same
    // denial yields no banner.
    in.pasteboardDeniedPlacement = PasteboardDeniedPlacement::banner;
    in.captureHealth = Health::stalled(90);
    in.isSavingOff = true;
    // Supplied ready-made: the saving-off banner shows this string as its title, so the minutes of
    // a timed pause are worked out beforehand by pausedTitle.
    in.pausedTitle = "New copies aren't being saved";
    in.copyFailureShown = CopyFailure::rateLimited;
    in.isSyncUpgradeRequired = true;
    in.hasAccessibility = false;
    // Needed together with the missing permission: without auto-paste the accessibility banner
    // does not appear at all.
    in.autoPasteEnabled = true;
    in.historyLimitNotice = ClipboardHistoryPolicy::HistoryLimitNotice::itemLimitReached(500, true);
    // Serves two banners: it raises the update banner and also gives the sync banner its "Update
    // to 2.1…" button.
    in.pendingUpdateVersion = "2.1";
    return in;
}

// One row of the precedence walk: a change to the inputs and the banner expected to win right
// after it. Rows are cumulative, so a new banner needs its row at the exact place of its rank.
struct PrecedenceStep {
    const char* clearing;
    // A plain function pointer, so the lambdas in the table cannot capture; whatever they change
    // must be reached through the inputs.
    void (*clear)(PopupBannerInputs&);
    // Empty in the last row, where nothing is left to show; nextIdentifier is then not looked at.
    std::optional<Banner> nextWinner;
    const char* nextIdentifier;
};

// Starts with every condition set and takes away the current winner row by row. After "screen
// share" and "unwatched clipboard" are cleared, for example, the key banner must win although
// deletion, denial and the rest still hold. Capture health is one field behind two banners, so its
// rows replace the value instead of clearing it: stalled gives way to dropping, and dropping to
// paused, which raises no health banner and lets saving-off through.
TEST(PopupBannerPrecedence, EachBannerGivesWayOnlyToTheOnesAboveIt) {
    const std::vector<PrecedenceStep> steps{
        {"nothing", [](PopupBannerInputs&) {}, Banner::screenShareRedaction, "velmora-popup.screen-share-banner"},
        {"screen share", [](PopupBannerInputs& in) { in.isBeingObserved = false; }, Banner::clipboardUnwatched,
         "velmora-popup.clipboard-unwatched-banner"},
        {"unwatched clipboard", [](PopupBannerInputs& in) { in.clipboardUnwatched.reset(); },
         Banner::encryptionKeyUnavailable, "velmora-popup.encryption-key-banner"},
        {"key", [](PopupBannerInputs& in) { in.isEncryptionKeyUnavailable = false; }, Banner::scheduledDeletion,
         "velmora-popup.scheduled-deletion-banner"},
        {"deletion", [](PopupBannerInputs& in) { in.scheduledAccountDeletionDate.reset(); }, Banner::pasteboardDenied,
         "velmora-popup.pasteboard-denied-banner"},
        {"pasteboard",
         [](PopupBannerInputs& in) { in.pasteboardDeniedPlacement = PasteboardDeniedPlacement::emptyState; },
         Banner::captureStall, "velmora-popup.capture-health-banner"},
        {"stall", [](PopupBannerInputs& in) { in.captureHealth = Health::dropping(4); }, Banner::captureDropping,
         "velmora-popup.capture-drop-banner"},
        {"drops", [](PopupBannerInputs& in) { in.captureHealth = Health::paused(); }, Banner::savingOff,
         "velmora-popup.saving-off-banner"},
        {"saving off", [](PopupBannerInputs& in) { in.isSavingOff = false; }, Banner::copyFailure,
         "velmora-popup.copy-not-saved-banner"},
        {"copy failure", [](PopupBannerInputs& in) { in.copyFailureShown.reset(); }, Banner::syncUpgradeRequired,
         "velmora-popup.sync-upgrade-banner"},
        {"sync", [](PopupBannerInputs& in) { in.isSyncUpgradeRequired = false; }, Banner::accessibility,
         "velmora-popup.accessibility-banner"},
        {"accessibility", [](PopupBannerInputs& in) { in.hasAccessibility = true; }, Banner::historyLimit,
         "velmora-popup.history-limit-banner"},
        {"limit", [](PopupBannerInputs& in) { in.historyLimitNotice.reset(); }, Banner::updateAvailable,
         "velmora-popup.update-available-banner"},
        {"update", [](PopupBannerInputs& in) { in.pendingUpdateVersion.reset(); }, std::nullopt, ""},
    };
    // Made once, outside the loop, because each row relies on the removals of the rows before it.
    auto inputs = everyBannerCondition();
    for (const auto& step : steps) {
        step.clear(inputs);
        const auto chosen = PopupBannerModel::choose(inputs, {});
        // Compares presence first and stops the test on a mismatch, since every later row would
        // then start from a wrong state and the lines below read through the optional.
        ASSERT_EQ(chosen.has_value(), step.nextWinner.has_value()) << "after clearing " << step.clearing;
        // Reached with no banner only when none was expected, which is the final row.
        if (!chosen) continue;
        EXPECT_EQ(chosen->slot, step.nextWinner) << "after clearing " << step.clearing;
        EXPECT_EQ(chosen->identifier, step.nextIdentifier) << "after clearing " << step.clearing;
    }
}

// Each input here looks like a reason for a banner but lacks its second half: permission is
// missing while auto-paste is off, and access is denied while the placement is the list. A choose
// that tested just one half of either pair would fail here.
TEST(PopupBannerPrecedence, ConditionsThatAreNotBannersLeaveTheSlotEmpty) {
    PopupBannerInputs in;
    in.captureHealth = Health::healthy();
    in.hasAccessibility = false;
    in.autoPasteEnabled = false; // auto-paste off: no permission notice
    in.pasteboardDeniedEmptyState = PasteboardAccessPolicy::emptyState(PasteboardAccessBehaviorSnapshot::alwaysDeny);
    in.pasteboardDeniedPlacement = PasteboardDeniedPlacement::emptyState; // the list shows it
    EXPECT_FALSE(PopupBannerModel::choose(in, {}).has_value());
    in.captureHealth = Health::paused(); // paused is the saving banner's business, not health's
    EXPECT_FALSE(PopupBannerModel::choose(in, {}).has_value());
}

// Asks content for each banner by name, so one input with every condition set can serve all rows
// without the precedence getting in the way. Banners whose text varies with their input, such as
// copy failures and history limits, are tried separately below.
TEST(PopupBannerTexts, FixedTextsButtonsAndLabelsPerBanner) {
    struct Row {
        Banner banner;
        std::string symbol;
        Content::Background background;
        std::string title;
        std::optional<std::string> message;
        std::optional<std::string> buttonLabel;
        // Empty for banners without a button, since the focus target belongs to the button.
        std::optional<PopupFocusOrder::Target> focusTarget;
        std::optional<std::string> containerLabel;
        // Reads title and message as one sentence pair. It is absent where the container label
        // already carries the whole text, as for dropped copies, or where the texts are not
        // joined, as for accessibility.
        std::optional<std::string> textColumnLabel;
    };
    using T = PopupFocusOrder::Target;
    auto in = everyBannerCondition();
    // A different length of stall from the shared inputs: the expected stall text names no
    // duration. The captureDropping row is also built with this stalled state, so its text has to
    // come from the banner asked for.
    in.captureHealth = Health::stalled(30);
    const std::string safe = "Your existing clipboard history is safe.";
    const std::vector<Row> rows{
        {Banner::screenShareRedaction, "eye.slash.fill", Content::Background::critical,
         "Screen share detected — content hidden.", std::nullopt, std::nullopt, std::nullopt,
         "Screen share detected. Clipboard previews are hidden.", std::nullopt},
        {Banner::clipboardUnwatched, "exclamationmark.triangle.fill", Content::Background::attention,
         "No clipboard here", "Use another desktop.", std::nullopt, std::nullopt, "Clipboard notice",
         "No clipboard here. Use another desktop."},
        {Banner::encryptionKeyUnavailable, "exclamationmark.triangle.fill", Content::Background::attention,
         "Can't access the encryption key — new copies aren't saved",
         "If your system asks, allow Velmora access to open your clips again", "Try Again",
         T::encryptionKeyUnavailableBanner, "Encryption key notice",
         "Can't access the encryption key — new copies aren't saved. If your system asks, allow Velmora access to "
         "open your clips again"},
        {Banner::captureStall, "exclamationmark.triangle.fill", Content::Background::attention,
         "Velmora isn't watching the clipboard",
         "Your computer was busy or asleep. Copies made since then may be missing. Everything already saved is safe.",
         "Restart Capture", T::captureStallBanner, "Capture notice",
         "Velmora isn't watching the clipboard. Your computer was busy or asleep. Copies made since then may be "
         "missing. Everything already saved is safe."},
        {Banner::captureDropping, "tray.and.arrow.down.fill", Content::Background::attention,
         "Recent copies were skipped — check your capture filters", safe, std::nullopt, std::nullopt,
         "Recent copies were skipped — check your capture filters. Your existing clipboard history is safe.",
         std::nullopt},
        {Banner::savingOff, "pause.circle.fill", Content::Background::neutral, "New copies aren't being saved", safe,
         "Turn Saving Back On", T::savingOffBanner, "Saving notice",
         "New copies aren't being saved. Your existing clipboard history is safe."},
        {Banner::syncUpgradeRequired, "arrow.up.circle.fill", Content::Background::attention,
         "Update Velmora to continue syncing", "Clips on this computer are still saved.", "Update to 2.1…",
         T::syncUpgradeRequiredBanner, "Sync update notice",
         "Update Velmora to continue syncing. Clips on this computer are still saved."},
        {Banner::accessibility, "info.circle.fill", Content::Background::neutral, "Auto-paste is off",
         AutoPastePermissionPane::popupHint(), "Open Settings", T::accessibilityBanner, "Permission notice",
         std::nullopt},
        {Banner::updateAvailable, "arrow.up.circle.fill", Content::Background::neutral, "An update is available",
         std::nullopt, "Update to 2.1…", T::updateAvailableBanner, std::nullopt, std::nullopt},
    };
    for (const auto& row : rows) {
        const auto c = PopupBannerModel::content(row.banner, in, {});
        // Names the row by its title in every failure below, as the checks are the same for all
        // rows.
        SCOPED_TRACE(row.title);
        EXPECT_EQ(c.symbolName, row.symbol);
        EXPECT_EQ(c.background, row.background);
        EXPECT_EQ(c.title, row.title);
        EXPECT_EQ(c.message, row.message);
        // Folds a missing button into an empty optional, so rows with and without a button go
        // through the same comparison and the label is never read from an absent button.
        EXPECT_EQ(c.button ? std::optional(c.button->label) : std::nullopt, row.buttonLabel);
        EXPECT_EQ(c.button ? c.button->focusTarget : std::nullopt, row.focusTarget);
        EXPECT_EQ(c.containerLabel, row.containerLabel);
        EXPECT_EQ(c.textColumnLabel, row.textColumnLabel);
    }
    const auto update = PopupBannerModel::content(Banner::updateAvailable, in, {});
    // With neither a container label nor a text column label, the update banner leaves its title
    // out of accessibility and puts the identifier on the button, so the button alone stands for
    // the banner.
    EXPECT_FALSE(update.titleIsAccessible);
    EXPECT_TRUE(update.identifierOnButton);
}

// Checks which hint is picked, not its wording: both sides go through popupHint, so the text can
// change without touching this test. Untouched inputs must give the hint for taken shortcuts,
// which makes that the default.
TEST(PopupBannerTexts, AutoPasteHintTellsWhereToBindTheHotkeyWhereVelmoraTakesNone) {
    PopupBannerInputs in;
    EXPECT_EQ(PopupBannerModel::content(Banner::accessibility, in, {}).message, AutoPastePermissionPane::popupHint(true));
    in.globalShortcutsTaken = false;
    EXPECT_EQ(PopupBannerModel::content(Banner::accessibility, in, {}).message, AutoPastePermissionPane::popupHint(false));
}

// Goes through choose with nothing but a failure set, so it also shows that each kind of failure
// is enough to raise the banner. The reason follows a fixed opening: rateLimited gives "Your last
// copy wasn't saved: too many copies in a short time".
TEST(PopupBannerTexts, CopyNotSavedNamesEachFailureAndReadsAsOneElement) {
    const std::vector<std::pair<CopyFailure, std::string>> reasons{
        {CopyFailure::encryptionKeyUnavailable, "Velmora can't access its encryption key"},
        {CopyFailure::rateLimited, "too many copies in a short time"},
        {CopyFailure::unreadable, "Velmora couldn't read what was copied"},
        {CopyFailure::storeFailed, "it couldn't be encrypted and stored"},
        {CopyFailure::historyWriteFailed, "your history couldn't be written to disk"},
    };
    for (const auto& [failure, reason] : reasons) {
        // Fresh for each failure, so no other condition can outrank the one under test.
        PopupBannerInputs in;
        in.copyFailureShown = failure;
        const auto c = PopupBannerModel::choose(in, {});
        ASSERT_TRUE(c.has_value());
        const std::string title = "Your last copy wasn't saved: " + reason;
        EXPECT_EQ(c->title, title);
        // The title has no full stop of its own; the reading adds one so that title and message
        // are heard as two sentences.
        EXPECT_EQ(c->containerLabel, title + ". Your existing clipboard history is safe.");
        // Without a button there is nothing inside to reach separately, so the banner can be read
        // as a single element.
        EXPECT_TRUE(c->combinesIntoOneElement);
        EXPECT_FALSE(c->button.has_value());
    }
}

// Copies too fast whose flood pushed out clips kept before it: the banner and its reading count
// them instead of saying that the history is safe; a flood that pushed out only
// its own copies, and a failure of another kind, leave the sentence as it was.
TEST(PopupBannerTexts, ACopiesTooFastBannerTellsOfTheClipsItsFloodPushedOut) {
    const std::string safe = "Your existing clipboard history is safe.";
    const std::string tooFast = "Your last copy wasn't saved: too many copies in a short time";
    // Pairs a failure with an optional count of clips lost to the flood. The count changes the
    // message only together with rateLimited: 3 with rateLimited is told, while 3 with
    // historyWriteFailed keeps the reassuring sentence.
    struct Case {
        const char* name;
        CopyFailure failure;
        // Empty means that no earlier clip was lost. A count of 1 has its own singular wording,
        // "One of your earlier clips was", rather than a digit.
        std::optional<ClipsPushedOutByAFlood> pushedOut;
        std::string message;
    };
    const std::vector<Case> cases{
        {"nothing pushed out", CopyFailure::rateLimited, std::nullopt, safe},
        {"three pushed out", CopyFailure::rateLimited, ClipsPushedOutByAFlood{3},
         "3 of your earlier clips were pushed out of the history by those copies."},
        {"one pushed out", CopyFailure::rateLimited, ClipsPushedOutByAFlood{1},
         "One of your earlier clips was pushed out of the history by those copies."},
        {"a disk failure is not the flood's", CopyFailure::historyWriteFailed, ClipsPushedOutByAFlood{3}, safe},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PopupBannerInputs in;
        in.copyFailureShown = c.failure;
        in.clipsPushedOutByAFlood = c.pushedOut;
        const auto banner = PopupBannerModel::choose(in, {});
        ASSERT_TRUE(banner.has_value());
        // The wrapping matches the type of the message, which is itself optional because some
        // banners have none.
        EXPECT_EQ(banner->message, std::optional(c.message));
        EXPECT_EQ(banner->containerLabel, banner->title + ". " + c.message) << "the reading says what the banner shows";
        // Compares two yes-or-no answers: the reassurance must be heard exactly when it is the
        // expected message. With three clips pushed out both sides are false; with none both are
        // true. An absent label counts as empty text and so as not containing the sentence.
        EXPECT_EQ(banner->containerLabel.value_or("").find(safe) != std::string::npos, c.message == safe);
        // The disk failure has a different title, so this comparison holds for the flood cases
        // alone.
        if (c.failure == CopyFailure::rateLimited) {
            EXPECT_EQ(banner->title, tooFast);
        }
    }
    // The capture-drop banner tells the same.
    PopupBannerInputs dropping;
    // The two numbers differ on purpose of the check: 12 belongs to the dropped copies and 2 to
    // the clips lost, and the message must carry the 2.
    dropping.captureHealth = Health::dropping(12);
    dropping.clipsPushedOutByAFlood = ClipsPushedOutByAFlood{2};
    const auto banner = PopupBannerModel::choose(dropping, {});
    ASSERT_TRUE(banner.has_value());
    const std::string told = "2 of your earlier clips were pushed out of the history by those copies.";
    EXPECT_EQ(banner->message, std::optional(told));
    EXPECT_EQ(banner->containerLabel, banner->title + ". " + told);
}

// Follows each kind of notice from the inputs to the finished banner. Reaching a limit is shown
// neutrally, while nearing the storage limit gets the attention background, tint and its own icon.
// The message states what will be deleted, so it must agree with what the history does at that
// limit.
TEST(PopupBannerTexts, HistoryLimitKindsChooseIconBackgroundAndRule) {
    using Notice = ClipboardHistoryPolicy::HistoryLimitNotice;
    struct Row {
        Notice notice;
        std::string symbol;
        Content::Background background;
        Content::Tint tint;
        std::string message;
    };
    // The first two rows differ only in the flag of itemLimitReached: true says that older clips
    // move to Recently Deleted, false that they are gone for good. Mixing them up would promise a
    // restore that cannot happen.
    const std::vector<Row> rows{
        {Notice::itemLimitReached(500, true), "internaldrive", Content::Background::neutral,
         Content::Tint::glassSecondary,
         "Older unpinned clips move to Recently Deleted. Pinned clips and snippets are kept."},
        {Notice::itemLimitReached(500, false), "internaldrive", Content::Background::neutral,
         Content::Tint::glassSecondary,
         "Older unpinned clips are permanently deleted and can't be restored. Pinned clips and snippets are kept."},
        {Notice::storageLimitReached(2048), "internaldrive", Content::Background::neutral,
         Content::Tint::glassSecondary,
         "Recently Deleted is cleared first; after that, the oldest unpinned clips are permanently deleted and can't "
         "be restored. Pinned clips and snippets are kept."},
        {Notice::nearingStorageLimit(900 * 1024 * 1024LL, 1024), "externaldrive.badge.exclamationmark",
         Content::Background::attention, Content::Tint::attention,
         "When the limit is reached, Recently Deleted is cleared first and the oldest unpinned clips are permanently "
         "deleted."},
    };
    for (const auto& row : rows) {
        PopupBannerInputs in;
        in.historyLimitNotice = row.notice;
        const auto c = PopupBannerModel::choose(in, {});
        ASSERT_TRUE(c.has_value());
        EXPECT_EQ(c->symbolName, row.symbol);
        EXPECT_EQ(c->background, row.background);
        EXPECT_EQ(c->tint, row.tint);
        // Taken from the notice itself, so this checks that the title is passed on unchanged; its
        // wording is not fixed here.
        EXPECT_EQ(c->title, row.notice.title());
        EXPECT_EQ(c->message, row.message);
        EXPECT_EQ(c->textColumnLabel, row.notice.title() + ". " + row.message);
        ASSERT_TRUE(c->button.has_value());
        EXPECT_EQ(c->button->label, "History & Storage…");
    }
}

// A date that has passed must still be announced, because the banner depends on the date being
// present and not on its distance from now.
TEST(PopupBannerTexts, ScheduledDeletionFormatsItsDateEvenInThePast) {
    PopupBannerInputs in;
    in.scheduledAccountDeletionDate = Date(1.0); // long past
    // Stays empty if the formatter is never called, so the comparison below proves both that it
    // ran and that it received the original date.
    std::optional<Date> formatted;
    // Injected to keep the expected text independent of the machine's locale and time zone. It
    // returns a fixed string, so the message can only match if the formatter's result is used as
    // it is.
    const auto c = PopupBannerModel::choose(in, {}, [&](Date date) {
        formatted = date;
        return std::string("January 1, 2001 at 12:00 AM");
    });
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(formatted, Date(1.0));
    EXPECT_EQ(c->title, "Account deletion scheduled");
    EXPECT_EQ(c->message, "Scheduled for January 1, 2001 at 12:00 AM. Open Settings to cancel.");
    EXPECT_EQ(c->containerLabel, "Scheduled account deletion notice");
    EXPECT_EQ(c->button->label, "Open Settings");
}

// The remaining time is rounded up to whole minutes, so the title never shows "0 min": 30 seconds
// read as 1 min and 61 seconds as 2 min. A moment that is now or already past drops the countdown
// and leaves the plain title.
TEST(PopupBannerValues, PausedTitleCountsMinutesOnlyWhileTheSwitchIsOn) {
    // A fixed clock handed to pausedTitle; with it a resumeAfter of 61 becomes a fire time of
    // 1061, and the result does not depend on when the test runs.
    const Date now(1000);
    struct Row {
        bool switchOn;
        // Seconds from now until saving resumes. Empty means that no resume time is set, which
        // differs from 0, a time that has just arrived.
        std::optional<double> resumeAfter;
        std::string title;
    };
    const std::string base = "New copies aren't being saved";
    const std::vector<Row> rows{
        {true, std::nullopt, base},
        {true, 30, base + " — back on in 1 min"},
        {true, 61, base + " — back on in 2 min"},
        {true, 0, base},
        {true, -5, base},
        {false, 600, base}, // switched off: a running timed pause does not count down
    };
    for (const auto& row : rows) {
        std::optional<Date> fire;
        if (row.resumeAfter) fire = Date(now.timeIntervalSinceReferenceDate() + *row.resumeAfter);
        EXPECT_EQ(PopupBannerModel::pausedTitle(row.switchOn, fire, now), row.title);
    }
    // Saving counts as off when the switch, the first argument, is off, or when the second is true
    // despite the switch being on. Only switch on with the second false counts as saving.
    EXPECT_TRUE(PopupBannerModel::isSavingOff(false, false));
    EXPECT_TRUE(PopupBannerModel::isSavingOff(true, true));
    EXPECT_FALSE(PopupBannerModel::isSavingOff(true, false));
}

// The known version matters only on the direct channel, where it turns "Check for Updates…" into
// "Update to 2.1…". The store channel ignores it, as the update happens there.
TEST(PopupBannerValues, SyncButtonTitleByChannelAndReminder) {
    EXPECT_EQ(PopupBannerModel::syncActionTitle(DistributionChannel::direct, std::string("2.1")), "Update to 2.1…");
    EXPECT_EQ(PopupBannerModel::syncActionTitle(DistributionChannel::direct, std::nullopt), "Check for Updates…");
    EXPECT_EQ(PopupBannerModel::syncActionTitle(DistributionChannel::macAppStore, std::string("2.1")),
              "Open App Store");
    EXPECT_EQ(PopupBannerModel::syncActionTitle(DistributionChannel::macAppStore, std::nullopt), "Open App Store");
}

// A denial is explained in the empty list as long as that list is plainly empty. A search, a
// filter, a chosen category, displayed clips or collapsed pinned clips each move it to the banner,
// since the empty state would no longer be the right thing to show in the list.
TEST(PopupBannerValues, PasteboardDenialMovesToTheBannerOnceTheListWouldShowSomething) {
    using B = PasteboardAccessBehaviorSnapshot;
    struct Row {
        B behavior;
        std::string search;
        PopupFilterCategory filter;
        std::optional<std::string> ai;
        std::size_t displayed;
        // Counted apart from the displayed clips: with 0 displayed and 1 collapsed the history is
        // not empty, so the denial must go to the banner.
        std::int64_t collapsedPinned;
        std::optional<PasteboardDeniedPlacement> placement;
    };
    const auto all = PopupFilterCategory::all;
    // The first row is the baseline, and the next five change a single value each, so a failure
    // points at the condition that was missed. The last four have another access behavior and
    // expect no placement, even with a search and 3 displayed clips.
    const std::vector<Row> rows{
        {B::alwaysDeny, "", all, std::nullopt, 0, 0, PasteboardDeniedPlacement::emptyState},
        {B::alwaysDeny, "a", all, std::nullopt, 0, 0, PasteboardDeniedPlacement::banner},
        {B::alwaysDeny, "", PopupFilterCategory::images, std::nullopt, 0, 0, PasteboardDeniedPlacement::banner},
        {B::alwaysDeny, "", all, std::string("Recipes"), 0, 0, PasteboardDeniedPlacement::banner},
        {B::alwaysDeny, "", all, std::nullopt, 3, 0, PasteboardDeniedPlacement::banner},
        {B::alwaysDeny, "", all, std::nullopt, 0, 1, PasteboardDeniedPlacement::banner},
        {B::ask, "a", all, std::nullopt, 3, 0, std::nullopt},
        {B::defaultBehavior, "", all, std::nullopt, 0, 0, std::nullopt},
        {B::alwaysAllow, "", all, std::nullopt, 0, 0, std::nullopt},
        {B::unsupported, "", all, std::nullopt, 0, 0, std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(PopupBannerModel::pasteboardDeniedPlacement(row.behavior, row.search, row.filter, row.ai,
                                                              row.displayed, row.collapsedPinned),
                  row.placement)
            << "search '" << row.search << "', " << row.displayed << " shown, " << row.collapsedPinned << " pinned";
    }
}

TEST(PopupBannerValues, BackgroundOpacityFollowsContrastOnlyForTheNeutralOne) {
    EXPECT_DOUBLE_EQ(PopupBannerModel::backgroundOpacity(Content::Background::neutral, false), 0.06);
    EXPECT_DOUBLE_EQ(PopupBannerModel::backgroundOpacity(Content::Background::neutral, true), 0.16);
    EXPECT_DOUBLE_EQ(PopupBannerModel::backgroundOpacity(Content::Background::attention, false), 0.12);
    EXPECT_DOUBLE_EQ(PopupBannerModel::backgroundOpacity(Content::Background::attention, true), 0.12);
    EXPECT_DOUBLE_EQ(PopupBannerModel::backgroundOpacity(Content::Background::critical, true), 0.85);
}

TEST(PopupBannerActionsWiring, EachButtonRunsItsOwnAction) {
    // Shared by all the lambdas below through references, so it records both which action ran and
    // whether more than one did.
    std::vector<std::string> ran;
    PopupBannerActions actions;
    actions.retryEncryptionKey = [&] { ran.push_back("retry"); };
    actions.openAccountSettings = [&] { ran.push_back("account"); };
    actions.openPasteboardSettings = [&] { ran.push_back("pasteboard"); };
    actions.restartCapture = [&] { ran.push_back("restart"); };
    actions.turnSavingBackOn = [&] { ran.push_back("saving"); };
    actions.syncUpgrade = [&] { ran.push_back("sync"); };
    actions.openAccessibilitySettings = [&] { ran.push_back("accessibility"); };
    actions.openStorageSettings = [&] { ran.push_back("storage"); };
    actions.installPendingUpdate = [&] { ran.push_back("update"); };
    const std::vector<std::pair<Banner, std::string>> expected{
        {Banner::encryptionKeyUnavailable, "retry"}, {Banner::scheduledDeletion, "account"},
        {Banner::pasteboardDenied, "pasteboard"},    {Banner::captureStall, "restart"},
        {Banner::savingOff, "saving"},               {Banner::syncUpgradeRequired, "sync"},
        {Banner::accessibility, "accessibility"},    {Banner::historyLimit, "storage"},
        {Banner::updateAvailable, "update"},
    };
    const auto in = everyBannerCondition();
    for (const auto& [banner, name] : expected) {
        // Emptied before each press; the comparison with a one-element list then fails on a wrong
        // action, a missing one and an extra one alike.
        ran.clear();
        const auto c = PopupBannerModel::content(banner, in, actions);
        ASSERT_TRUE(c.button.has_value()) << name;
        c.button->action();
        EXPECT_EQ(ran, std::vector<std::string>{name});
    }
    // An action the root did not wire refuses instead of crashing.
    const auto unwired = PopupBannerModel::content(Banner::captureStall, in, {});
    // The button must carry something callable even though the actions passed in are empty; the
    // check comes first so that the call below tests the refusal itself.
    ASSERT_TRUE(unwired.button->action);
    EXPECT_NO_THROW(unwired.button->action());
}

struct PostedNotification {
    std::string name;
    nlohmann::json userInfo;
};

// Gives each test its own notification center and shell recorder, so nothing posted in one test is
// seen by another. Routes receive both by reference, and the tests read the outcome from posted_
// and shellRequests_.
class BannerRoutesTest : public ::testing::Test {
protected:
    // Must be called before the route under test runs, because only later posts are recorded. A
    // test that expects silence also has to watch the name first, or an empty posted_ would prove
    // nothing.
    void watch(const char* name) {
        tokens_.push_back(center_.addObserver(name, [this](const Notification& n) {
            posted_.push_back({n.name, n.userInfo});
        }));
    }
    NotificationCenter center_;
    testing::RecordingShellRequests shellRequests_;
    // Holds the registrations for the length of the test. Members are destroyed in reverse order
    // of declaration, so the tokens go before the center they came from.
    std::vector<ObservationToken> tokens_;
    std::vector<PostedNotification> posted_;
};

// With no retry to run, the route posts a request and returns an empty result, which means that
// the flag is not to be changed. The reader passed here says false, and that answer must not be
// returned, as the shell has yet to retry.
TEST_F(BannerRoutesTest, RetryWithoutInjectionAsksTheShellAndLeavesTheFlag) {
    watch(AppNotifications::retryEncryptionKeyRequested);
    PopupBannerRoutes routes(center_, shellRequests_);
    EXPECT_EQ(routes.retryEncryptionKey({}, [] { return false; }), std::nullopt);
    // Checked right after the call without waiting, so the post has to reach its observers before
    // the route returns.
    ASSERT_EQ(posted_.size(), 1u);
    EXPECT_EQ(posted_[0].name, "retryEncryptionKeyRequested");
}

// The returned value is the key state as read after the retry: true means still unavailable, false
// means back. It becomes the new flag, so an injected retry needs no notification.
TEST_F(BannerRoutesTest, InjectedRetryIsFollowedByOneReadOfTheKeyState) {
    watch(AppNotifications::retryEncryptionKeyRequested);
    PopupBannerRoutes routes(center_, shellRequests_);
    int retries = 0;
    bool keyUnavailable = true;
    EXPECT_EQ(routes.retryEncryptionKey([&] { ++retries; }, [&] { return keyUnavailable; }), true);
    // Only the reader's answer changes between the two calls, which shows that the state is read
    // again each time instead of being assumed from the retry having run.
    keyUnavailable = false;
    EXPECT_EQ(routes.retryEncryptionKey([&] { ++retries; }, [&] { return keyUnavailable; }), false);
    EXPECT_EQ(retries, 2);
    EXPECT_TRUE(posted_.empty());
    // Without a reader the key is not taken to be back.
    EXPECT_EQ(routes.retryEncryptionKey([&] { ++retries; }, {}), true);
}

TEST_F(BannerRoutesTest, DeletionBannerAsksForTheAccountPane) {
    PopupBannerRoutes(center_, shellRequests_).openAccountSettingsFromScheduledDeletionBanner();
    EXPECT_EQ(shellRequests_.settingsTabs, std::vector{RequestedSettingsTab::accountSync});
}

// Both routes share one rule: an injected action runs alone, and an empty one becomes a
// notification. The first half must leave posted_ empty, so that the two entries counted later can
// only come from the calls without an action.
TEST_F(BannerRoutesTest, SyncAndUpdateUseTheInjectedActionElseNotifyTheShell) {
    watch(AppNotifications::openSyncUpgradeFromPopup);
    watch(AppNotifications::openPendingUpdateFromPopup);
    PopupBannerRoutes routes(center_, shellRequests_);
    int injected = 0;
    routes.syncUpgrade([&] { ++injected; });
    routes.installPendingUpdate([&] { ++injected; });
    EXPECT_EQ(injected, 2);
    EXPECT_TRUE(posted_.empty());
    routes.syncUpgrade({});
    routes.installPendingUpdate({});
    ASSERT_EQ(posted_.size(), 2u);
    // Spelled out instead of taken from the constants, so a changed name is noticed here. The
    // entries are in the order of the calls.
    EXPECT_EQ(posted_[0].name, "Velmora.openSyncUpgradeFromPopup");
    EXPECT_EQ(posted_[1].name, "Velmora.openPendingUpdateFromPopup");
}

TEST(PopupBannerRoutesAddress, OnlyAnAbsoluteAddressReachesTheOpener) {
    std::vector<std::string> opened;
    // Reports success every time, so a false result must come from the route's own refusal and not
    // from the opener.
    const auto opener = [&](const std::string& url) {
        opened.push_back(url);
        return true;
    };
    EXPECT_TRUE(PopupBannerRoutes::openSettingsAddress(std::string("settings://privacy/clipboard"), opener));
    EXPECT_FALSE(PopupBannerRoutes::openSettingsAddress(std::nullopt, opener));
    EXPECT_FALSE(PopupBannerRoutes::openSettingsAddress(std::string("not an address"), opener));
    EXPECT_FALSE(PopupBannerRoutes::openSettingsAddress(std::string(":nothing"), opener));
    EXPECT_FALSE(PopupBannerRoutes::openSettingsAddress(std::string("1http://x"), opener));
    EXPECT_FALSE(PopupBannerRoutes::openSettingsAddress(std::string("settings://x"), {})); // no opener: refused
    // The results alone would not show an opener called for a refused address; this list does, and
    // it holds the one valid address.
    EXPECT_EQ(opened, std::vector<std::string>{"settings://privacy/clipboard"});
}

// The preview appears in two forms: quoted after the title on screen, and after a colon in the
// reading. The visible text may be cut to fit, while the label keeps the whole preview.
TEST(PopupConfirmationStrip, QuotesThePreviewAndReadsItWhole) {
    const PopupActionConfirmation confirmation{"Pinned", "a very long preview of the clip", "pin.fill", false};
    const auto c = PopupBannerModel::actionConfirmation(confirmation);
    EXPECT_EQ(c.title, "Pinned \u201Ca very long preview of the clip\u201D");
    EXPECT_EQ(c.containerLabel, "Pinned: a very long preview of the clip");
    EXPECT_TRUE(c.elidesSingleText);
    EXPECT_EQ(c.tint, Content::Tint::pinnedAccent);
    EXPECT_EQ(c.background, Content::Background::neutral);
    // The strip is not one of the ranked banners, so it has neither a slot nor a button.
    EXPECT_FALSE(c.slot.has_value());
    EXPECT_FALSE(c.button.has_value());

    const auto bare = PopupBannerModel::actionConfirmation({"No image to save", "", "exclamationmark.triangle", true});
    EXPECT_EQ(bare.title, "No image to save") << "no preview, no empty quotes";
    EXPECT_EQ(bare.containerLabel, "No image to save");
    EXPECT_FALSE(bare.elidesSingleText) << "a message alone wraps: it is the whole of what is told";
}

} // namespace
} // namespace velmora
