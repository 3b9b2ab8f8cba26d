/*
 * Checks who may take the keyboard in the popup and when, with the time passed in so that no test
 * waits on a real clock. Opening a keyboard session starts a one-second hold on the search field,
 * unless an editor is at work. A proposed change of first responder is judged first by that hold
 * and then by the present holder, which may refuse to let go. A recent user event or a scoped
 * intentional takeover gets past the hold. Keyboard claims are kept separately, with the latest
 * claimant as the one owner.
 */
#include "app/popup/window/PopupKeyboardOwnership.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

using Kind = PopupResponderKind;
using Event = PopupUserEvent;

constexpr double keyboardNow = 1000.0;

// `age` is in seconds before `keyboardNow` and becomes a timestamp here; 0.2 counts as recent, and
// a negative age puts the press in the future.
Event keyboardPress(Event::Key key, double age = 0.2) {
    return {Event::Kind::keyDown, key, keyboardNow - age, true};
}
Event keyboardClick(Event::Kind kind, bool inPanel, double age = 0.2) {
    return {kind, Event::Key::none, keyboardNow - age, inPanel};
}

// One proposed change during the hold. `allowed` and `holdEnds` are separate because a move to the
// search field is allowed yet leaves the hold standing.
struct HoldCase {
    const char* name;
    Kind to;
    std::optional<Event> event;
    bool allowed;
    bool holdEnds;
};

TEST(PopupKeyboardOwnershipTest, DuringTheHoldOnlyTheUsersOwnChangesGetThrough) {
    // The search field, the editors and the pane's text pass as destinations without an event. The
    // other destinations need a recent Tab, Shift+Tab, or a left or right click inside the panel.
    // Age is limited in both directions, so a Tab stamped 1001.5 is refused like one stamped
    // 998.5.
    const HoldCase cases[] = {
        {"the popup itself, no event", Kind::other, std::nullopt, false, false},
        {"resigning to nobody, no event", Kind::nothing, std::nullopt, false, false},
        {"to the search field", Kind::searchField, std::nullopt, true, false},
        {"to the rename field", Kind::renameField, std::nullopt, true, true},
        {"to the inline editor", Kind::paneEditor, std::nullopt, true, true},
        {"to the pane's text", Kind::paneText, std::nullopt, true, true},
        {"Tab", Kind::other, keyboardPress(Event::Key::tab), true, true},
        {"Shift+Tab", Kind::other, keyboardPress(Event::Key::backtab), true, true},
        {"a letter", Kind::other, keyboardPress(Event::Key::other), false, false},
        {"a key without characters", Kind::other, keyboardPress(Event::Key::none), false, false},
        {"Tab 1.5 s ago", Kind::other, keyboardPress(Event::Key::tab, 1.5), false, false},
        {"Tab from the future", Kind::other, keyboardPress(Event::Key::tab, -1.5), false, false},
        {"a click on a row", Kind::other, keyboardClick(Event::Kind::leftMouseDown, true), true, true},
        {"a right click in the panel", Kind::nothing, keyboardClick(Event::Kind::rightMouseDown, true), true, true},
        {"a click in another window", Kind::other, keyboardClick(Event::Kind::leftMouseDown, false), false, false},
        {"a middle click", Kind::other, keyboardClick(Event::Kind::otherMouseDown, true), false, false},
        {"an old click", Kind::other, keyboardClick(Event::Kind::leftMouseDown, true, 1.01), false, false},
    };
    for (const auto& c : cases) {
        PopupKeyboardOwnership ownership;
        // The hold runs from 999.5 to 1000.5, so each case is judged in its middle. Each case
        // needs a new object because an allowed change can end the hold.
        ownership.holdSearchFieldOnSessionOpen(1.0, keyboardNow - 0.5);
        EXPECT_EQ(ownership.allowsSearchFieldSessionHoldTransition(c.to, c.event, keyboardNow), c.allowed) << c.name;
        EXPECT_EQ(!ownership.isSearchFieldSessionHoldActive(keyboardNow), c.holdEnds) << c.name;
    }
}

TEST(PopupKeyboardOwnershipTest, WithoutAHoldOrWhenTakingTheKeyboardHomeEveryChangeGetsThrough) {
    PopupKeyboardOwnership ownership;
    EXPECT_TRUE(ownership.allowsSearchFieldSessionHoldTransition(Kind::other, std::nullopt, keyboardNow));

    // A hold that ran out.
    ownership.holdSearchFieldOnSessionOpen(1.0, keyboardNow - 1.0);
    EXPECT_FALSE(ownership.isSearchFieldSessionHoldActive(keyboardNow));
    EXPECT_TRUE(ownership.allowsSearchFieldSessionHoldTransition(Kind::other, std::nullopt, keyboardNow));

    ownership.holdSearchFieldOnSessionOpen(1.0, keyboardNow);
    // The takeover lets through a change without an event that the hold would refuse, and it does
    // not use up the hold: once the body returns, the flag is down and the same change is refused
    // again.
    const bool inside = ownership.withIntentionalSearchKeyboardTakeover([&] {
        EXPECT_TRUE(ownership.isTakingKeyboardHomeIntentionally());
        return ownership.allowsSearchFieldSessionHoldTransition(Kind::other, std::nullopt, keyboardNow);
    });
    EXPECT_TRUE(inside);
    EXPECT_FALSE(ownership.isTakingKeyboardHomeIntentionally());
    EXPECT_TRUE(ownership.isSearchFieldSessionHoldActive(keyboardNow));
    EXPECT_FALSE(ownership.allowsSearchFieldSessionHoldTransition(Kind::other, std::nullopt, keyboardNow));
}

TEST(PopupKeyboardOwnershipTest, TheIntentionalFlagIsRestoredEvenWhenTheBodyThrows) {
    PopupKeyboardOwnership ownership;
    // `-> int` is needed because a body that only throws would be deduced as returning void. A
    // flag left set after the throw would keep letting changes past the hold.
    EXPECT_THROW(ownership.withIntentionalSearchKeyboardTakeover([]() -> int { throw std::runtime_error("x"); }),
                 std::runtime_error);
    EXPECT_FALSE(ownership.isTakingKeyboardHomeIntentionally());
}

struct HolderCase {
    const char* name;
    Kind from;
    bool isTarget;
    std::optional<bool> letsGo;  // nothing: the holder cannot answer
    bool allowed;
};

TEST(PopupKeyboardOwnershipTest, EditorsKeepTheKeyboardUntilTheyLetGo) {
    // Where the holder cannot answer, its kind decides: the search field, another control and
    // nobody let go, while the pane's text keeps the keyboard. An editor that is itself the target
    // passes although its answer would be no.
    const HolderCase cases[] = {
        {"search field", Kind::searchField, false, std::nullopt, true},
        {"other control", Kind::other, false, std::nullopt, true},
        {"nobody", Kind::nothing, false, std::nullopt, true},
        {"rename field keeps it", Kind::renameField, false, false, false},
        {"rename field lets go", Kind::renameField, false, true, true},
        {"inline editor keeps it", Kind::paneEditor, false, false, false},
        {"inline editor to itself", Kind::paneEditor, true, false, true},
        {"pane text keeps it", Kind::paneText, false, false, false},
        {"pane text lets go", Kind::paneText, false, true, true},
        {"pane text that cannot answer", Kind::paneText, false, std::nullopt, false},
    };
    for (const auto& c : cases) {
        PopupKeyboardOwnership ownership;
        PopupKeyboardOwnership::CurrentHolder holder{c.from, c.isTarget, {}};
        int asked = 0;
        if (c.letsGo) {
            holder.letsGo = [&asked, answer = *c.letsGo](bool) {
                ++asked;
                return answer;
            };
        }
        // No hold was started on this object, so the outcome rests on the holder alone.
        EXPECT_EQ(ownership.allowsFirstResponderChange(Kind::other, holder, std::nullopt, keyboardNow), c.allowed)
            << c.name;
        if (c.isTarget) {
            EXPECT_EQ(asked, 0) << c.name;
        }
    }
}

TEST(PopupKeyboardOwnershipTest, TheHoldIsJudgedBeforeTheHolderAndThePaneTextHearsOfTheTakeover) {
    PopupKeyboardOwnership ownership;
    ownership.holdSearchFieldOnSessionOpen(1.0, keyboardNow);
    std::vector<bool> heard;
    // Answers with the flag it receives, so the result shows which value reached it, while `heard`
    // shows whether it was asked at all.
    PopupKeyboardOwnership::CurrentHolder pane{Kind::paneText, false, [&](bool intentional) {
                                                   heard.push_back(intentional);
                                                   return intentional;
                                               }};
    EXPECT_FALSE(ownership.allowsFirstResponderChange(Kind::other, pane, std::nullopt, keyboardNow));
    EXPECT_TRUE(heard.empty());

    const bool home = ownership.withIntentionalSearchKeyboardTakeover(
        [&] { return ownership.allowsFirstResponderChange(Kind::searchField, pane, std::nullopt, keyboardNow); });
    EXPECT_TRUE(home);
    EXPECT_EQ(heard, (std::vector<bool>{true}));
}

struct SessionCase {
    const char* name;
    PopupKeyboardOwnership::SessionOpenFacts facts;
    bool homeInstalled;
    bool sends;
    bool raises;
    bool holdActiveAfter;
};

TEST(PopupKeyboardOwnershipTest, AKeyboardSessionHoldsTheSearchFieldUnlessAnEditorHasTheKeyboard) {
    using Facts = PopupKeyboardOwnership::SessionOpenFacts;
    // In order, the four flags stand for renaming, editing inline, a repeated call and the popup
    // being visible. An editor at work prevents the hold as well as both actions. A hidden popup
    // still gets its hold, but nothing is sent or raised. Without a home callback just the sending
    // is dropped.
    const SessionCase cases[] = {
        {"opening", Facts{false, false, false, true}, true, true, true, true},
        {"opening, home not installed yet", Facts{false, false, false, true}, false, false, true, true},
        {"opening while hidden", Facts{false, false, false, false}, true, false, false, true},
        {"renaming", Facts{true, false, false, true}, true, false, false, false},
        {"editing inline", Facts{false, true, false, true}, true, false, false, false},
        {"a repeat without a hold", Facts{false, false, true, true}, true, false, false, false},
    };
    for (const auto& c : cases) {
        PopupKeyboardOwnership ownership;
        if (c.homeInstalled) ownership.returnKeyboardHome = [] {};
        const auto plan = ownership.focusSearchFieldOnKeyboardSessionOpen(c.facts, keyboardNow);
        EXPECT_EQ(plan.sendKeyboardHome, c.sends) << c.name;
        EXPECT_EQ(plan.raiseSearchFocusRequest, c.raises) << c.name;
        EXPECT_EQ(ownership.isSearchFieldSessionHoldActive(keyboardNow + 0.5), c.holdActiveAfter) << c.name;
    }
}

TEST(PopupKeyboardOwnershipTest, TheLaterSessionCallsActOnlyWhileTheHoldStands) {
    using Facts = PopupKeyboardOwnership::SessionOpenFacts;
    PopupKeyboardOwnership ownership;
    ownership.returnKeyboardHome = [] {};
    ownership.focusSearchFieldOnKeyboardSessionOpen(Facts{false, false, false, true}, keyboardNow);
    // Next turn and 0.15 s later: the hold stands, both act and neither extends it.
    EXPECT_TRUE(ownership.focusSearchFieldOnKeyboardSessionOpen(Facts{false, false, true, true}, keyboardNow).sendKeyboardHome);
    EXPECT_TRUE(
        ownership.focusSearchFieldOnKeyboardSessionOpen(Facts{false, false, true, true}, keyboardNow + 0.15).sendKeyboardHome);
    // Had the repeat at 0.15 s restarted the hold, this would read 1001.15. At 1001 the hold has
    // ended, so the next repeat sends nothing.
    EXPECT_EQ(ownership.searchFieldSessionHoldUntil(), keyboardNow + 1.0);
    EXPECT_FALSE(
        ownership.focusSearchFieldOnKeyboardSessionOpen(Facts{false, false, true, true}, keyboardNow + 1.0).sendKeyboardHome);
}

TEST(PopupKeyboardOwnershipTest, AClaimIsReplacedByALaterOneAndReleasedOnlyByItsOwner) {
    PopupKeyboardOwnership ownership;
    int first = 0;
    int second = 0;
    // Owners are told apart by address, so their equal values do not matter, but they must be two
    // distinct objects.
    const int ownerA = 0;
    const int ownerB = 0;
    ownership.claimKeyboard(&ownerA, [&] { return ++first > 0; });
    ownership.claimKeyboard(&ownerB, [&] { return ++second > 0; });
    ASSERT_TRUE(ownership.keyboardClaimant());
    EXPECT_TRUE(ownership.keyboardClaimant()());
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    // A late release by the replaced owner must leave the newer claim in place, and so must a null
    // owner; otherwise a caller that no longer holds the claim could take it from its successor.
    ownership.releaseKeyboardClaim(&ownerA);
    EXPECT_EQ(ownership.keyboardClaimantOwner(), &ownerB);
    ownership.releaseKeyboardClaim(nullptr);
    EXPECT_TRUE(ownership.keyboardClaimant());
    ownership.releaseKeyboardClaim(&ownerB);
    EXPECT_FALSE(ownership.keyboardClaimant());
    EXPECT_EQ(ownership.keyboardClaimantOwner(), nullptr);
}

TEST(PopupKeyboardOwnershipTest, OnlyARecentPressOfAnyMouseButtonLetsAnEditorGo) {
    // A middle click outside the panel would not get past the session hold, but it counts here:
    // this check accepts other buttons and ignores `inPanel`. A key press does not count, however
    // fresh it is.
    EXPECT_TRUE(PopupKeyboardOwnership::isRecentMouseDown(keyboardClick(Event::Kind::otherMouseDown, false), keyboardNow));
    EXPECT_TRUE(PopupKeyboardOwnership::isRecentMouseDown(keyboardClick(Event::Kind::rightMouseDown, true), keyboardNow));
    EXPECT_FALSE(PopupKeyboardOwnership::isRecentMouseDown(keyboardClick(Event::Kind::leftMouseDown, true, 1.2), keyboardNow));
    EXPECT_FALSE(PopupKeyboardOwnership::isRecentMouseDown(keyboardPress(Event::Key::tab), keyboardNow));
    EXPECT_FALSE(PopupKeyboardOwnership::isRecentMouseDown(std::nullopt, keyboardNow));
}

} // namespace
} // namespace velmora
