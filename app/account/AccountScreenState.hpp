#pragma once

#include "app/account/AccountViewModelFields.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

// The account screen on show. Two phases are equal when their kind is, and, for the two kinds that
// carry an address (locked, needsMasterPassword), the addresses are equal strings.
struct AccountPhase {
    enum class Kind {
        locked,              // a session for `email` is here, the vault closed: the unlock form
        needsMasterPassword, // signed in to an account with no vault yet: master-password setup
        signedOut,           // no session: the address step
        working,             // a sign-in, provider sign-in, sign-out or deletion is running
        unlocked,            // the vault key is held: the identity and the settings
        recoveryRequest,     // recovery: asking for the e-mailed code
        recoveryRedeem,      // recovery: code, Recovery Key and new password
        needsVaultKey,       // passwordless account, no vault key here: the Emergency Kit form
    };
    Kind kind = Kind::signedOut;
    std::string email{}; // only for locked and needsMasterPassword

    static AccountPhase locked(std::string email) { return {Kind::locked, std::move(email)}; }
    static AccountPhase needsMasterPassword(std::string email) { return {Kind::needsMasterPassword, std::move(email)}; }
    static AccountPhase signedOut() { return {Kind::signedOut, {}}; }
    static AccountPhase working() { return {Kind::working, {}}; }
    static AccountPhase unlocked() { return {Kind::unlocked, {}}; }
    static AccountPhase recoveryRequest() { return {Kind::recoveryRequest, {}}; }
    static AccountPhase recoveryRedeem() { return {Kind::recoveryRedeem, {}}; }
    static AccountPhase needsVaultKey() { return {Kind::needsVaultKey, {}}; }

    bool hasAddress() const { return kind == Kind::locked || kind == Kind::needsMasterPassword; }
    // A phase in which no unlocked session's forms stand (master-password setup, the address step,
    // recovery): codes asked for and steps begun in one start over.
    bool startsSessionFormsOver() const {
        return kind == Kind::needsMasterPassword || kind == Kind::signedOut || kind == Kind::recoveryRequest ||
               kind == Kind::recoveryRedeem;
    }
    // The kind's name as the code spells it ("needsMasterPassword"), for logs and tests.
    static const char* name(Kind kind);
    bool is(Kind k) const { return kind == k; }
    friend bool operator==(const AccountPhase& a, const AccountPhase& b) {
        if (a.kind != b.kind) return false;
        return !a.hasAddress() || a.email == b.email;
    }
};

// What every account screen shares: the phase that picks the screen, the error line, the address
// typed in the account window, what the service says about the account's master password, and
// whether the account still has to be given a Secret Key. Each
// screen's model holds it and reads it; a model that moves the phase does so through setPhase(),
// which runs every screen's phase listener at once, before the caller goes on. Plain C++ on the
// main executor, like the models.
class AccountScreenState {
public:
    AccountScreenState() = default;
    AccountScreenState(const AccountScreenState&) = delete;
    AccountScreenState& operator=(const AccountScreenState&) = delete;

    AccountModelState<AccountPhase> phase{AccountPhase::signedOut()};
    AccountModelState<std::optional<std::string>> errorMessage{};
    // The address field of the account window, which sign-in, setup and recovery all work on; its
    // hook is the sign-in model's, which forgets the Secret Key found for another account.
    AccountModelInput<std::string> email{};
    // The signed-in account has no Secret Key yet: the master-password flows set it, the Secret Key
    // screen stays closed while it holds.
    AccountModelState<bool> needsSecretKeyUpgrade{false};
    // The service knows a master password for the account (set through setHasMasterPassword only);
    // and, the other way round, the account is confirmed to have none, so a guarded action asks
    // for an e-mailed code instead.
    AccountModelState<bool> hasMasterPassword{false};
    AccountModelState<bool> isConfirmedPasswordless{false};

    // Every assignment of true also clears isConfirmedPasswordless.
    void setHasMasterPassword(bool value);
    // What the service said about the master password: both marks at once.
    void recordMasterPassword(bool has);

    // Typing in a field of a form, a change of step, or a sheet coming on screen takes a stale
    // failure text off the error line.
    void clearErrorMessage();

    // Incremented on every assignment of `phase`, also when the value does not change; a flow
    // compares it across an await to know that nothing else moved the phase meanwhile.
    std::uint64_t phaseTransitions() const { return phaseTransitions_; }

    using PhaseListener = std::function<void(const AccountPhase& next)>;
    // Assigns the phase, counts the assignment, then runs the listeners in the order they were added.
    void setPhase(AccountPhase next);
    // A screen's own reaction to every assignment of the phase; kept as long as this object.
    void addPhaseListener(PhaseListener listener);

private:
    std::uint64_t phaseTransitions_ = 0;
    std::vector<PhaseListener> phaseListeners_{};
};

} // namespace velmora
