#pragma once

#include "app/account/AccountScreenState.hpp"

#include <optional>

namespace velmora {

// The rules of the row of Cancel and the primary button at the bottom of each account form. The
// bar does not guard against a second press: callers put their busy flag into `disabled`.
struct AccountSubmitBarRules {
    // Which Cancel the row starts with.
    enum class CancelSlot {
        inFlightCancel, // stops the running request; always enabled
        windowCancel,   // the window's own cancel handler; disabled while the caller says so
        none,           // the primary button fills the row
    };

    static CancelSlot cancelSlot(bool hasInFlightCancel, bool windowHasCancel);
    static bool cancelEnabled(CancelSlot slot, bool cancelDisabled);

    // The caller's choice when it makes one; otherwise the spinner turns while the model works.
    static bool showsSpinner(std::optional<bool> showsSpinner, const AccountPhase& phase);
};

} // namespace velmora
