/*
 * Exercises the biometric vault key store against the keyring with no one at the computer and
 * turns each outcome into a Line. The store and the test's own probes share one NoPromptKeychain,
 * so a step acts through the store and then asks lastStatus what the keyring answered, before
 * another call of that kind replaces the answer. run() clears old items, tests the marker, then
 * the gated entry where biometry is available, and clears again. The log is judged last, because
 * accounting sees only the calls already made.
 */
#include "app/selftest/TouchIDStoreSelfTest.hpp"

#include "core/account/keychain/KeychainServiceNames.hpp"
#include "platform/crypto/Random.hpp"
#include "platform/crypto/SecureZero.hpp"
#include "platform/foundation/Dates.hpp"

#include <algorithm>

namespace velmora {

namespace {

using Line = TouchIDStoreSelfTest::Line;

// What the keyring answered, in words: the numbers are another platform's status codes.
std::string statusText(std::optional<OSStatus> status) {
    if (!status) return "not made";
    switch (*status) {
    case errSec::success: return "ok";
    case errSec::itemNotFound: return "not found";
    case errSec::duplicateItem: return "already there";
    case errSec::interactionNotAllowed: return "needs authentication";
    case errSec::authFailed: return "authentication failed";
    case errSec::userCanceled: return "cancelled";
    default: return "error " + std::to_string(*status);
    }
}

template <typename Body>
bool succeeds(Body&& body) {
    // A step that throws becomes false, so the caller can add a failed line and still reach the
    // removal at the end of the run.
    try {
        body();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

// --- the keychain that never prompts ---------------------------------------------------

void NoPromptKeychain::append(const char* operation, const std::string& service, OSStatus status) {
    Entry entry{operation, service, status};
    const MutexLock guard(lock_);
    recorded_.push_back(std::move(entry));
}

OSStatus NoPromptKeychain::add(const std::string& service, const std::string& account, const Bytes& data,
                               const BiometricItemAccess& access) {
    const OSStatus status = inner_->add(service, account, data, access);
    append("add", service, status);
    return status;
}

bool NoPromptKeychain::exists(const std::string& service, const std::string& account) {
    const OSStatus status = presence(service, account);
    // A gated item answers that it needs authentication, which still proves that it is there, so
    // both answers count as present. Any other status, a real error included, reads as not
    // present.
    return status == errSec::success || status == errSec::interactionNotAllowed;
}

OSStatus NoPromptKeychain::presence(const std::string& service, const std::string& account) {
    const OSStatus status = inner_->presence(service, account);
    append("presence", service, status);
    return status;
}

BiometricKeychainSeam::Copied NoPromptKeychain::copy(const std::string& service, const std::string&,
                                                     const std::string&) {
    // The refusal is logged under a name of its own that accounting counts, so a single attempted
    // read fails the run's check even though no prompt was shown.
    append("read refused", service, errSec::interactionNotAllowed);
    return {errSec::interactionNotAllowed, std::nullopt};
}

OSStatus NoPromptKeychain::remove(const std::string& service, const std::string& account) {
    const OSStatus status = inner_->remove(service, account);
    append("delete", service, status);
    return status;
}

std::optional<OSStatus> NoPromptKeychain::lastStatus(const std::string& operation) const {
    const MutexLock guard(lock_);
    // Searches from the newest entry back, because an operation is logged several times in a run.
    // After one add that answered ok and another that answered duplicate, this returns the
    // duplicate.
    const auto found = std::find_if(recorded_.rbegin(), recorded_.rend(),
                                    [&](const Entry& entry) { return entry.operation == operation; });
    if (found == recorded_.rend()) return std::nullopt;
    return found->status;
}

std::vector<NoPromptKeychain::Entry> NoPromptKeychain::recorded() const {
    const MutexLock guard(lock_);
    return recorded_;
}

// --- the test ------------------------------------------------------------------------------

const std::string& TouchIDStoreSelfTest::service() {
    static const std::string name = KeychainServiceNames::biometricVaultKeySelfTest;
    return name;
}

const std::set<std::string>& TouchIDStoreSelfTest::services() {
    // accounting reports a call under a name outside this set as made elsewhere, and
    // sweepLeftovers walks the same set, so a new slot has to be added here.
    static const std::set<std::string> names{service(), service() + ".pending", service() + ".opt-in"};
    return names;
}

TouchIDStoreSelfTest TouchIDStoreSelfTest::live(std::shared_ptr<KeychainItemOperations> items) {
    // The store and the test hold the same keychain object, which is how the calls the store makes
    // end up in the log the test reads.
    auto keychain = std::make_shared<NoPromptKeychain>(std::make_shared<SystemBiometricKeychain>(std::move(items)));
    auto store = std::make_shared<SystemBiometricVaultKeyStore>(service(), keychain);
    // Has to be read before the return statement, which moves store away and leaves it null.
    const bool available = store->biometryAvailable();
    return TouchIDStoreSelfTest{std::move(keychain), std::move(store), available};
}

std::size_t TouchIDStoreSelfTest::sweepLeftovers() const {
    std::size_t removed = 0;
    for (const std::string& slot : services()) {
        // The fixed userID lets each slot be deleted directly, with no listing. Only a delete that
        // reached an item is counted; not-found and errors add nothing.
        if (keychain->remove(slot, userID) == errSec::success) ++removed;
    }
    return removed;
}

std::string TouchIDStoreSelfTest::control(std::optional<OSStatus> markerProbe, std::optional<OSStatus> entryProbe) {
    const std::string entry = statusText(entryProbe);
    // Equal answers show nothing about gating, and two empty ones are equal too. With success for
    // the marker and -25308 for the entry they differ, so the note gives "needs authentication"
    // for the entry and "ok" for the marker.
    if (markerProbe == entryProbe) {
        return "Control: the same probe answered " + entry +
               " for the gated entry and for the marker, so on this system it cannot tell a gated item from an "
               "ungated one";
    }
    return "Control: the same probe answered " + entry + " for the gated entry and " + statusText(markerProbe) +
           " for the marker, so it tells a gated item from an ungated one";
}

std::vector<Line> TouchIDStoreSelfTest::accounting(const std::vector<NoPromptKeychain::Entry>& recorded) {
    const auto refused = std::ranges::count(recorded, std::string("read refused"), &NoPromptKeychain::Entry::operation);
    const auto elsewhere = std::ranges::count_if(
        recorded, [](const NoPromptKeychain::Entry& entry) { return !services().contains(entry.service); });
    return {
        Line::check(refused == 0, "The run made no read, the only call that can show the biometric prompt (" +
                                      std::to_string(refused) + " refused)"),
        Line::check(elsewhere == 0, "Every keyring call was under the biometric self-test services (" +
                                        std::to_string(recorded.size()) + " calls, " + std::to_string(elsewhere) +
                                        " elsewhere)"),
    };
}

std::optional<OSStatus> TouchIDStoreSelfTest::markerSteps(std::vector<Line>& lines) const {
    const std::string optIn = service() + ".opt-in";

    // A normal return is not enough, since the repeated add further down is expected to return
    // normally on a duplicate. The logged status tells a fresh add from one that met an older
    // marker.
    bool stored = succeeds([&] { store->storeOptIn(userID); });
    std::optional<OSStatus> added = keychain->lastStatus("add");
    lines.push_back(Line::check(stored && added == errSec::success,
                                "The biometric opt-in marker was added under its no-constraint access control (add " +
                                    statusText(added) + ")"));

    // exists also accepts an item that needs authentication, so the exact status is compared as
    // well: for the marker only success will do.
    const bool seen = keychain->exists(optIn, userID);
    const std::optional<OSStatus> probe = keychain->lastStatus("presence");
    lines.push_back(Line::check(seen && probe == errSec::success,
                                "The no-UI probe finds the opt-in marker with no authentication asked (presence " +
                                    statusText(probe) + "; \"" + statusText(errSec::interactionNotAllowed) +
                                    "\" would mean it needs authentication, or the computer was locked)"));

    // If the store made no add this time, lastStatus would still give the first one's success, and
    // the check for a duplicate would fail.
    stored = succeeds([&] { store->storeOptIn(userID); });
    added = keychain->lastStatus("add");
    lines.push_back(
        Line::check(stored && added == errSec::duplicateItem,
                    "A second add reports a duplicate and leaves the marker on (add " + statusText(added) + ")"));
    return probe;
}

void TouchIDStoreSelfTest::entrySteps(std::vector<Line>& lines, std::optional<OSStatus> markerProbe) const {
    const std::string pending = service() + ".pending";

    Bytes key = Random::bytes(32);
    BiometricVaultKeyEnvelope envelope{SecureBytes(key), Date::now(), BiometricVaultKeyEnvelope::checkValue(key)};
    // Wiped only once the envelope is complete, because SecureBytes and checkValue both read these
    // bytes.
    secureZero(key.data(), key.size());
    const bool stored = succeeds([&] { store->store(envelope, userID); });
    lines.push_back(Line::check(stored, "A biometric entry was added under .biometryCurrentSet (last add " +
                                            statusText(keychain->lastStatus("add")) + ")"));

    // The entry may sit in either slot. The second probe runs only when the first finds nothing,
    // so the latest presence status belongs to the slot that was found, or to the pending one when
    // neither was.
    const bool seen = keychain->exists(service(), userID) || keychain->exists(pending, userID);
    const std::optional<OSStatus> entryProbe = keychain->lastStatus("presence");
    lines.push_back(Line::check(seen, "The no-UI probe sees the biometric entry without prompting (presence " +
                                          statusText(entryProbe) + ")"));

    lines.push_back(Line::note(control(markerProbe, entryProbe)));

    const bool cleared = succeeds([&] { store->clear(userID); });
    const bool left = keychain->exists(service(), userID) || keychain->exists(pending, userID);
    lines.push_back(Line::check(cleared && !left, "Removing the biometric entry removes every slot"));

    // clear must leave the marker alone. This has to be checked before run() removes the marker
    // with clearOptIn.
    lines.push_back(Line::check(keychain->exists(service() + ".opt-in", userID),
                                "The opt-in marker outlives the entry, which is what lets the next unlock re-arm "
                                "biometric unlock"));
}

std::vector<Line> TouchIDStoreSelfTest::run() const {
    std::vector<Line> lines;
    (void)succeeds([&] { store->clear(userID); });
    (void)succeeds([&] { store->clearOptIn(userID); });

    // The results of the two removals are dropped because this confirmation settles the matter,
    // whether they deleted something or found nothing. A failure is reported and the run goes on.
    const bool clean = succeeds([&] { store->confirmRemoved(userID); });
    lines.push_back(Line::check(clean, "No biometric self-test item is present before the run (presence " +
                                           statusText(keychain->lastStatus("presence")) + ")"));

    // Goes first because it leaves the marker in place, which entrySteps expects at its end, and
    // returns the ungated answer that the gated one is compared with.
    const std::optional<OSStatus> markerProbe = markerSteps(lines);
    if (biometryAvailable) {
        entrySteps(lines, markerProbe);
    } else {
        lines.push_back(Line::skipped("the biometric entry steps (this computer reports no usable biometric "
                                      "unlock; the marker's probe has no gated item to compare with in this run)"));
    }

    const bool optInCleared = succeeds([&] { store->clearOptIn(userID); });
    const bool confirmed = succeeds([&] { store->confirmRemoved(userID); });
    lines.push_back(
        Line::check(optInCleared && confirmed, "Every biometric self-test slot answers not-found after removal"));

    const auto accounted = accounting(keychain->recorded());
    lines.insert(lines.end(), accounted.begin(), accounted.end());
    return lines;
}

} // namespace velmora
