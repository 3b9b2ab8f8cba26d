/*
 * Runs the biometric self-test over in-memory keyrings and compares its report with exact lines,
 * wording and pass flags included. In runs built by withBiometry, the self-test and its store
 * share one NoPromptKeychain, which records calls and refuses reads, in front of a GatingKeychain
 * that plays the keyring. Full reports are assembled in run order from the marker lines, the entry
 * or skip lines, and the closing lines with their call total. Changing a message or the number of
 * keyring calls in a run therefore means changing the expectation here too. Further tests drive
 * the control note, the accounting and the recorder directly.
 */
#include "app/selftest/NonInteractiveKeychainItems.hpp"
#include "app/selftest/TouchIDStoreSelfTest.hpp"

#include "tests/app/selftest_keys/SelfTestKeysSupport.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace velmora {
namespace {

using Line = TouchIDStoreSelfTest::Line;
using Entry = NoPromptKeychain::Entry;

// Biometric items in memory; an entry added under the biometric binding is
// gated, so the no-prompt probe answers -25308 for it.
class GatingKeychain final : public BiometricKeychainSeam {
public:
    std::map<std::pair<std::string, std::string>, bool> items; // gated?
    std::map<std::string, OSStatus> presenceAnswers;           // per service, instead of the item's
    std::map<std::string, OSStatus> removeFailures;            // per service
    // Counts reads that get past the wrapper to this keyring; a test expects it to stay 0.
    int reads = 0;

    OSStatus add(const std::string& service, const std::string& account, const Bytes&,
                 const BiometricItemAccess& access) override {
        // try_emplace keeps the first entry, so a duplicate add neither succeeds nor changes
        // whether the slot is gated.
        return items.try_emplace({service, account}, access.biometryCurrentSet).second ? errSec::success
                                                                                       : errSec::duplicateItem;
    }
    OSStatus presence(const std::string& service, const std::string& account) override {
        // A scripted answer wins over the stored items, even for an empty slot, and holds for as
        // long as it stays in the map.
        if (const auto answer = presenceAnswers.find(service); answer != presenceAnswers.end()) return answer->second;
        const auto found = items.find({service, account});
        if (found == items.end()) return errSec::itemNotFound;
        // Gated and ungated items differ only in this status: -25308 for a gated one, 0 for an
        // ungated one. The self-test's control note rests on that difference.
        return found->second ? errSec::interactionNotAllowed : errSec::success;
    }
    Copied copy(const std::string&, const std::string&, const std::string&) override {
        // Succeeds on purpose: if a read were forwarded here, the caller would see success and the
        // counter would move, so a missing refusal can't go unnoticed.
        ++reads;
        return {errSec::success, Bytes{}};
    }
    OSStatus remove(const std::string& service, const std::string& account) override {
        // A scripted failure returns before the erase, so the item stays and later probes still
        // find it.
        if (const auto failure = removeFailures.find(service); failure != removeFailures.end()) return failure->second;
        return items.erase({service, account}) ? errSec::success : errSec::itemNotFound;
    }
};

// Builds a self-test that believes biometry is usable. The same NoPromptKeychain goes to the store
// and to the self-test, so calls made through the store land in the recording that the closing
// lines count; two separate wrappers would split the total.
TouchIDStoreSelfTest withBiometry(std::shared_ptr<GatingKeychain> inner) {
    auto keychain = std::make_shared<NoPromptKeychain>(std::move(inner));
    auto store = std::make_shared<SystemBiometricVaultKeyStore>(
        TouchIDStoreSelfTest::service(), keychain, nullptr, [](std::int32_t&) {
            // Hands out the biometric binding each time, so GatingKeychain marks what is added
            // with it as gated.
            return std::optional<BiometricItemAccess>(BiometricItemAccess{"whenUnlockedThisDeviceOnly", true});
        });
    return TouchIDStoreSelfTest{keychain, store, true};
}

// The probe message is split around its status word, so that the passing run ("ok") and the
// failing one ("needs authentication") share the rest of the wording.
const std::string markerProbeLine = "The no-UI probe finds the opt-in marker with no authentication asked (presence ";
const std::string markerProbeTail = "; \"needs authentication\" would mean it needs authentication, or the computer was locked)";

// Index 2 is the marker's probe, which a test below picks out by position, so keep the order when
// adding a line.
std::vector<Line> markerLines() {
    return {
        Line::check(true, "No biometric self-test item is present before the run (presence not found)"),
        Line::check(true, "The biometric opt-in marker was added under its no-constraint access control (add ok)"),
        Line::check(true, markerProbeLine + "ok" + markerProbeTail),
        Line::check(true, "A second add reports a duplicate and leaves the marker on (add already there)"),
    };
}

// These three lines end the report. The total covers every recorded call, failed ones included, so
// one extra probe in a run changes the text and fails the comparison.
std::vector<Line> closingLines(int calls) {
    return {
        Line::check(true, "Every biometric self-test slot answers not-found after removal"),
        Line::check(true, "The run made no read, the only call that can show the biometric prompt (0 refused)"),
        Line::check(true, "Every keyring call was under the biometric self-test services (" + std::to_string(calls) +
                              " calls, 0 elsewhere)"),
    };
}

// Takes the first part by value because it is extended and returned; the other two are only copied
// from.
std::vector<Line> joined(std::vector<Line> first, const std::vector<Line>& middle, const std::vector<Line>& last) {
    first.insert(first.end(), middle.begin(), middle.end());
    first.insert(first.end(), last.begin(), last.end());
    return first;
}

TEST(TouchIDStoreSelfTestTest, WithoutBiometryTheMarkerStepsRunOverTheKeychainAndTheEntryStepsAreSkipped) {
    auto memory = std::make_shared<MemoryKeychainSeam>();
    auto test = TouchIDStoreSelfTest::live(
        std::make_shared<NonInteractiveKeychainItems>(std::make_shared<KeychainSeamItems>(memory)));
    EXPECT_FALSE(test.biometryAvailable);
    const std::vector<Line> skip{Line::skipped(
        "the biometric entry steps (this computer reports no usable biometric unlock; the marker's probe has no gated "
        "item to compare with in this run)")};
    // 3 deletes and 3 probes before, 2 adds and a probe for the marker, a delete and 3 probes after.
    EXPECT_EQ(test.run(), joined(markerLines(), skip, closingLines(13)));
    // Asks the memory keyring itself, so the cleanup is proved without relying on the self-test's
    // own probes.
    EXPECT_EQ(memory->itemCount(), 0u);
}

TEST(TouchIDStoreSelfTestTest, WithBiometryTheGatedEntryIsAddedProbedAndRemovedWithoutARead) {
    auto inner = std::make_shared<GatingKeychain>();
    const std::vector<Line> entry{
        Line::check(true, "A biometric entry was added under .biometryCurrentSet (last add ok)"),
        Line::check(true, "The no-UI probe sees the biometric entry without prompting (presence needs authentication)"),
        Line::note("Control: the same probe answered needs authentication for the gated entry and ok for the marker, "
                   "so it tells a gated item from an ungated one"),
        Line::check(true, "Removing the biometric entry removes every slot"),
        Line::check(true, "The opt-in marker outlives the entry, which is what lets the next unlock re-arm biometric "
                          "unlock"),
    };
    // The entry steps add 11 calls to the 13 of a run without biometry, which gives 24.
    EXPECT_EQ(withBiometry(inner).run(), joined(markerLines(), entry, closingLines(24)));
    EXPECT_TRUE(inner->items.empty());
    // Checked below the wrapper as well: the report's "0 refused" speaks of reads stopped there,
    // this of reads that reached the keyring.
    EXPECT_EQ(inner->reads, 0);
}

TEST(TouchIDStoreSelfTestTest, AMarkerBehindAuthenticationFailsItsProbeWithTheStatus) {
    auto inner = std::make_shared<GatingKeychain>();
    auto test = withBiometry(inner);
    // Leaves out the entry steps, since the case concerns the marker alone.
    test.biometryAvailable = false;
    // The answer is in place from the start, so probes made before the marker is added get it too.
    // That is why only the marker's own probe line is compared.
    inner->presenceAnswers[TouchIDStoreSelfTest::service() + ".opt-in"] = errSec::interactionNotAllowed;
    const std::vector<Line> lines = test.run();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2], Line::check(false, markerProbeLine + "needs authentication" + markerProbeTail));
}

TEST(TouchIDStoreSelfTestTest, ALeftoverThatCannotBeRemovedFailsThePreCheckWithTheSlotsStatus) {
    auto inner = std::make_shared<GatingKeychain>();
    // Stored as ungated, so its probe answers 0 and the pre-check line reads "presence ok"; a
    // gated leftover would read "needs authentication".
    inner->items[{TouchIDStoreSelfTest::service() + ".pending", "selftest"}] = false;
    inner->removeFailures[TouchIDStoreSelfTest::service() + ".pending"] = errSec::interactionNotAllowed;
    auto test = withBiometry(inner);
    test.biometryAvailable = false;
    const std::vector<Line> lines = test.run();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), Line::check(false, "No biometric self-test item is present before the run (presence ok)"));
    // Third from the end is the first closing line. The slot whose removal fails is still occupied
    // after the run, so the final check has to fail as well as the first.
    EXPECT_EQ(lines[lines.size() - 3],
              Line::check(false, "Every biometric self-test slot answers not-found after removal"));
}

TEST(TouchIDStoreSelfTestTest, TheControlNoteSaysWhetherTheProbeTellsGatedFromUngated) {
    struct Case {
        std::optional<OSStatus> marker;
        std::optional<OSStatus> entry;
        std::string note;
    };
    // An empty status means the probe was not made and is worded so. The verdict depends on
    // whether the two answers differ: nothing against nothing and 0 against 0 can't tell the items
    // apart, while nothing against -25308 can.
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt,
         "Control: the same probe answered not made for the gated entry and for the marker, so on this system it "
         "cannot tell a gated item from an ungated one"},
        {0, 0,
         "Control: the same probe answered ok for the gated entry and for the marker, so on this system it cannot "
         "tell a gated item from an ungated one"},
        {std::nullopt, -25308,
         "Control: the same probe answered needs authentication for the gated entry and not made for the marker, so "
         "it tells a gated item from an ungated one"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(TouchIDStoreSelfTest::control(c.marker, c.entry), c.note);
    }
}

TEST(TouchIDStoreSelfTestTest, TheAccountingCountsRefusedReadsAndCallsOutsideTheSelfTestServices) {
    const std::string service = TouchIDStoreSelfTest::service();
    // Of these four calls, one is a refused read and one names a service outside the self-test's.
    // The suffixed services ".opt-in" and ".pending" count as inside, and the refused read still
    // counts towards the 4.
    const std::vector<Entry> recorded{{"add", service + ".opt-in", 0},
                                      {"read refused", service, -25308},
                                      {"presence", "com.velmora.account.biometric-vault-key", 0},
                                      {"delete", service + ".pending", 0}};
    const std::vector<Line> expected{
        Line::check(false, "The run made no read, the only call that can show the biometric prompt (1 refused)"),
        Line::check(false, "Every keyring call was under the biometric self-test services (4 calls, 1 elsewhere)"),
    };
    EXPECT_EQ(TouchIDStoreSelfTest::accounting(recorded), expected);
}

TEST(NoPromptKeychainTest, RefusesReadsWithoutForwardingAndRecordsEveryCall) {
    auto inner = std::make_shared<GatingKeychain>();
    NoPromptKeychain keychain(inner);
    // No add has been recorded yet, so there is no status to give; an empty result differs from a
    // status of 0.
    EXPECT_EQ(keychain.lastStatus("add"), std::nullopt);
    EXPECT_EQ(keychain.add("s", "a", Bytes{1}, {"whenUnlocked", false}), errSec::success);
    EXPECT_EQ(keychain.add("s", "a", Bytes{1}, {"whenUnlocked", false}), errSec::duplicateItem);
    const auto copied = keychain.copy("s", "a", "prompt");
    // The inner keyring would have answered success with data, so this status can only come from
    // the wrapper.
    EXPECT_EQ(copied.status, errSec::interactionNotAllowed);
    EXPECT_FALSE(copied.data.has_value());
    EXPECT_EQ(inner->reads, 0);
    EXPECT_TRUE(keychain.exists("s", "a"));
    EXPECT_EQ(keychain.remove("s", "a"), errSec::success);
    EXPECT_FALSE(keychain.exists("s", "a"));
    // The refused read is recorded although it was not forwarded, and each exists call appears as
    // a "presence" entry, the second with -25300 because the item is gone by then.
    const std::vector<Entry> expected{{"add", "s", 0},      {"add", "s", -25299}, {"read refused", "s", -25308},
                                      {"presence", "s", 0}, {"delete", "s", 0},   {"presence", "s", -25300}};
    EXPECT_EQ(keychain.recorded(), expected);
    // Two adds were recorded, 0 and then -25299; the later one is returned.
    EXPECT_EQ(keychain.lastStatus("add"), errSec::duplicateItem);
    EXPECT_EQ(keychain.lastStatus("presence"), errSec::itemNotFound);
}

} // namespace
} // namespace velmora
