/*
 * Decides which Secret Key an account uses on this computer and keeps the synchronised keychain
 * copy in step with it. The local store has a pending slot for a key not yet in use and a current
 * slot, filled by promotion or by keepSecretKey; both ways then offer the key to the synchronised
 * copy. The coroutines that read or write that copy ask for the keychain's availability first, and
 * an administrator's ban makes them delete it. Next comes the opt-out marker, and the copy itself
 * is touched last.
 */
#include "core/account/keys/AccountSecretKeyCustody.hpp"

#include "core/account/keychain/KeychainSeamError.hpp"
#include "core/account/keys/AccountSecretKey.hpp"
#include "core/account/keys/AccountSecretKeyError.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/MissingCollaborators.hpp"
#include "platform/foundation/Text.hpp"

namespace velmora {

namespace {

const Logger& secretKeyCustodyLogger() {
    static const Logger logger("AccountSecretKey");
    return logger;
}

std::string trimmedCustodyEmail(const std::string& email) { return Text::trimmingSpacesAndNewlines(email); }

// The canonical text of a Secret Key of the address, or nothing.
std::optional<std::string> canonicalCustodyKey(const std::string& text, const std::string& email) {
    // A malformed key and a key of another address both become nothing here. Other exceptions pass
    // through, so this does not hide a failure of a different kind.
    try {
        return AccountSecretKey::normalized(text, email);
    } catch (const AccountSecretKeyError&) {
        return std::nullopt;
    }
}

// A keychain status met while reading the switch's state, as an availability.
ICloudKeychainAvailability custodyAvailabilityFor(std::int32_t status) {
    return status == errSec::missingEntitlement ? ICloudKeychainAvailability::missingEntitlement()
                                                : ICloudKeychainAvailability::unavailable(status);
}

// A switch the keychain refused: a missing entitlement makes it unavailable,
// any other status a failure that leaves `state`.
SecretKeyICloudSyncUpdateResult custodySwitchRefused(std::int32_t status, SecretKeyICloudSyncState state) {
    // The entitlement case carries no switch state, since the switch can't be used at all; other
    // statuses are reported together with the position the switch is left in.
    if (status == errSec::missingEntitlement) {
        return SecretKeyICloudSyncUpdateResult::unavailable(ICloudKeychainAvailability::missingEntitlement());
    }
    return SecretKeyICloudSyncUpdateResult::failed(status, state);
}

// Stands in for a synchronised copy the owner was built without: every call is refused as not
// available, so the rules read no copy, keep none, and a switch reports its failure.
class RefusingSecretKeySync final : public ICloudSecretKeySync {
public:
    ICloudSecretKeySyncWrite store(const std::string&, const std::string&) override {
        return ICloudSecretKeySyncWrite::failed(errSec::notAvailable);
    }
    ICloudSecretKeySyncRead load(const std::string&) override {
        // Answers unreadable and not absent, because the rules stop at an unreadable copy or
        // marker, while an absent one would let them go on to a store.
        return ICloudSecretKeySyncRead::unreadable(errSec::notAvailable);
    }
    std::int32_t remove(const std::string&) override { return errSec::notAvailable; }
    ICloudSecretKeySyncMarker optOutMarker(const std::string&) override {
        return ICloudSecretKeySyncMarker::unreadable(errSec::notAvailable);
    }
    std::int32_t setOptedOut(bool, const std::string&) override { return errSec::notAvailable; }
};

} // namespace

AccountSecretKeyCustody::AccountSecretKeyCustody(Dependencies dependencies) : deps_(std::move(dependencies)) {
    // Reported before the gaps are filled, since the checks test the members for emptiness. The
    // local store in secretKeys gets no replacement and has to be supplied.
    MissingCollaborators()
        .note(static_cast<bool>(deps_.iCloudSecretKeySync), "synchronised Secret Key copy",
              "every copy is refused as not available")
        .note(static_cast<bool>(deps_.iCloudKeychainAvailability), "synchronised keychain availability",
              "the keychain is answered unavailable")
        .report(secretKeyCustodyLogger(), "AccountSecretKeyCustody");
    if (!deps_.iCloudSecretKeySync) {
        deps_.iCloudSecretKeySync = std::make_shared<RefusingSecretKeySync>();
    }
    if (!deps_.iCloudKeychainAvailability) {
        deps_.iCloudKeychainAvailability = []() -> Task<ICloudKeychainAvailability> {
            co_return ICloudKeychainAvailability::unavailable();
        };
    }
    if (!deps_.signedInEmail) {
        // With no source for the address, nobody counts as signed in, so the state query reports
        // off and the purge does nothing.
        deps_.signedInEmail = [] { return std::optional<std::string>(); };
    }
}

Task<ICloudKeychainAvailability> AccountSecretKeyCustody::availability() {
    auto asking = deps_.iCloudKeychainAvailability();
    ICloudKeychainAvailability answer = co_await std::move(asking);
    co_return answer;
}

// Callers get either the canonical spelling or nothing; a stored text that does not parse for this
// address counts as no key, just like an empty slot.
std::optional<std::string> AccountSecretKeyCustody::currentCanonicalKey(const std::string& email) {
    try {
        const auto current = deps_.secretKeys->current(email);
        return current ? canonicalCustodyKey(*current, email) : std::nullopt;
    } catch (const KeychainSeamError&) {
        // A read error counts as no key.
        return std::nullopt;
    }
}

// --- the synchronised copy -----------------------------------------------------------

Task<std::optional<std::string>> AccountSecretKeyCustody::allowedICloudSecretKey(std::string email) {
    const std::string address = trimmedCustodyEmail(email);
    if (address.empty()) co_return std::nullopt;
    auto asking = availability();
    const ICloudKeychainAvailability answer = co_await std::move(asking);
    // Even this lookup enforces the ban: the copy is deleted, and the result of the deletion is
    // ignored because the answer is nothing either way.
    if (answer.kind == ICloudKeychainAvailability::Kind::disabledByAdmin) {
        (void)deps_.iCloudSecretKeySync->remove(address);
        co_return std::nullopt;
    }
    // An unavailable keychain or a missing entitlement says nothing about what is wanted, so the
    // copy is left in place.
    if (answer.kind != ICloudKeychainAvailability::Kind::available) co_return std::nullopt;
    const auto marker = deps_.iCloudSecretKeySync->optOutMarker(address);
    // It is unknown whether the user opted out, so the copy is neither used nor deleted.
    if (marker.kind == ICloudSecretKeySyncMarker::Kind::unreadable) co_return std::nullopt;
    if (marker.kind == ICloudSecretKeySyncMarker::Kind::present) {
        (void)deps_.iCloudSecretKeySync->remove(address);
        co_return std::nullopt;
    }
    const auto copy = deps_.iCloudSecretKeySync->load(address);
    if (copy.kind != ICloudSecretKeySyncRead::Kind::found) co_return std::nullopt;
    // The copy is checked against the address like a typed key, so a damaged text or the key of
    // another account is not handed out.
    co_return canonicalCustodyKey(copy.secretKey, address);
}

// The parameters are taken by value because the coroutine suspends at the availability query; its
// frame then owns the strings even if the caller's are gone by the time it resumes.
Task<void> AccountSecretKeyCustody::syncSecretKeyToICloudIfAllowed(std::optional<std::string> secretKey,
                                                                   std::string email) {
    const std::string address = trimmedCustodyEmail(email);
    if (address.empty()) co_return;
    auto asking = availability();
    const ICloudKeychainAvailability answer = co_await std::move(asking);
    if (answer.kind == ICloudKeychainAvailability::Kind::disabledByAdmin) {
        (void)deps_.iCloudSecretKeySync->remove(address);
        co_return;
    }
    if (answer.kind != ICloudKeychainAvailability::Kind::available) co_return;
    const auto marker = deps_.iCloudSecretKeySync->optOutMarker(address);
    if (marker.kind == ICloudSecretKeySyncMarker::Kind::unreadable) co_return;
    if (marker.kind == ICloudSecretKeySyncMarker::Kind::present) {
        (void)deps_.iCloudSecretKeySync->remove(address);
        co_return;
    }
    // Tested after the ban and the marker on purpose: a call without a key still carries out their
    // deletions.
    if (!secretKey) co_return;
    const auto canonical = canonicalCustodyKey(*secretKey, address);
    if (!canonical) co_return;
    const auto copy = deps_.iCloudSecretKeySync->load(address);
    // An unreadable copy may hold a key, so it is not overwritten on a guess.
    if (copy.kind == ICloudSecretKeySyncRead::Kind::unreadable) co_return;
    // An identical copy is not written again. A copy that differs, even just in spelling, is
    // replaced by the canonical text.
    if (copy.kind == ICloudSecretKeySyncRead::Kind::found && copy.secretKey == *canonical) co_return;
    (void)deps_.iCloudSecretKeySync->store(*canonical, address);
}

Task<void> AccountSecretKeyCustody::syncCurrentSecretKeyToICloudIfAllowed(std::string email) {
    const std::string address = trimmedCustodyEmail(email);
    if (address.empty()) co_return;
    // Without a usable current key nothing is written, but the ban and the
    // opt-out still delete the copy.
    auto syncing = syncSecretKeyToICloudIfAllowed(currentCanonicalKey(address), address);
    co_await std::move(syncing);
}

Task<SecretKeyICloudSyncState> AccountSecretKeyCustody::secretKeyICloudSyncState() {
    using Kind = ICloudKeychainAvailability::Kind;
    // No signed-in address becomes an empty string and is not refused yet, so the caller still
    // learns whether the keychain is available.
    const std::string address = trimmedCustodyEmail(deps_.signedInEmail().value_or(""));
    auto asking = availability();
    const ICloudKeychainAvailability answer = co_await std::move(asking);
    switch (answer.kind) {
    case Kind::unavailable:
    case Kind::missingEntitlement:
        co_return SecretKeyICloudSyncState{answer, false};
    case Kind::disabledByAdmin:
        // Asking for the state also enforces the ban, provided there is an address to delete for.
        if (!address.empty()) (void)deps_.iCloudSecretKeySync->remove(address);
        co_return SecretKeyICloudSyncState{answer, false};
    case Kind::available:
        break;
    }
    const auto available = ICloudKeychainAvailability::available();
    if (address.empty()) co_return SecretKeyICloudSyncState{available, false};
    const auto marker = deps_.iCloudSecretKeySync->optOutMarker(address);
    if (marker.kind == ICloudSecretKeySyncMarker::Kind::unreadable) {
        // A keychain that was reported available but fails this read is shown by the status of the
        // failure, so a missing entitlement found here looks the same as one found earlier.
        co_return SecretKeyICloudSyncState{custodyAvailabilityFor(marker.status), false};
    }
    if (marker.kind == ICloudSecretKeySyncMarker::Kind::present) co_return SecretKeyICloudSyncState{available, false};
    const auto copy = deps_.iCloudSecretKeySync->load(address);
    if (copy.kind == ICloudSecretKeySyncRead::Kind::unreadable) {
        co_return SecretKeyICloudSyncState{custodyAvailabilityFor(copy.status), false};
    }
    // Enabled: the copy is wanted, whether or not one exists yet.
    co_return SecretKeyICloudSyncState{available, true};
}

// Turns synchronisation on or off in two steps, the marker and the copy. If the second step fails,
// the marker is put back, and the result names the earlier position so that the switch shown to
// the user can return to it.
Task<SecretKeyICloudSyncUpdateResult> AccountSecretKeyCustody::setSecretKeyICloudOptOut(bool optOut,
                                                                                        std::string email) {
    using Result = SecretKeyICloudSyncUpdateResult;
    const std::string address = trimmedCustodyEmail(email);
    // Both conditions are tested before the keychain is asked, so a disabled capability touches
    // neither the marker nor the copy.
    if (!deps_.capabilityEnabled || address.empty())
        co_return Result::unavailable(ICloudKeychainAvailability::unavailable());
    auto asking = availability();
    const ICloudKeychainAvailability answer = co_await std::move(asking);
    if (answer.kind == ICloudKeychainAvailability::Kind::disabledByAdmin) {
        (void)deps_.iCloudSecretKeySync->remove(address);
        co_return Result::unavailable(answer);
    }
    if (answer.kind != ICloudKeychainAvailability::Kind::available) co_return Result::unavailable(answer);

    const auto available = ICloudKeychainAvailability::available();
    const SecretKeyICloudSyncState on{available, true};
    const SecretKeyICloudSyncState off{available, false};
    if (optOut) {
        // The marker goes first: once it is set, a sync that runs later deletes the copy and does
        // not write it again. If it can't be set, nothing has changed and the switch is still on.
        if (const auto marked = deps_.iCloudSecretKeySync->setOptedOut(true, address); marked != errSec::success) {
            co_return custodySwitchRefused(marked, on);
        }
        const auto removed = deps_.iCloudSecretKeySync->remove(address);
        // A copy that was never there is as good as a deleted one, so itemNotFound also counts as
        // success.
        if (removed == errSec::success || removed == errSec::itemNotFound) co_return Result::updated(off);
        // The copy is still there: the switch stays on.
        (void)deps_.iCloudSecretKeySync->setOptedOut(false, address);
        co_return custodySwitchRefused(removed, on);
    }
    // A failed read gives no key here, and the switch can still be turned on without one.
    const auto current = currentCanonicalKey(address);
    if (const auto cleared = deps_.iCloudSecretKeySync->setOptedOut(false, address); cleared != errSec::success) {
        co_return custodySwitchRefused(cleared, off);
    }
    // On with no copy is a valid state: the wish is recorded, and the copy is written when a key
    // is next kept or promoted.
    if (!current) co_return Result::updated(on);
    const auto stored = deps_.iCloudSecretKeySync->store(*current, address);
    // Any other answer restores the opt-out marker. For example, a store refused for a missing
    // entitlement ends with the marker set and the result unavailable; another status gives failed
    // with the state off.
    if (stored.kind == ICloudSecretKeySyncWrite::Kind::saved) co_return Result::updated(on);
    (void)deps_.iCloudSecretKeySync->setOptedOut(true, address);
    co_return custodySwitchRefused(stored.status, off);
}

Task<void> AccountSecretKeyCustody::purgeICloudSecretKeyIfDisabledByAdmin() {
    if (!deps_.capabilityEnabled) co_return;
    const std::string address = trimmedCustodyEmail(deps_.signedInEmail().value_or(""));
    if (address.empty()) co_return;
    auto asking = availability();
    const ICloudKeychainAvailability answer = co_await std::move(asking);
    // Acts on the ban alone. An opt-out is not looked at here; the sync and lookup methods handle
    // it.
    if (answer.kind == ICloudKeychainAvailability::Kind::disabledByAdmin) {
        (void)deps_.iCloudSecretKeySync->remove(address);
    }
}

// --- this computer's keys ---------------------------------------------------------------

std::optional<std::string> AccountSecretKeyCustody::heldSecretKey(const std::string& email) {
    // The current key wins over a pending one. Keychain errors pass through, and hasSecretKey
    // turns them into false.
    if (auto current = deps_.secretKeys->current(email)) return current;
    return deps_.secretKeys->pending(email);
}

bool AccountSecretKeyCustody::hasSecretKey(const std::string& email) {
    try {
        return heldSecretKey(email).has_value();
    } catch (const KeychainSeamError&) {
        return false;
    }
}

Task<SecretKeyDisposition> AccountSecretKeyCustody::secretKeyDisposition(std::string email) {
    // A key on this computer settles the answer without asking the synchronised keychain. A
    // pending key counts as well, because heldSecretKey looks at both slots.
    if (hasSecretKey(email)) co_return SecretKeyDisposition::local;
    auto looking = allowedICloudSecretKey(email);
    const auto copy = co_await std::move(looking);
    co_return copy ? SecretKeyDisposition::iCloudKeychain : SecretKeyDisposition::missing;
}

// Repeated calls return the same key until it is promoted or removed, so a key already shown to
// the user is not replaced by a new one. The first read stands outside the try block, so an
// unreadable slot raises its own error and does not lead to a fresh key over an existing one.
std::string AccountSecretKeyCustody::pendingSecretKey(const std::string& email) {
    if (auto pending = deps_.secretKeys->pending(email)) return *pending;
    const std::string key = AccountSecretKey::generate(email);
    try {
        deps_.secretKeys->setPending(key, email);
        // Reads the key back and compares it before handing it out, because a key the store did
        // not keep could not be found again later. A mismatch falls through to notKept just as an
        // exception does.
        const auto readBack = deps_.secretKeys->pending(email);
        if (readBack == key) return key;
    } catch (const std::exception&) {
        // Reported below as not kept; the cause stays here.
    }
    throw AccountSecretKeyError(AccountSecretKeyError::Code::notKept);
}

// The local store comes first, and only a key it accepted goes on to the synchronised copy.
// Failures are logged by type name and not thrown, so the caller is not told that the key was not
// kept.
Task<void> AccountSecretKeyCustody::keepSecretKey(std::string secretKey, std::string email) {
    std::optional<std::string> canonical;
    try {
        canonical = AccountSecretKey::normalized(secretKey, email);
        deps_.secretKeys->setCurrent(*canonical, email);
    } catch (const std::exception&) {
        secretKeyCustodyLogger().error("Secret Key not kept on this computer: {}", {pub(currentExceptionTypeName())});
        co_return;
    }
    auto syncing = syncSecretKeyToICloudIfAllowed(canonical, email);
    co_await std::move(syncing);
}

Task<void> AccountSecretKeyCustody::keepPendingSecretKeyIfUsed(std::string secretKey, std::string email) {
    std::optional<std::string> pending;
    try {
        // An existing current key is never replaced from here, even if the pending one is the key
        // that was used.
        if (deps_.secretKeys->current(email)) co_return;
    } catch (const KeychainSeamError&) {
        // A read error counts as no current key.
    }
    try {
        pending = deps_.secretKeys->pending(email);
    } catch (const KeychainSeamError&) {
        // Unlike the read above, an unreadable pending slot ends the call: without its text there
        // is nothing to compare with the key that was used.
        co_return;
    }
    // Only the exact text promotes; an equivalent spelling does not.
    if (!pending || *pending != secretKey) co_return;
    auto promoting = promotePendingSecretKey(email);
    co_await std::move(promoting);
}

Task<void> AccountSecretKeyCustody::promotePendingSecretKey(std::string email) {
    try {
        deps_.secretKeys->promotePending(email);
    } catch (const std::exception&) {
        secretKeyCustodyLogger().error("Pending Secret Key not promoted: {}", {pub(currentExceptionTypeName())});
        // Without the promotion the current slot may still hold an older key or none, so nothing
        // is offered to the synchronised copy.
        co_return;
    }
    // Reads the current slot again after the promotion, so what is synchronised is the key the
    // store now holds.
    auto syncing = syncCurrentSecretKeyToICloudIfAllowed(email);
    co_await std::move(syncing);
}

// Each step runs whatever the others return, so a local failure does not keep the synchronised
// copy alive. Clearing the marker last means that a later use of this address starts without the
// old opt-out.
void AccountSecretKeyCustody::forgetSecretKey(const std::string& email) {
    try {
        deps_.secretKeys->remove(email);
    } catch (const std::exception&) {
        secretKeyCustodyLogger().error("Secret Key not removed: {}", {pub(currentExceptionTypeName())});
    }
    (void)deps_.iCloudSecretKeySync->remove(email);
    (void)deps_.iCloudSecretKeySync->setOptedOut(false, email);
}

std::optional<std::string> AccountSecretKeyCustody::secretKeyForNewKit(const std::string& email) {
    try {
        // The pending key comes first, the reverse of heldSecretKey, so a kit made during a change
        // carries the new key. An unreadable pending slot falls back to the current key.
        if (auto pending = deps_.secretKeys->pending(email)) return pending;
    } catch (const KeychainSeamError&) {
        // Counts as absent.
    }
    try {
        return deps_.secretKeys->current(email);
    } catch (const KeychainSeamError&) {
        return std::nullopt;
    }
}

std::optional<std::string> AccountSecretKeyCustody::kitSecretKey(const SecretKeyProfileFacts& profile,
                                                                 const std::optional<std::string>& email,
                                                                 const std::optional<std::string>& proven) {
    // Returns nothing where the kit needs no Secret Key, and throws where it would be missing one
    // or where profile and store disagree. Keychain errors pass through.
    if (profile.isPasswordless) return std::nullopt;
    if (!email || trimmedCustodyEmail(*email).empty()) {
        if (profile.isVersion2()) throw AccountSecretKeyError(AccountSecretKeyError::Code::needed);
        return std::nullopt;
    }
    // A key the caller has already proven takes the place of the stored one, but it is still
    // parsed against the address and throws if it belongs to another account.
    if (proven && profile.isVersion2()) return AccountSecretKey::normalized(*proven, *email);
    auto current = deps_.secretKeys->current(*email);
    if (profile.isVersion2()) {
        if (!current) throw AccountSecretKeyError(AccountSecretKeyError::Code::needed);
        return current;
    }
    // A version-1 account uses no Secret Key, so a current one on this computer means that the
    // profile and the store disagree.
    if (current) throw AccountSecretKeyError(AccountSecretKeyError::Code::versionMismatch);
    return std::nullopt;
}

// Lists what to try when unlocking, in order; the flag is true for the pending key. A version-2
// profile with both slots filled gives pending, then current, and with neither an empty list. A
// version-1 profile gives one entry without a key.
std::vector<std::pair<std::optional<std::string>, bool>> AccountSecretKeyCustody::secretKeyCandidates(
    const std::string& email, const SecretKeyProfileFacts& profile) {
    std::vector<std::pair<std::optional<std::string>, bool>> candidates;
    if (profile.isVersion2()) {
        if (auto pending = deps_.secretKeys->pending(email)) candidates.emplace_back(std::move(pending), true);
        if (auto current = deps_.secretKeys->current(email)) candidates.emplace_back(std::move(current), false);
        return candidates;
    }
    if (deps_.secretKeys->current(email)) throw AccountSecretKeyError(AccountSecretKeyError::Code::versionMismatch);
    candidates.emplace_back(std::nullopt, false);
    return candidates;
}

PasswordChangeSecretKeys AccountSecretKeyCustody::passwordChangeSecretKeys(const SecretKeyProfileFacts& profile,
                                                                           const std::string& email) {
    if (profile.isVersion2()) {
        // With a current key, the change keeps it: the same key stands on the old and the new
        // side, and the flag is false because nothing is pending.
        if (auto current = deps_.secretKeys->current(email)) return {current, *current, false};
        // With just a pending key, the old side stays empty and the flag tells the caller that the
        // key comes from the pending slot.
        if (auto pending = deps_.secretKeys->pending(email)) return {std::nullopt, *pending, true};
        throw AccountSecretKeyError(AccountSecretKeyError::Code::needed);
    }
    if (deps_.secretKeys->current(email)) throw AccountSecretKeyError(AccountSecretKeyError::Code::versionMismatch);
    // A version-1 account has no old key and gets a pending one. Because pendingSecretKey reuses
    // what it stored, a second attempt after a failed change works with the same key. Its notKept
    // error passes through and stops the change.
    return {std::nullopt, pendingSecretKey(email), true};
}

} // namespace velmora
