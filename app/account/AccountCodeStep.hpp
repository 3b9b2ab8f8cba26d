#pragma once

#include <string>
#include <utility>

namespace velmora {

// The progress of one e-mailed-code channel of the account screens: no code asked for, a code
// sent and awaited for a challenge, or a code refused so that a new one must be asked for.
struct AccountCodeStep {
    enum class Kind { idle, awaitingCode, needsResend };
    Kind kind = Kind::idle;
    std::string challengeID{}; // awaitingCode only
    static AccountCodeStep idle() { return {}; }
    static AccountCodeStep awaitingCode(std::string id) { return {Kind::awaitingCode, std::move(id)}; }
    static AccountCodeStep needsResend() { return {Kind::needsResend, {}}; }
    // True for an outstanding code (awaitingCode) of 6 to 8 ASCII digits once trimmed.
    static bool canSubmit(const std::string& code, const AccountCodeStep& step);
    friend bool operator==(const AccountCodeStep&, const AccountCodeStep&) = default;
};

} // namespace velmora
