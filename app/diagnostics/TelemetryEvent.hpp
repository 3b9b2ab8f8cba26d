#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace velmora {

// Every usage event that can be reported, in report order, with the wire name that reaches the
// collector. The wire name is the case name in lower snake case ("AI" is the word "ai", a number
// is a word, "to" between two numbers is an underscore). No event carries anything of a clip.
#define VELMORA_TELEMETRY_EVENTS(X) \
    /* Product events */ \
    X(onboardingCompleted, "onboarding_completed") \
    X(popupOpened, "popup_opened") \
    X(pastePerformed, "paste_performed") \
    X(pinCreated, "pin_created") \
    X(searchUsed, "search_used") \
    X(settingsChanged, "settings_changed") \
    X(updateInstalled, "update_installed") \
    X(activeDay, "active_day") \
    /* Item actions */ \
    X(actionShowInfo, "action_show_info") \
    X(actionReveal, "action_reveal") \
    X(actionPaste, "action_paste") \
    X(actionPastePlainText, "action_paste_plain_text") \
    X(actionCopy, "action_copy") \
    X(actionOpenLink, "action_open_link") \
    X(actionSaveImage, "action_save_image") \
    X(actionShare, "action_share") \
    X(actionPinToggle, "action_pin_toggle") \
    X(actionPasteStackAdd, "action_paste_stack_add") \
    X(actionCategoryAssign, "action_category_assign") \
    X(actionCategoryRemove, "action_category_remove") \
    X(actionCategoryNew, "action_category_new") \
    X(actionCategoryRename, "action_category_rename") \
    X(actionCategoryDelete, "action_category_delete") \
    X(actionAlwaysFileHere, "action_always_file_here") \
    X(actionRewriteWithAI, "action_rewrite_with_ai") \
    X(actionTransform, "action_transform") \
    X(actionCleanUpFormatting, "action_clean_up_formatting") \
    X(actionMergeWithAI, "action_merge_with_ai") \
    X(actionEdit, "action_edit") \
    X(actionSaveAsSnippet, "action_save_as_snippet") \
    X(actionRename, "action_rename") \
    X(actionNote, "action_note") \
    X(actionDelete, "action_delete") \
    X(actionDeleteSelection, "action_delete_selection") \
    /* Onboarding steps */ \
    X(onboardingStepWelcome, "onboarding_step_welcome") \
    X(onboardingStepSmartHistory, "onboarding_step_smart_history") \
    X(onboardingStepKeyboard, "onboarding_step_keyboard") \
    X(onboardingStepTrust, "onboarding_step_trust") \
    X(onboardingStepSharing, "onboarding_step_sharing") \
    X(onboardingStepSync, "onboarding_step_sync") \
    X(onboardingStepPermission, "onboarding_step_permission") \
    X(onboardingStepFinish, "onboarding_step_finish") \
    /* Settings tabs shown */ \
    X(settingsTabGeneral, "settings_tab_general") \
    X(settingsTabHotkeys, "settings_tab_hotkeys") \
    X(settingsTabSecurity, "settings_tab_security") \
    X(settingsTabPrivacy, "settings_tab_privacy") \
    X(settingsTabEnterprise, "settings_tab_enterprise") \
    X(settingsTabAccountSync, "settings_tab_account_sync") \
    X(settingsTabStorage, "settings_tab_storage") \
    X(settingsTabAbout, "settings_tab_about") \
    /* Shortcuts actions run */ \
    X(shortcutShowHistory, "shortcut_show_history") \
    X(shortcutPasteLastClip, "shortcut_paste_last_clip") \
    X(shortcutClearHistory, "shortcut_clear_history") \
    X(shortcutSearch, "shortcut_search") \
    X(shortcutSummarizeLastClip, "shortcut_summarize_last_clip") \
    X(shortcutSecurityStatus, "shortcut_security_status") \
    /* Other features */ \
    X(savingTurnedOff, "saving_turned_off") \
    X(savingTurnedOn, "saving_turned_on") \
    X(savingPausedTimed, "saving_paused_timed") \
    X(skipNextCopy, "skip_next_copy") \
    X(updatesChecked, "updates_checked") \
    X(snippetComposerOpened, "snippet_composer_opened") \
    X(historyCleared, "history_cleared") \
    X(feedbackOpened, "feedback_opened") \
    X(problemReportOpened, "problem_report_opened") \
    X(pinnedSlotPasted, "pinned_slot_pasted") \
    X(pasteStackPasted, "paste_stack_pasted") \
    X(pasteStackRecordingToggled, "paste_stack_recording_toggled") \
    X(aiWritingStarted, "ai_writing_started") \
    X(aiWritingFinished, "ai_writing_finished") \
    X(aiWritingStopped, "ai_writing_stopped") \
    X(aiWritingFailed, "ai_writing_failed") \
    X(aiWritingSaved, "ai_writing_saved") \
    X(aiWritingPasted, "ai_writing_pasted") \
    /* Daily use counts, made only by the service from its per-day counters */ \
    X(popupOpenedCount1, "popup_opened_count_1") \
    X(popupOpenedCount2to5, "popup_opened_count_2_5") \
    X(popupOpenedCount6to20, "popup_opened_count_6_20") \
    X(popupOpenedCount21to50, "popup_opened_count_21_50") \
    X(popupOpenedCount51plus, "popup_opened_count_51_plus") \
    X(pastePerformedCount1, "paste_performed_count_1") \
    X(pastePerformedCount2to5, "paste_performed_count_2_5") \
    X(pastePerformedCount6to20, "paste_performed_count_6_20") \
    X(pastePerformedCount21to50, "paste_performed_count_21_50") \
    X(pastePerformedCount51plus, "paste_performed_count_51_plus") \
    X(searchUsedCount1, "search_used_count_1") \
    X(searchUsedCount2to5, "search_used_count_2_5") \
    X(searchUsedCount6to20, "search_used_count_6_20") \
    X(searchUsedCount21to50, "search_used_count_21_50") \
    X(searchUsedCount51plus, "search_used_count_51_plus") \
    /* Measurement events, made only from a TelemetryMeasurement */ \
    X(popupOpenTime, "popup_open_time") \
    X(popupSearchTime, "popup_search_time") \
    X(launchTime, "launch_time") \
    X(signInTime, "sign_in_time") \
    X(captureStalled, "capture_stalled") \
    X(syncFailed, "sync_failed") \
    X(syncHalted, "sync_halted") \
    X(syncSkipped, "sync_skipped") \
    X(keyUnavailable, "key_unavailable") \
    X(hangsReported, "hangs_reported") \

// The closed vocabulary of usage telemetry: an event is only ever one of these cases, and what
// reaches the wire is its fixed wire name (and, for a measurement, a bucket's fixed wire value).
struct TelemetryEvent {
    enum Case : std::uint8_t {
#define VELMORA_TELEMETRY_EVENT_CASE(name, wire) name,
        VELMORA_TELEMETRY_EVENTS(VELMORA_TELEMETRY_EVENT_CASE)
#undef VELMORA_TELEMETRY_EVENT_CASE
    };
    static constexpr std::size_t caseCount = 99;

    // The coarse ranges in which timings and counts are reported.
    enum class Bucket : std::uint8_t {
        under50ms,
        from50to100ms,
        from100to250ms,
        from250to500ms,
        from500to1000ms,
        atLeast1000ms,
        under1s,
        from1to2s,
        from2to5s,
        from5to10s,
        atLeast10s,
        count1,
        count2to5,
        count6to20,
        count21plus,
    };
    static constexpr std::size_t bucketCount = 15;

    // Timings are compared exactly against the bucket boundaries.
    using Duration = std::chrono::nanoseconds;

    constexpr TelemetryEvent(Case value) noexcept : value(value) {}

    Case value;

    // The wire name, for example "popup_opened".
    std::string_view rawValue() const;
    // The event whose wire name is exactly `raw` (no case folding, no trimming), or none.
    static std::optional<TelemetryEvent> fromRawValue(std::string_view raw);
    // All 99 events in case order.
    static std::span<const TelemetryEvent> allCases();

    // The uses counted per day, in this order: popup opened, paste performed, search used.
    static std::span<const TelemetryEvent> countedDaily();
    // The daily use count event of `of` (one of the counted uses) for `count` uses on one day:
    // 1, 2 to 5, 6 to 20, 21 to 50, 51 and more; none for another event or a count below 1.
    static std::optional<TelemetryEvent> dailyCount(std::int64_t uses, TelemetryEvent of);

    // The eight onboarding steps: each is reported at most once ever.
    bool isOnboardingStep() const;
    // The buckets the event may carry; empty for every event but the ten measurement events,
    // which are only ever recorded with one of theirs.
    std::span<const Bucket> allowedBuckets() const;

    // The bucket's wire value, for example "lt_50ms".
    static std::string_view wireValue(Bucket bucket);
    // A popup's open or search time: none below zero, then < 50, < 100, < 250, < 500, < 1000 ms, more.
    static std::optional<Bucket> interactionTiming(Duration took);
    // A launch or sign-in time: none below zero, then < 1, < 2, < 5, < 10 s, more.
    static std::optional<Bucket> launchTiming(Duration took);
    // A count: none at 0 or below, then 1, 2 to 5, 6 to 20, 21 and more.
    static std::optional<Bucket> count(std::int64_t n);

    // The first six buckets, the next five, the last four, and all fifteen in order.
    static std::span<const Bucket> interactionTimings();
    static std::span<const Bucket> launchTimings();
    static std::span<const Bucket> counts();
    static std::span<const Bucket> allBuckets();

    // Equal exactly when the wire names are.
    bool operator==(const TelemetryEvent&) const = default;
};

} // namespace velmora
