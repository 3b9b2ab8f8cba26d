#pragma once

#include "core/account/AccountAuthError.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/runtime/CancelledError.hpp"

#include <exception>

namespace velmora {

// What the account flows ask of a stored failure before deciding what becomes of it.

// A cancelled attempt (the flow's token, or a request the egress cut short).
inline bool accountFlowCancelled(const std::exception_ptr& error) {
    return inspectStoredException<CancelledError>(error, false, [](const CancelledError&) { return true; });
}

// An AccountAuthError of exactly this code.
inline bool accountAuthFailureIs(const std::exception_ptr& error, AccountAuthError::Code code) {
    return inspectStoredException<AccountAuthError>(error, false,
                                                    [code](const AccountAuthError& failure) { return failure.code() == code; });
}

} // namespace velmora
