#include "app/desktop/hotkeys/GlobalHotkeys.hpp"
#include "app/desktop/hotkeys/KeyboardShortcuts.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "tests/app/shell_launch/ShellFakes.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

using testing::FakeHotkeyGrabber;

const KeyCombination ctrlAltV{"v", KeyCombination::control | KeyCombination::alt};
const KeyCombination ctrlShiftP{"p", KeyCombination::control | KeyCombination::shift};

TEST(KeyCombinationTest, StorageAndDisplayTexts) {
    struct Case {
        const char* storage;
        std::optional<KeyCombination> parsed;
        const char* display;
    };
    const std::vector<Case> cases{
        {"ctrl+alt+v", ctrlAltV, "Ctrl+Alt+V"},
        {"Super+Shift+Ctrl+Alt+1", KeyCombination{"1", 15}, "Ctrl+Alt+Shift+Super+1"},
        {"ctrl++", KeyCombination{"+", KeyCombination::control}, "Ctrl++"},
        {"alt+f5", KeyCombination{"f5", KeyCombination::alt}, "Alt+F5"},
        {"", std::nullopt, ""},
        {"hyper+v", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const auto parsed = KeyCombination::parse(c.storage);
        EXPECT_EQ(parsed, c.parsed) << c.storage;
        if (parsed) {
            EXPECT_EQ(parsed->displayText(), c.display) << c.storage;
            EXPECT_EQ(KeyCombination::parse(parsed->storageText()), parsed) << "round trip of " << c.storage;
        }
    }
}

class GlobalHotkeysTest : public ::testing::Test {
protected:
    void registerAll() {
        GlobalHotkeys::Handlers handlers;
        handlers.showClipboard = [this] { fired.push_back("show"); };
        handlers.pauseResume = [this] { fired.push_back("pauseResume"); };
        handlers.pasteSlot = [this](int slot) { fired.push_back("slot" + std::to_string(slot)); };
        handlers.pasteFromStack = [this] { fired.push_back("stack"); };
        handlers.togglePasteStackRecording = [this] { fired.push_back("recording"); };
        hotkeys.registerAll(*settings, handlers);
    }

    std::unique_ptr<UserDefaults> settings = UserDefaults::makeInMemory();
    FakeHotkeyGrabber grabber;
    std::vector<std::string> conflicts;
    KeyboardShortcuts shortcuts{*settings, &grabber,
                                [this](const std::string& name, const KeyCombination& combination,
                                       HotkeyGrabber::GrabResult) { conflicts.push_back(name + "=" + combination.storageText()); }};
    GlobalHotkeys hotkeys{shortcuts};
    std::vector<std::string> fired;
};

TEST_F(GlobalHotkeysTest, NamesDefaultsAndHandlersAreInstalledOnce) {
    const auto names = GlobalHotkeys::allRegisteredNames();
    ASSERT_EQ(names.size(), 13u);
    EXPECT_EQ(names[0], "showClipboard");
    EXPECT_EQ(names[3], "togglePasteStackRecording");
    EXPECT_EQ(names[4], "pasteSlot1");
    EXPECT_EQ(names[12], "pasteSlot9");

    registerAll();
    registerAll();
    shortcuts.enable(names);
    EXPECT_EQ(shortcuts.displayText("showClipboard"), "Ctrl+Alt+V");
    EXPECT_EQ(shortcuts.displayText("pasteFromStack"), "Ctrl+Alt+Shift+V");
    EXPECT_EQ(shortcuts.displayText("pasteSlot7"), "Ctrl+Alt+7");
    EXPECT_EQ(shortcuts.displayText("pauseResume"), "");
    EXPECT_EQ(shortcuts.displayText("togglePasteStackRecording"), "");
    EXPECT_EQ(grabber.grabbed.size(), 11u) << "the two names without a default grab nothing";

    grabber.release(ctrlAltV);
    grabber.release({"3", KeyCombination::control | KeyCombination::alt});
    grabber.release({"v", KeyCombination::control | KeyCombination::alt | KeyCombination::shift});
    EXPECT_EQ(fired, (std::vector<std::string>{"show", "slot3", "stack"})) << "each handler runs once per key-up";
}

TEST_F(GlobalHotkeysTest, AFormerDefaultIsClearedOnlyOnceAndOnlyWhenUnchanged) {
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        bool alreadyCleared;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"still the former default", "ctrl+shift+p", false, ""},
        {"re-recorded by the user", "ctrl+alt+p", false, "Ctrl+Alt+P"},
        {"former default chosen again after the one-shot", "ctrl+shift+p", true, "Ctrl+Shift+P"},
        {"never set", std::nullopt, false, ""},
    };
    for (const auto& c : cases) {
        auto store = UserDefaults::makeInMemory();
        if (c.stored) store->set(KeyboardShortcuts::storageKey("pauseResume"), DefaultsValue(*c.stored));
        if (c.alreadyCleared) store->set(GlobalHotkeys::pauseResumeDefaultClearedKey, DefaultsValue(true));
        FakeHotkeyGrabber fake;
        KeyboardShortcuts component(*store, &fake, {});
        GlobalHotkeys(component).registerAll(*store, {});
        EXPECT_EQ(component.displayText("pauseResume"), c.expected) << c.name;
        EXPECT_TRUE(store->boolForKey(GlobalHotkeys::pauseResumeDefaultClearedKey)) << c.name;
        EXPECT_TRUE(store->boolForKey(GlobalHotkeys::pasteStackRecordingDefaultClearedKey)) << c.name;
    }
}

TEST_F(GlobalHotkeysTest, AKeyHeldByAnotherProgramIsReportedAndAChangedBindingIsGrabbedAtOnce) {
    grabber.takenElsewhere.push_back(ctrlAltV);
    registerAll();
    shortcuts.enable(GlobalHotkeys::allRegisteredNames());
    EXPECT_EQ(conflicts, (std::vector<std::string>{"showClipboard=ctrl+alt+v"}));
    EXPECT_FALSE(shortcuts.isGrabbed("showClipboard"));

    // The settings store the new choice; the component grabs it without a restart.
    settings->set(KeyboardShortcuts::storageKey("showClipboard"), DefaultsValue(std::string("super+v")));
    EXPECT_TRUE(shortcuts.isGrabbed("showClipboard"));
    grabber.release({"v", KeyCombination::super});
    EXPECT_EQ(fired, (std::vector<std::string>{"show"}));

    // Rebinding releases the old combination; clearing leaves none.
    shortcuts.setShortcut("pasteSlot1", KeyCombination{"f1", KeyCombination::alt});
    EXPECT_EQ(std::count(grabber.grabbed.begin(), grabber.grabbed.end(),
                         KeyCombination{"1", KeyCombination::control | KeyCombination::alt}),
              0);
    shortcuts.setShortcut("pasteSlot1", std::nullopt);
    EXPECT_EQ(shortcuts.displayText("pasteSlot1"), "");
    EXPECT_FALSE(shortcuts.isGrabbed("pasteSlot1"));

    // Disabled names give their keys back and do not fire.
    shortcuts.disable(GlobalHotkeys::allRegisteredNames());
    EXPECT_TRUE(grabber.grabbed.empty());
    grabber.release({"v", KeyCombination::super});
    EXPECT_EQ(fired.size(), 1u);
}

TEST_F(GlobalHotkeysTest, TwoNamesOnOneCombinationKeepTheFirstAndTheNoticeSaysWhatIsLost) {
    registerAll();
    shortcuts.enable(GlobalHotkeys::allRegisteredNames());
    shortcuts.setShortcut("pauseResume", ctrlAltV);
    EXPECT_FALSE(shortcuts.isGrabbed("pauseResume"));
    grabber.release(ctrlAltV);
    EXPECT_EQ(fired, (std::vector<std::string>{"show"}));

    EXPECT_EQ(GlobalHotkeys::conflictMessage(
                  {GlobalHotkeys::conflictLine("showClipboard", ctrlAltV, HotkeyGrabber::GrabResult::takenByAnotherProgram),
                   GlobalHotkeys::conflictLine("pasteSlot2", {"2", 3}, HotkeyGrabber::GrabResult::unknownKey)}),
              "Ctrl+Alt+V (show the clipboard history) is already used by another program.\n"
              "Ctrl+Alt+2 (paste slot 2) uses a key this keyboard doesn't have.\n"
              "Choose other shortcuts in Settings › Hotkeys, or free them in the other program.");
}

TEST(KeyboardShortcutsTest, WithoutAGrabberTheChoiceIsKeptAndNothingIsGrabbed) {
    auto settings = UserDefaults::makeInMemory();
    KeyboardShortcuts shortcuts(*settings, nullptr, {});
    shortcuts.registerName("showClipboard", ctrlAltV);
    shortcuts.enable({"showClipboard"});
    EXPECT_FALSE(shortcuts.isGrabbed("showClipboard"));
    EXPECT_EQ(shortcuts.displayText("showClipboard"), "Ctrl+Alt+V");
}

} // namespace
} // namespace velmora
