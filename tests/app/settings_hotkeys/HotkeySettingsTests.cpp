/*
 * Checks how global shortcuts are recorded, stored and grabbed, through three layers that share
 * one in-memory store: the shortcut component, the recorder model of a single row, and the model
 * of the hotkey pane. A fake X server decides which combinations can be had and remembers what was
 * grabbed. Each fixture derives from the one before it and adds a layer, and the base SetUp
 * registers and enables all names before a test begins. A chord travels down from the recorder to
 * the server, and the outcome comes back as a result, a report or a message. The rule behind most
 * checks is that a refused chord leaves the stored shortcut as it was.
 */
#include "app/desktop/hotkeys/GlobalHotkeys.hpp"
#include "app/desktop/hotkeys/KeyboardShortcuts.hpp"
#include "app/popup/PasteStackManager.hpp"
#include "app/settings/HotkeySettingsModel.hpp"
#include "app/settings/ShortcutRecorderModel.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "support/LogCapture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

using Outcome = KeyboardShortcuts::RecordOutcome;

// Modifier bits that are joined with |. A mask of 0 means the bare key.
constexpr unsigned ctrl = KeyCombination::control;
constexpr unsigned alt = KeyCombination::alt;
constexpr unsigned shift = KeyCombination::shift;
constexpr unsigned super = KeyCombination::super;

// Ctrl+Alt+V is also the default of showClipboard, so in many tests it is the "old" shortcut that
// must survive or come back. Ctrl+Alt+K is no name's default and serves as the free replacement.
const KeyCombination ctrlAltV{"v", ctrl | alt};
const KeyCombination ctrlAltK{"k", ctrl | alt};

// The X server as the component sees it: some combinations are held by other programs,
// some keys are missing from the keyboard.
class ServerGrabber final : public HotkeyGrabber {
public:
    // A missing key is looked for before a foreign holder, so a chord in both lists gives
    // unknownKey. Just a successful grab is remembered. Duplicates are not rejected here; holds()
    // makes them visible instead.
    GrabResult grab(const KeyCombination& combination) override {
        if (std::find(missingKeys.begin(), missingKeys.end(), combination.key) != missingKeys.end()) {
            return GrabResult::unknownKey;
        }
        if (std::find(heldElsewhere.begin(), heldElsewhere.end(), combination) != heldElsewhere.end()) {
            return GrabResult::takenByAnotherProgram;
        }
        grabbed.push_back(combination);
        return GrabResult::grabbed;
    }
    // Removes every copy of the combination and does nothing if there is none.
    void ungrab(const KeyCombination& combination) override { std::erase(grabbed, combination); }
    void setReleaseHandler(std::function<void(const KeyCombination&)>) override {}

    // Asks for exactly one entry, so a combination grabbed twice without a release in between
    // counts as not held and fails the test.
    bool holds(const KeyCombination& combination) const {
        return std::count(grabbed.begin(), grabbed.end(), combination) == 1;
    }

    std::vector<KeyCombination> grabbed;
    // Looked up at the time of a grab. Adding a combination later does not take it away from a
    // name that already holds it, which is why tests disable a name, fill this list and then
    // enable the name again.
    std::vector<KeyCombination> heldElsewhere;
    std::vector<std::string> missingKeys;
};

// Starts each test as after a normal launch: all names registered and enabled, their defaults
// grabbed, and nothing written to the store.
class HotkeyComponentFixture : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& name : GlobalHotkeys::allRegisteredNames()) {
            shortcuts.registerName(name, GlobalHotkeys::defaultShortcut(name));
        }
        // Comes after the loop because enabling grabs the shortcut a name has at that moment.
        // Names without a default, such as pauseResume, are enabled with nothing to grab.
        shortcuts.enable(GlobalHotkeys::allRegisteredNames());
    }

    // No value means that the user made no choice and the name follows its default. That differs
    // from a cleared shortcut, which is stored as an empty string.
    std::optional<DefaultsValue> stored(const std::string& name) const {
        return settings->objectForKey(KeyboardShortcuts::storageKey(name));
    }

    std::unique_ptr<UserDefaults> settings = UserDefaults::makeInMemory();
    ServerGrabber server;
    std::vector<std::string> launchNotices;
    // Built from settings and server, and its callback writes to launchNotices, so the three have
    // to stay declared above it; they are then also destroyed after it.
    KeyboardShortcuts shortcuts{*settings, &server,
                                [this](const std::string& name, const KeyCombination&, HotkeyGrabber::GrabResult) {
                                    launchNotices.push_back(name);
                                }};
};

TEST_F(HotkeyComponentFixture, RefusedRecordingKeepsTheOldShortcutStoredAndGrabbed) {
    server.heldElsewhere.push_back(ctrlAltK);
    server.missingKeys.push_back("xf86launch9");
    struct Case {
        KeyCombination chord;
        Outcome outcome;
        std::string otherName;
    };
    // The first three show that a bare key, a function key and Shift alone are too little. The
    // last two are defaults of other names, and just for these does the result carry a name in
    // otherName.
    const std::vector<Case> cases{
        {{"k", 0}, Outcome::needsModifier, ""},
        {{"f5", 0}, Outcome::needsModifier, ""},
        {{"k", shift}, Outcome::needsModifier, ""},
        {ctrlAltK, Outcome::takenByAnotherProgram, ""},
        {{"xf86launch9", ctrl | alt}, Outcome::unknownKey, ""},
        {{"1", ctrl | alt}, Outcome::usedByAnotherName, "pasteSlot1"},
        {{"v", ctrl | alt | shift}, Outcome::usedByAnotherName, "pasteFromStack"},
    };
    // The cases share one fixture with no clean-up in between. A refusal that lost Ctrl+Alt+V or
    // stored something would also break the cases after it.
    for (const auto& c : cases) {
        const auto result = shortcuts.record(GlobalHotkeys::showClipboard, c.chord);
        EXPECT_EQ(result.outcome, c.outcome) << c.chord.storageText();
        EXPECT_EQ(result.otherName, c.otherName) << c.chord.storageText();
        EXPECT_FALSE(result.changed()) << c.chord.storageText();
        EXPECT_EQ(result.shortcut, ctrlAltV) << c.chord.storageText();
        EXPECT_EQ(shortcuts.shortcut(GlobalHotkeys::showClipboard), ctrlAltV) << c.chord.storageText();
        // The default was in force and never chosen, so a refusal must not write it to the store
        // as if the user had picked it.
        EXPECT_FALSE(stored(GlobalHotkeys::showClipboard).has_value()) << c.chord.storageText();
        EXPECT_TRUE(server.holds(ctrlAltV)) << c.chord.storageText();
        EXPECT_TRUE(shortcuts.isGrabbed(GlobalHotkeys::showClipboard)) << c.chord.storageText();
    }
    // The recorder says so itself: the launch notice is for shortcuts lost at start-up.
    EXPECT_TRUE(launchNotices.empty());
}

TEST_F(HotkeyComponentFixture, AShortcutLostAtLaunchIsNotReportedAgainByARefusedRecording) {
    // SetUp has already grabbed Ctrl+Alt+V. Disabling lets it go, the server then gives it to
    // another program, and enabling meets the same refusal as a launch would.
    shortcuts.disable({GlobalHotkeys::showClipboard});
    server.heldElsewhere = {ctrlAltV, ctrlAltK};
    shortcuts.enable({GlobalHotkeys::showClipboard});
    ASSERT_EQ(launchNotices.size(), 1u);

    EXPECT_EQ(shortcuts.record(GlobalHotkeys::showClipboard, ctrlAltK).outcome, Outcome::takenByAnotherProgram);
    // The old chord is still held elsewhere and cannot be grabbed after the failed recording
    // either. That must not add a second notice.
    EXPECT_EQ(launchNotices.size(), 1u);
    EXPECT_EQ(shortcuts.shortcut(GlobalHotkeys::showClipboard), ctrlAltV);

    // A name that holds no grab can still move to a free chord, and is grabbed again from then on.
    const KeyCombination free{"h", ctrl | super};
    EXPECT_EQ(shortcuts.record(GlobalHotkeys::showClipboard, free).outcome, Outcome::stored);
    EXPECT_TRUE(server.holds(free));
    EXPECT_TRUE(shortcuts.isGrabbed(GlobalHotkeys::showClipboard));
}

TEST_F(HotkeyComponentFixture, AShortcutAnotherProgramHoldsIsTakenOnceThatProgramLetsItGo) {
    ManualExecutor main;
    int told = 0;
    auto watch = shortcuts.watchGrabs([&told] { ++told; });
    shortcuts.disable({GlobalHotkeys::showClipboard});
    server.heldElsewhere = {ctrlAltV};
    shortcuts.enable({GlobalHotkeys::showClipboard});
    // Time stands still until advance() is called. With a period of two seconds, the five seconds
    // below cover the tries at 2 and 4, and the two seconds after that reach the try at 6.
    shortcuts.retryTakenEvery(main, std::chrono::seconds(2));
    EXPECT_TRUE(shortcuts.isTakenByAnotherProgram(GlobalHotkeys::showClipboard));
    EXPECT_FALSE(shortcuts.isGrabbed(GlobalHotkeys::showClipboard));

    // Still held at the next tries: nothing changes and nothing is told again.
    main.advance(std::chrono::seconds(5));
    EXPECT_TRUE(shortcuts.isTakenByAnotherProgram(GlobalHotkeys::showClipboard));
    EXPECT_FALSE(server.holds(ctrlAltV));
    // How often the watcher was told up to here is left open; the check further down just counts
    // the one call that the successful try adds.
    const int toldWhileHeld = told;

    server.heldElsewhere.clear();
    main.advance(std::chrono::seconds(2));
    EXPECT_TRUE(server.holds(ctrlAltV));
    EXPECT_TRUE(shortcuts.isGrabbed(GlobalHotkeys::showClipboard));
    EXPECT_FALSE(shortcuts.isTakenByAnotherProgram(GlobalHotkeys::showClipboard));
    EXPECT_EQ(told, toldWhileHeld + 1) << "the pane is told once it is taken";
    EXPECT_EQ(launchNotices.size(), 1u) << "taking it back is not a new notice";

    // A name turned off meanwhile is not taken behind the user's back.
    shortcuts.disable({GlobalHotkeys::showClipboard});
    server.heldElsewhere = {ctrlAltV};
    shortcuts.enable({GlobalHotkeys::showClipboard});
    // The name is waiting for its chord when it is switched off. The retry has to forget it, or
    // the free chord would be grabbed at the next tick.
    shortcuts.disable({GlobalHotkeys::showClipboard});
    server.heldElsewhere.clear();
    main.advance(std::chrono::seconds(2));
    EXPECT_FALSE(server.holds(ctrlAltV));
    EXPECT_FALSE(shortcuts.isTakenByAnotherProgram(GlobalHotkeys::showClipboard));
}

TEST_F(HotkeyComponentFixture, AcceptedRecordingMovesTheGrabAndClearingLetsItGo) {
    // F5 is refused without a modifier in the test of refusals; with Super it is accepted.
    const KeyCombination superF5{"f5", super};
    const auto result = shortcuts.record(GlobalHotkeys::showClipboard, superF5);
    EXPECT_EQ(result.outcome, Outcome::stored);
    EXPECT_EQ(shortcuts.shortcut(GlobalHotkeys::showClipboard), superF5);
    // The stored text is in lower case with the modifier before the key.
    EXPECT_EQ(settings->stringForKey(KeyboardShortcuts::storageKey(GlobalHotkeys::showClipboard)), "super+f5");
    EXPECT_TRUE(server.holds(superF5));
    EXPECT_FALSE(server.holds(ctrlAltV));
    // The old combination is free for another name now.
    EXPECT_EQ(shortcuts.record(GlobalHotkeys::pauseResume, ctrlAltV).outcome, Outcome::stored);
    // The chord was free because the first recording let it go. If both names had grabbed it,
    // holds() would count two and fail.
    EXPECT_TRUE(server.holds(ctrlAltV));

    const auto cleared = shortcuts.record(GlobalHotkeys::showClipboard, std::nullopt);
    // Passing no chord clears the name. It has an outcome of its own, so callers can tell it from
    // a stored shortcut.
    EXPECT_EQ(cleared.outcome, Outcome::cleared);
    EXPECT_EQ(shortcuts.shortcut(GlobalHotkeys::showClipboard), std::nullopt);
    EXPECT_FALSE(server.holds(superF5));
    EXPECT_FALSE(shortcuts.isGrabbed(GlobalHotkeys::showClipboard));
}

TEST_F(HotkeyComponentFixture, ResetPutsDefaultsBackAndNamesWithoutOneLoseTheirs) {
    ASSERT_EQ(shortcuts.record(GlobalHotkeys::showClipboard, ctrlAltK).outcome, Outcome::stored);
    ASSERT_EQ(shortcuts.record(GlobalHotkeys::pauseResume, KeyCombination{"p", ctrl | super}).outcome, Outcome::stored);

    const auto results = shortcuts.resetToDefaults({GlobalHotkeys::showClipboard, GlobalHotkeys::pauseResume});
    // Results come in the order of the names passed in. pauseResume has no default, so its reset
    // counts as cleared, not as stored.
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].outcome, Outcome::stored);
    EXPECT_EQ(results[1].outcome, Outcome::cleared);
    EXPECT_EQ(shortcuts.shortcut(GlobalHotkeys::showClipboard), ctrlAltV);
    EXPECT_EQ(shortcuts.shortcut(GlobalHotkeys::pauseResume), std::nullopt);
    // A reset leaves no choice of the user's behind, so the name follows its default.
    EXPECT_FALSE(stored(GlobalHotkeys::showClipboard).has_value());
    EXPECT_TRUE(server.holds(ctrlAltV));
    EXPECT_FALSE(server.holds(ctrlAltK));
    // Ctrl+Super+P must be gone too: a leftover grab for pauseResume would make this 12.
    EXPECT_EQ(server.grabbed.size(), 11u); // show history, paste from stack, the nine slots

    // A default another program took meanwhile is refused like a recording.
    ASSERT_EQ(shortcuts.record(GlobalHotkeys::showClipboard, ctrlAltK).outcome, Outcome::stored);
    server.heldElsewhere.push_back(ctrlAltV);
    const auto refused = shortcuts.resetToDefaults({GlobalHotkeys::showClipboard});
    // The reset is refused as a whole: Ctrl+Alt+K stays the shortcut and stays grabbed, so the
    // user is not left without one.
    EXPECT_EQ(refused.at(0).outcome, Outcome::takenByAnotherProgram);
    EXPECT_EQ(shortcuts.shortcut(GlobalHotkeys::showClipboard), ctrlAltK);
    EXPECT_TRUE(server.holds(ctrlAltK));
}

TEST(HotkeyComponentWithoutDisplay, StoresAndSaysNothingIsGrabbed) {
    auto settings = UserDefaults::makeInMemory();
    ::velmora::testing::LogCapture log("GlobalHotkeys");
    // Constructed while the log capture above is already in place, so a line logged at any point
    // of this test is counted. The null grabber is how a session without usable X shortcuts looks
    // to the component.
    KeyboardShortcuts shortcuts{*settings, nullptr, {}};
    shortcuts.registerName(GlobalHotkeys::showClipboard, ctrlAltV);
    // A name that is switched off is stored quietly; it is grabbed when switched on.
    EXPECT_EQ(shortcuts.record(GlobalHotkeys::showClipboard, ctrlAltK).outcome, Outcome::stored);
    shortcuts.enable({GlobalHotkeys::showClipboard});
    const auto result = shortcuts.record(GlobalHotkeys::showClipboard, KeyCombination{"j", ctrl | alt});
    // The same kind of recording gave plain stored while the name was off. Now that it is on, the
    // outcome has to say that the choice was saved but is not in force.
    EXPECT_EQ(result.outcome, Outcome::storedWithoutGrab);
    EXPECT_TRUE(result.changed());
    EXPECT_EQ(shortcuts.shortcut(GlobalHotkeys::showClipboard), (KeyCombination{"j", ctrl | alt}));
    // value_or turns a missing message into an empty text, so the test fails on the search instead
    // of on an empty optional.
    EXPECT_NE(shortcutRecordingMessage(result, ctrlAltK).value_or("").find("X11"), std::string::npos);
    // Said once, and true under XWayland too, where an X display is there but holds no shortcut.
    const auto lines = log.lines();
    // Both enabling and recording ran into the missing grabber, yet the line may appear just once.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.find("can't be taken in this session (a Wayland session, XWayland or not)") !=
                                       std::string::npos;
                            }),
              1);
}

class RecorderModelFixture : public HotkeyComponentFixture {
protected:
    // The callback captures the fixture and adds to reports without saying which recorder spoke,
    // so tests that count reports use one recorder at a time.
    ShortcutRecorderModel recorder(const std::string& name, std::optional<std::string> identifier = std::nullopt) {
        return ShortcutRecorderModel(shortcuts, name, std::move(identifier),
                                     [this](const std::optional<KeyCombination>& value) { reports.push_back(value); });
    }

    // An entry without a value is a real report that there is no shortcut; an empty vector means
    // that nothing was reported.
    std::vector<std::optional<KeyCombination>> reports;
};

TEST_F(RecorderModelFixture, EveryAppearanceReportsTheStoredShortcutEvenNone) {
    auto pause = recorder(GlobalHotkeys::pauseResume);
    EXPECT_EQ(pause.currentShortcut(), std::nullopt);
    // Construction alone reports nothing; the first report comes with appeared().
    EXPECT_TRUE(reports.empty());
    pause.appeared();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], std::nullopt);
    EXPECT_EQ(pause.displayText(), "Record Shortcut");

    // Changed elsewhere between two showings: the second reads it again.
    ASSERT_EQ(shortcuts.record(GlobalHotkeys::pauseResume, ctrlAltK).outcome, Outcome::stored);
    pause.appeared();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1], ctrlAltK);
    EXPECT_EQ(pause.displayText(), "Ctrl+Alt+K");
}

TEST_F(RecorderModelFixture, IdentifierIsTheGivenOneOrMadeFromTheName) {
    // Without an identifier of its own, a recorder puts the name between "hotkeys." and
    // "-recorder".
    EXPECT_EQ(recorder(GlobalHotkeys::showClipboard).accessibilityIdentifier(), "hotkeys.showClipboard-recorder");
    EXPECT_EQ(recorder(GlobalHotkeys::showClipboard, "onboarding.shortcut-recorder").accessibilityIdentifier(),
              "onboarding.shortcut-recorder");
}

TEST_F(RecorderModelFixture, RecordingReportsTheNewShortcutAndARefusalOnlyExplains) {
    const KeyCombination ctrlAltH{"h", ctrl | alt};
    auto show = recorder(GlobalHotkeys::showClipboard);
    show.appeared();
    // Drops the report made by appeared(), so that the counts below start with the first
    // recording.
    reports.clear();

    show.chordPressed(ctrlAltH); // not recording: nothing happens
    EXPECT_EQ(shortcuts.shortcut(GlobalHotkeys::showClipboard), ctrlAltV);

    show.beginRecording();
    EXPECT_EQ(show.state(), ShortcutRecorderModel::State::recording);
    EXPECT_EQ(show.displayText(), "Press a shortcut\u2026");
    EXPECT_FALSE(show.messageIsRefusal());
    show.chordPressed(ctrlAltH);
    EXPECT_EQ(show.state(), ShortcutRecorderModel::State::idle);
    // An accepted chord ends the recording, reports once and leaves no message, since Ctrl+Alt+H
    // clashes with nothing in the popup.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], ctrlAltH);
    EXPECT_EQ(show.message(), std::nullopt);

    server.heldElsewhere.push_back(KeyCombination{"j", ctrl | alt});
    show.beginRecording();
    show.chordPressed(KeyCombination{"j", ctrl | alt});
    EXPECT_EQ(reports.size(), 1u) << "a refusal changes nothing to report";
    EXPECT_EQ(show.currentShortcut(), ctrlAltH);
    EXPECT_TRUE(show.messageIsRefusal());
    EXPECT_EQ(show.message(), "Ctrl+Alt+J is already used by another program. The old shortcut (Ctrl+Alt+H) was kept.");

    show.beginRecording();
    EXPECT_FALSE(show.messageIsRefusal()) << "a new recording starts without the old refusal";
    show.chordPressed(KeyCombination{"j", 0});
    EXPECT_EQ(show.message(),
              "A shortcut needs Ctrl, Alt or Super (Shift alone is for typing). The old shortcut (Ctrl+Alt+H) was kept.");

    show.beginRecording();
    // Cancelling keeps Ctrl+Alt+H and reports nothing. The two refusals above were silent as well,
    // so the clearing below makes the second report and not a later one.
    show.cancelRecording();
    EXPECT_EQ(show.state(), ShortcutRecorderModel::State::idle);
    EXPECT_EQ(show.displayText(), "Ctrl+Alt+H");

    show.beginRecording();
    show.clearPressed();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1], std::nullopt);
    // Clearing stores an empty text instead of removing the entry. With no entry the name would
    // fall back to its default, Ctrl+Alt+V.
    EXPECT_EQ(settings->stringForKey(KeyboardShortcuts::storageKey(GlobalHotkeys::showClipboard)), "");
    EXPECT_EQ(show.displayText(), "Record Shortcut");
}

TEST_F(RecorderModelFixture, RefusalTextsNameTheOtherShortcutOrTheEmptyOne) {
    // pauseResume has no default, so there is no old shortcut to keep and the refusals end with
    // "stays unset".
    auto pause = recorder(GlobalHotkeys::pauseResume);
    pause.appeared();
    pause.beginRecording();
    // Ctrl+Alt+3 is taken by a slot shortcut from SetUp. The message turns that internal name into
    // words for the user.
    pause.chordPressed(KeyCombination{"3", ctrl | alt});
    EXPECT_EQ(pause.message(),
              "Ctrl+Alt+3 is already Velmora's shortcut to paste slot 3. The shortcut stays unset.");
    server.missingKeys.push_back("f35");
    pause.beginRecording();
    pause.chordPressed(KeyCombination{"f35", super});
    EXPECT_EQ(pause.message(), "This keyboard has no key for Super+F35. The shortcut stays unset.");
}

// A clash inside the popup is milder than one with another global name: the chord is stored and
// the message only warns.
TEST_F(RecorderModelFixture, AChordThePopupUsesIsSavedWithAWarning) {
    auto pause = recorder(GlobalHotkeys::pauseResume);
    pause.appeared();
    struct Case {
        KeyCombination chord;
        std::optional<std::string> warning;
    };
    const std::vector<Case> cases{
        {{"k", ctrl}, "Saved. In the popup, Ctrl+K is also the key to open the actions panel; this shortcut takes it "
                      "over there."},
        {{"p", ctrl | alt}, "Saved. In the popup, Ctrl+Alt+P is also the key to show or hide the pinned clips; this "
                            "shortcut takes it over there."},
        {{"4", ctrl}, "Saved. In the popup, Ctrl+4 is also the key to paste the clip at that position; this shortcut "
                      "takes it over there."},
        {{"j", ctrl | alt}, std::nullopt},
        // The popup reads any chord with Ctrl and K as its actions panel's.
        {{"k", ctrl | super}, "Saved. In the popup, Ctrl+Super+K is also the key to open the actions panel; this "
                              "shortcut takes it over there."},
        {{"h", ctrl | super}, std::nullopt},
        {{"f5", ctrl}, std::nullopt},
    };
    // Each accepted chord replaces the one before it on the same name, so no case has to be undone
    // first. A case without a warning also checks that the previous warning is gone.
    for (const auto& c : cases) {
        pause.beginRecording();
        pause.chordPressed(c.chord);
        EXPECT_EQ(shortcuts.shortcut(GlobalHotkeys::pauseResume), c.chord) << "warned, not refused";
        EXPECT_EQ(pause.message(), c.warning) << c.chord.storageText();
        EXPECT_FALSE(pause.messageIsRefusal()) << c.chord.storageText();
    }
    // One report from appeared() and one for each of the seven accepted chords, eight in all.
    EXPECT_EQ(reports.size(), 1u + cases.size());
}

// Adds the pane model on top of the same shortcuts and store. The pane learns what a row shows
// through shortcutReported, so a test that uses no recorder wired to it has to pass the value on
// itself.
class HotkeyPaneFixture : public RecorderModelFixture {
protected:
    NotificationCenter center;
    ManualExecutor main;
    PasteStackManager stack{*settings};
    HotkeySettingsModel pane{shortcuts, *settings, stack};
};

TEST_F(HotkeyPaneFixture, TheGlobalShortcutsSayWhereToBindThemOnlyWhereNoneCanBeTaken) {
    EXPECT_EQ(pane.globalFooter(), std::nullopt) << "Velmora takes them itself";
    // A second component on the same store, this time without a grabber. It leaves the fixture's
    // own shortcuts and their grabs alone.
    KeyboardShortcuts ungrabbable{*settings, nullptr, {}};
    const HotkeySettingsModel onWayland{ungrabbable, *settings, stack};
    const auto footer = onWayland.globalFooter();
    ASSERT_TRUE(footer);
    EXPECT_NE(footer->find("velmora --show"), std::string::npos) << *footer;
}

// Where no program can take global shortcuts, none is shown as if held: the recorders, the numbered
// paste and the stack's note say they are not available, and a click on a recorder says why.
TEST_F(HotkeyPaneFixture, WhereNoneCanBeTakenNoShortcutIsShownAsHeld) {
    KeyboardShortcuts ungrabbable{*settings, nullptr, {}};
    // Names are registered per component, so the two shown below need their defaults here as well.
    // SetUp did that just for the fixture's own object.
    ungrabbable.registerName(GlobalHotkeys::showClipboard, ctrlAltV);
    ungrabbable.registerName(GlobalHotkeys::pasteFromStack, KeyCombination{"v", ctrl | alt | shift});
    struct Case {
        const char* name;
        KeyboardShortcuts* shortcuts;
        bool held;
    };
    // The same checks run once with a working grabber and once without. Each compares a condition
    // with held, so one line proves both that a text appears where it should and that it is absent
    // where it should not.
    for (const auto& c : std::vector<Case>{{"held", &shortcuts, true}, {"none can be taken", &ungrabbable, false}}) {
        SCOPED_TRACE(c.name);
        const HotkeySettingsModel model{*c.shortcuts, *settings, stack};
        for (const auto* name : {GlobalHotkeys::showClipboard, GlobalHotkeys::pasteFromStack}) {
            ShortcutRecorderModel row(*c.shortcuts, name);
            row.appeared();
            // With a grabber the row shows its chord and both sides are false; without one it
            // shows the unavailable text and both are true.
            EXPECT_EQ(row.displayText() == ShortcutRecorderModel::unavailableText, !c.held) << name << ": " << row.displayText();
            row.beginRecording();
            // Where nothing can be grabbed, the click must not start a recording; the row stays
            // out of that state and explains itself instead.
            EXPECT_EQ(row.state() == ShortcutRecorderModel::State::recording, c.held) << name;
            if (!c.held) {
                EXPECT_EQ(row.message(), std::string(ShortcutRecorderModel::unavailableMessage)) << name;
                EXPECT_TRUE(row.messageIsRefusal());
            }
        }
        const auto paste = model.pasteItemText();
        // The instruction may name Ctrl+Alt chords just where they work.
        EXPECT_EQ(paste.find("Ctrl+Alt") == std::string::npos, !c.held) << paste;
        const auto note = model.stackFooterHere();
        EXPECT_EQ(note.find("press the stack shortcut") != std::string::npos, c.held) << note;
        if (!c.held) {
            EXPECT_NE(note.find("velmora --paste-stack"), std::string::npos) << note;
        }
    }
}

TEST_F(HotkeyPaneFixture, ARowWhoseShortcutAnotherProgramHoldsSaysSoUntilItIsTaken) {
    // Lets go of the grab from SetUp first, so that enabling the name again fails and leaves it
    // waiting for its chord.
    shortcuts.disable({GlobalHotkeys::showClipboard});
    server.heldElsewhere = {ctrlAltV};
    shortcuts.enable({GlobalHotkeys::showClipboard});
    const auto notice = pane.takenNotice(GlobalHotkeys::showClipboard);
    ASSERT_TRUE(notice);
    EXPECT_EQ(*notice, "Ctrl+Alt+V is held by another program, so this shortcut does nothing now. Velmora takes it as "
                       "soon as that program lets it go; or choose another shortcut.");
    EXPECT_EQ(pane.takenNotice(GlobalHotkeys::pasteFromStack), std::nullopt) << "a shortcut Velmora holds";
    EXPECT_EQ(pane.takenNotice(GlobalHotkeys::pauseResume), std::nullopt) << "no shortcut at all";

    server.heldElsewhere.clear();
    // Runs one try directly, so neither an executor nor a clock is needed. The notice has to go
    // away as soon as the chord is grabbed.
    shortcuts.retryTaken();
    EXPECT_EQ(pane.takenNotice(GlobalHotkeys::showClipboard), std::nullopt);
}

TEST_F(HotkeyPaneFixture, ResetIsDisabledExactlyWhenTheRowShowsItsDefault) {
    struct Case {
        const char* name;
        std::optional<KeyCombination> reported;
        bool canReset;
    };
    // What counts is whether the reported chord equals the name's default. Having no shortcut is
    // the default of pauseResume but a change for showClipboard, so the same empty report gives
    // opposite answers. Another modifier on the same key is a change too.
    const std::vector<Case> cases{
        {GlobalHotkeys::showClipboard, ctrlAltV, false},
        {GlobalHotkeys::showClipboard, KeyCombination{"v", alt | super}, true},
        {GlobalHotkeys::showClipboard, std::nullopt, true},
        {GlobalHotkeys::pauseResume, std::nullopt, false},
        {GlobalHotkeys::pauseResume, ctrlAltK, true},
        {GlobalHotkeys::pasteFromStack, KeyCombination{"v", ctrl | alt | shift}, false},
        {GlobalHotkeys::pasteFromStack, KeyCombination{"v", ctrl | shift}, true},
        {GlobalHotkeys::togglePasteStackRecording, std::nullopt, false},
        {GlobalHotkeys::togglePasteStackRecording, KeyCombination{"r", ctrl | super}, true},
    };
    for (const auto& c : cases) {
        // Nothing is recorded here: the answer follows the last report for that name and not the
        // store, which stays empty throughout.
        pane.shortcutReported(c.name, c.reported);
        EXPECT_EQ(pane.canReset(c.name), c.canReset)
            << c.name << " " << (c.reported ? c.reported->storageText() : std::string("none"));
    }
}

TEST_F(HotkeyPaneFixture, BeforeTheFirstReportResetFollowsWhetherTheNameHasADefault) {
    // With no report yet, a name is treated as if it showed no shortcut. That differs from an
    // existing default and equals a missing one.
    EXPECT_TRUE(pane.canReset(GlobalHotkeys::showClipboard));
    EXPECT_TRUE(pane.canReset(GlobalHotkeys::pasteFromStack));
    EXPECT_FALSE(pane.canReset(GlobalHotkeys::pauseResume));
    EXPECT_FALSE(pane.canReset(GlobalHotkeys::togglePasteStackRecording));
}

TEST_F(HotkeyPaneFixture, RecordThenResetThroughTheRow) {
    // Wired straight to the pane instead of to the fixture's reports, so each change in the row
    // reaches canReset without further calls.
    auto pause = ShortcutRecorderModel(shortcuts, GlobalHotkeys::pauseResume, std::nullopt,
                                       [this](const auto& value) { pane.shortcutReported(GlobalHotkeys::pauseResume, value); });
    pause.appeared();
    EXPECT_FALSE(pane.canReset(GlobalHotkeys::pauseResume));
    pause.beginRecording();
    pause.chordPressed(ctrlAltK);
    EXPECT_TRUE(pane.canReset(GlobalHotkeys::pauseResume));
    // No value means that the reset worked; a text is the reason why it did not.
    EXPECT_EQ(pane.reset(GlobalHotkeys::pauseResume), std::nullopt);
    EXPECT_FALSE(pane.canReset(GlobalHotkeys::pauseResume));
    EXPECT_EQ(shortcuts.shortcut(GlobalHotkeys::pauseResume), std::nullopt);
    EXPECT_FALSE(server.holds(ctrlAltK));

    ASSERT_EQ(shortcuts.record(GlobalHotkeys::showClipboard, KeyCombination{"v", ctrl | super}).outcome, Outcome::stored);
    // showClipboard has no recorder in this test, so the new chord is handed to the pane by hand.
    pane.shortcutReported(GlobalHotkeys::showClipboard, shortcuts.shortcut(GlobalHotkeys::showClipboard));
    EXPECT_TRUE(pane.canReset(GlobalHotkeys::showClipboard));
    EXPECT_EQ(pane.reset(GlobalHotkeys::showClipboard), std::nullopt);
    EXPECT_EQ(shortcuts.shortcut(GlobalHotkeys::showClipboard), ctrlAltV);
    // Nobody reported the restored default, so reset itself has to update what the pane knows
    // about the row.
    EXPECT_FALSE(pane.canReset(GlobalHotkeys::showClipboard));

    // A default that cannot be had keeps the row where it was, and says why.
    ASSERT_EQ(shortcuts.record(GlobalHotkeys::showClipboard, ctrlAltK).outcome, Outcome::stored);
    pane.shortcutReported(GlobalHotkeys::showClipboard, ctrlAltK);
    server.heldElsewhere.push_back(ctrlAltV);
    EXPECT_EQ(pane.reset(GlobalHotkeys::showClipboard),
              "Ctrl+Alt+V is already used by another program. The old shortcut (Ctrl+Alt+K) was kept.");
    // The row still shows Ctrl+Alt+K, which is not the default, so the user can try again later.
    EXPECT_TRUE(pane.canReset(GlobalHotkeys::showClipboard));
}

TEST_F(HotkeyPaneFixture, RowsAndTextsUseTheDesktopKeyNames) {
    ASSERT_EQ(pane.globalRows().size(), 2u);
    ASSERT_EQ(pane.stackRows().size(), 2u);
    EXPECT_EQ(pane.globalRows()[1].accessibilityID, std::nullopt);
    EXPECT_EQ(pane.stackRows()[0].accessibilityID, "hotkeys.paste-from-stack-recorder");
    EXPECT_EQ(pane.stackRows()[1].help,
              "No default \u2014 click, then press the key combination you want. While recording, every new copy is "
              "appended to the paste stack (cap 50).");
    EXPECT_EQ(HotkeySettingsModel::resetIdentifier("pauseResume"), "hotkeys.pauseResume-reset");

    // Both ways of pasting by number: in the open history, and the slot shortcuts from any app.
    EXPECT_EQ(pane.pasteItemText(), "Ctrl+Alt+V, then Ctrl+1\u20139; from any app, Ctrl+Alt+1\u20139");
    ASSERT_EQ(shortcuts.record(GlobalHotkeys::showClipboard, std::nullopt).outcome, Outcome::cleared);
    // The text is put together from the current shortcuts at each call. Just the part for opening
    // the history turns to "None"; the slot shortcuts are separate names and keep theirs.
    EXPECT_EQ(pane.pasteItemText(), "None, then Ctrl+1\u20139; from any app, Ctrl+Alt+1\u20139");
}

TEST_F(HotkeyPaneFixture, StackCountAndClearFollowTheQueue) {
    int changes = 0;
    // Changes arrive through the executor, so the counter moves when main is run and not inside
    // the calls to the stack.
    const auto watching = pane.watchStack(main, [&changes] { ++changes; });
    EXPECT_EQ(pane.stackText(), "0 queued");
    EXPECT_FALSE(pane.showsClearButton());

    stack.setRecording(true);
    stack.append("a", "first");
    stack.append("b", "second");
    main.runUntilIdle();
    // Switching on recording and two appends are three changes. The test leaves open whether some
    // are told together and asks for at least two calls.
    EXPECT_GE(changes, 2);
    EXPECT_EQ(pane.stackText(), "Recording \u00b7 2 queued");
    EXPECT_TRUE(pane.showsClearButton());

    changes = 0;
    pane.clearStack();
    main.runUntilIdle();
    // Clearing two items is a single change for the watcher, not one for each item.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(pane.stackText(), "Recording \u00b7 0 queued");
    EXPECT_FALSE(pane.showsClearButton());
    // Clearing empties the queue but does not stop the recording.
    EXPECT_TRUE(stack.isRecording());
}

TEST_F(HotkeyPaneFixture, NewestFirstSwitchWritesTheSettingAtOnce) {
    const auto binding = pane.newestFirstBinding();
    EXPECT_FALSE(binding.isOn());
    binding.userFlip(true);
    // Checked without running an executor, so the flip itself must write. The stack reads the same
    // store and sees the new order right away.
    EXPECT_EQ(settings->objectForKey("pasteStackNewestFirst"), DefaultsValue(true));
    EXPECT_TRUE(stack.newestFirst());
    binding.userFlip(false);
    // Compared as a stored value, because a plain boolean read could not tell an explicit false
    // from a missing entry.
    EXPECT_EQ(settings->objectForKey("pasteStackNewestFirst"), DefaultsValue(false));
}

} // namespace
} // namespace velmora
