#include "app/desktop/hotkeys/ShortcutKeyboardHold.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace velmora {
namespace {

using Key = ShortcutKeyboardHold::Key;
using namespace std::chrono_literals;

// The display as the hold sees it: whether the keyboard is held, and what reached which window.
class RecordingKeyboard final : public ShortcutKeyboardHold::Keyboard {
public:
    bool take(std::uint32_t time) override {
        takes.push_back(time);
        if (refuses) return false;
        held = true;
        return true;
    }
    void letGo() override {
        EXPECT_TRUE(held) << "let go of a keyboard not held";
        held = false;
        ++letGoes;
    }
    void hand(const std::vector<Key>& keys, std::uint64_t window) override {
        EXPECT_TRUE(held || refuses || letGoes > 0) << "keys handed on before the keyboard was ever held";
        for (const auto& key : keys) handed.push_back({window, key, held});
    }
    std::optional<std::uint64_t> focusWindow() override { return focus; }
    void pauseAndMark() override {
        EXPECT_TRUE(held) << "a keyboard not held cannot be stopped";
        ++pauses;
    }

    struct Handed {
        std::uint64_t window;
        Key key;
        // Whether the application still held the keyboard then.
        bool whileHeld;
        bool operator==(const Handed& other) const { return window == other.window && key == other.key; }
    };
    bool refuses = false;
    std::optional<std::uint64_t> focus;
    bool held = false;
    int letGoes = 0;
    int pauses = 0;
    std::vector<std::uint32_t> takes;
    std::vector<Handed> handed;
};

Key press(std::uint8_t keycode, std::uint32_t time, std::uint16_t state = 0) { return {keycode, state, time, true, false}; }
Key release(std::uint8_t keycode, std::uint32_t time) { return {keycode, 0, time, false, false}; }

constexpr std::uint64_t popup = 0x2a00007;

class ShortcutKeyboardHoldTest : public ::testing::Test {
protected:
    ManualExecutor main;
    RecordingKeyboard keyboard;
    ShortcutKeyboardHold hold{main, keyboard};
};

// The word typed right after the shortcut: every key, in order, shift state and all, reaches the
// popup once it has the keyboard, and the keyboard is let go then and not before.
TEST_F(ShortcutKeyboardHoldTest, KeysTypedBeforeThePopupHasTheKeyboardReachItInOrder) {
    hold.begin(100);
    EXPECT_EQ(keyboard.takes, (std::vector<std::uint32_t>{100}));
    ASSERT_TRUE(keyboard.held);
    // The shortcut's modifiers go up: their presses were before the hold and are nobody's now.
    EXPECT_TRUE(hold.take(release(37, 101)));
    const std::vector<Key> typed{press(50, 102), press(24, 103, 1), release(24, 104), release(50, 105),
                                 press(30, 106), release(30, 107)};
    for (const auto& key : typed) EXPECT_TRUE(hold.take(key));
    EXPECT_TRUE(keyboard.handed.empty()) << "nothing is handed before the popup has the keyboard";
    EXPECT_TRUE(keyboard.held);

    hold.handTo(popup);
    std::vector<RecordingKeyboard::Handed> expected;
    for (const auto& key : typed) expected.push_back({popup, key, true});
    EXPECT_EQ(keyboard.handed, expected);
    // Still held, the keyboard stopped: a key the server gave the popup itself now would come
    // before the keys still on their way here, which are sent on after the others.
    EXPECT_TRUE(keyboard.held);
    EXPECT_EQ(keyboard.pauses, 1);
    EXPECT_EQ(keyboard.letGoes, 0);
    EXPECT_TRUE(hold.take(press(31, 108)));
    ASSERT_EQ(keyboard.handed.size(), typed.size() + 1);
    EXPECT_EQ(keyboard.handed.back(), (RecordingKeyboard::Handed{popup, press(31, 108), true}));
    EXPECT_TRUE(keyboard.handed.back().whileHeld);

    // The mark: every key on its way has followed, and the keyboard is let go.
    hold.marked();
    EXPECT_FALSE(keyboard.held);
    EXPECT_EQ(keyboard.letGoes, 1);
    hold.marked();
    EXPECT_EQ(keyboard.letGoes, 1) << "a second mark lets go of nothing more";

    // The popup hides: root-window keys are nobody's to take any more.
    hold.end();
    EXPECT_FALSE(hold.take(press(32, 200)));
    EXPECT_EQ(keyboard.letGoes, 1);
}

// Every way the showing can end without the popup taking the keyboard lets it go, once. The
// keys typed meanwhile reach the popup if it still takes the keyboard; a popup that will not come
// sends them where the keyboard is, as if there had been no hold.
TEST_F(ShortcutKeyboardHoldTest, TheKeyboardIsLetGoWhateverBecomesOfThePopup) {
    using Handed = RecordingKeyboard::Handed;
    const Key typed = press(50, 110);
    const Key escape{9, 0, 120, true, true};
    constexpr std::uint64_t behind = 0x1600005;
    struct Case {
        std::string name;
        std::optional<std::uint64_t> focus;
        std::function<void(ShortcutKeyboardHold&, ManualExecutor&)> after;
        // Everything handed on, also after a key still on its way and the popup taking the keyboard.
        std::vector<Handed> handed;
    };
    const std::vector<Case> cases{
        {"refused, the keyboard in the window behind", behind,
         [](ShortcutKeyboardHold& hold, ManualExecutor&) { hold.end(); },
         {{behind, typed, true}, {behind, press(51, 130), false}}},
        {"refused, no window with the keyboard", std::nullopt,
         [](ShortcutKeyboardHold& hold, ManualExecutor&) { hold.end(); }, {}},
        {"Esc", behind, [&](ShortcutKeyboardHold& hold, ManualExecutor&) { hold.take(escape); },
         {{popup, typed, false}, {popup, escape, false}, {popup, press(51, 130), false}}},
        {"the time limit", behind,
         [](ShortcutKeyboardHold&, ManualExecutor& main) { main.advance(ShortcutKeyboardHold::defaultLimit); },
         {{popup, typed, false}, {popup, press(51, 130), false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualExecutor main;
        RecordingKeyboard keyboard;
        keyboard.focus = c.focus;
        ShortcutKeyboardHold hold(main, keyboard);
        hold.begin(100);
        hold.take(typed);
        main.advance(ShortcutKeyboardHold::defaultLimit - 1ms);
        ASSERT_TRUE(keyboard.held) << "held until the limit";
        c.after(hold, main);
        hold.marked();
        EXPECT_FALSE(keyboard.held);
        EXPECT_EQ(keyboard.letGoes, 1);
        main.advance(5s);
        EXPECT_EQ(keyboard.letGoes, 1) << "the limit's timer lets go of nothing more";
        // A key the server sent before it heard the keyboard let go, then the popup taking it late.
        hold.take(press(51, 130));
        hold.handTo(popup);
        EXPECT_EQ(keyboard.handed, c.handed);
        EXPECT_EQ(keyboard.letGoes, 1);
        // The popup hides: nothing more is anybody's to take.
        hold.end();
        EXPECT_FALSE(hold.take(press(52, 200)));
    }
}

TEST_F(ShortcutKeyboardHoldTest, TheHoldGoesWithItsOwnerAndAPopupShownWithoutTheShortcutTakesNothing) {
    {
        ManualExecutor otherMain;
        RecordingKeyboard otherKeyboard;
        {
            ShortcutKeyboardHold quitting(otherMain, otherKeyboard);
            quitting.begin(5);
            ASSERT_TRUE(otherKeyboard.held);
        }
        EXPECT_FALSE(otherKeyboard.held) << "the application quitting lets go of the keyboard";
        otherMain.advance(5s);
        EXPECT_EQ(otherKeyboard.letGoes, 1);
    }
    // Shown from the tray: no shortcut, no hold, no keys of the root window taken.
    EXPECT_FALSE(hold.take(press(50, 10)));
    hold.handTo(popup);
    EXPECT_TRUE(keyboard.takes.empty());
    EXPECT_TRUE(keyboard.handed.empty());
    EXPECT_FALSE(hold.take(press(50, 11)));
}

// A keyboard the server would not give (another program holds it) is not let go of, and the
// keys the shortcut's own grab still brings are kept for the popup all the same.
TEST_F(ShortcutKeyboardHoldTest, AKeyboardTheServerRefusesIsNeverLetGoOf) {
    keyboard.refuses = true;
    hold.begin(100);
    EXPECT_FALSE(hold.holdsKeyboard());
    EXPECT_TRUE(hold.take(press(50, 101)));
    main.advance(2s);
    hold.handTo(popup);
    EXPECT_EQ(keyboard.letGoes, 0);
    EXPECT_EQ(keyboard.handed, (std::vector<RecordingKeyboard::Handed>{{popup, press(50, 101), false}}));
}

// The shortcut pressed again while the popup has the keyboard: the new hold keeps the keys until
// the popup is told to have it again, and a second showing hands them to it alone.
TEST_F(ShortcutKeyboardHoldTest, ASecondShortcutStartsAFreshHold) {
    hold.begin(100);
    hold.handTo(popup);
    hold.marked();
    hold.begin(300);
    EXPECT_TRUE(keyboard.held);
    EXPECT_TRUE(hold.take(press(50, 301)));
    EXPECT_TRUE(keyboard.handed.empty()) << "kept until the popup is named again";
    hold.handTo(popup + 1);
    hold.marked();
    EXPECT_EQ(keyboard.handed, (std::vector<RecordingKeyboard::Handed>{{popup + 1, press(50, 301), true}}));
    EXPECT_EQ(keyboard.takes, (std::vector<std::uint32_t>{100, 300}));
    EXPECT_EQ(keyboard.letGoes, 2);
}

// A mark that never comes, or a shortcut pressed again before it does: the keyboard is still
// let go by the limit, and a new showing is not ended by the last one's mark.
TEST_F(ShortcutKeyboardHoldTest, TheKeyboardStoppedForTheMarkIsLetGoWithoutIt) {
    hold.begin(100);
    hold.take(press(50, 101));
    hold.handTo(popup);
    ASSERT_EQ(keyboard.pauses, 1);
    main.advance(ShortcutKeyboardHold::defaultLimit);
    EXPECT_FALSE(keyboard.held) << "the limit lets go of a keyboard whose mark never came";
    EXPECT_EQ(keyboard.letGoes, 1);

    hold.begin(300);
    hold.handTo(popup);
    hold.begin(400);
    hold.marked();
    EXPECT_TRUE(keyboard.held) << "the last showing's mark does not end the new one";
    EXPECT_TRUE(hold.take(press(51, 401)));
    hold.handTo(popup);
    hold.marked();
    EXPECT_FALSE(keyboard.held);
    EXPECT_EQ(keyboard.handed.back(), (RecordingKeyboard::Handed{popup, press(51, 401), true}));
}

} // namespace
} // namespace velmora
