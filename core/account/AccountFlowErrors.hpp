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

// A refusal of the re-authentication a sensitive action needs (or of the session behind it).
inline bool isReauthRefusal(AccountAuthError::Code code) {
    using Code = AccountAuthError::Code;
    switch (code) {
    case Code::reauthRequired:
    case Code::reauthFailed:
    case Code::reauthPasswordRequired:
    case Code::codeExpiredOrInvalid:
    case Code::reauthCommitmentMissing:
    case Code::reauthUnavailable:
    case Code::reauthCommitmentConflict:
    case Code::sessionEnded: return true;
    default: return false;
    }
}

} // namespace velmora
