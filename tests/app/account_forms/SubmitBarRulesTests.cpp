/*
 * Two small rules of the submit bar are pinned here: which cancel button takes the slot beside the
 * primary one and whether it can be pressed, and when the spinner turns.
 */
#include "app/account/AccountSubmitBarRules.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velmora {
namespace submit_bar_rules_tests {

using R = AccountSubmitBarRules;
using Slot = R::CancelSlot;
using Phase = AccountPhase;

TEST(AccountSubmitBarRules, theInFlightCancelComesFirstAndIsAlwaysEnabled) {
    const struct {
        std::string label;
        bool inFlight;
        bool windowCancel;
        bool cancelDisabled;
        Slot slot;
        bool enabled;
    } cases[] = {
        {"in flight, window cancel disabled", true, true, true, Slot::inFlightCancel, true},
        {"in flight, no window cancel", true, false, false, Slot::inFlightCancel, true},
        {"window cancel", false, true, false, Slot::windowCancel, true},
        {"window cancel disabled", false, true, true, Slot::windowCancel, false},
        {"neither: the primary button fills the row", false, false, false, Slot::none, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Slot slot = R::cancelSlot(c.inFlight, c.windowCancel);
        EXPECT_EQ(slot, c.slot);
        // The slot just found is passed on, so both rules are checked as a chain. With work in
        // flight, cancelDisabled is ignored; for the window's cancel it is inverted; an empty slot
        // counts as not enabled.
        EXPECT_EQ(R::cancelEnabled(slot, c.cancelDisabled), c.enabled);
    }
}

TEST(AccountSubmitBarRules, withoutTheCallersChoiceTheSpinnerFollowsTheWorkingPhase) {
    const struct {
        std::string label;
        // Three states matter: nullopt leaves the decision to the phase, while an explicit false
        // differs from nullopt and keeps the spinner off even during working.
        std::optional<bool> choice;
        Phase phase;
        bool spins;
    } cases[] = {
        {"no choice, working", std::nullopt, Phase::working(), true},
        {"no choice, signed out", std::nullopt, Phase::signedOut(), false},
        {"no choice, locked", std::nullopt, Phase::locked("erin@example.com"), false},
        {"caller says yes while idle", true, Phase::signedOut(), true},
        {"caller says no while working", false, Phase::working(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(R::showsSpinner(c.choice, c.phase), c.spins);
    }
}

} // namespace submit_bar_rules_tests
} // namespace velmora
