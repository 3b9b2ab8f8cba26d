/*
 * Runs one self test of the application through the functions and objects of an Environment, and
 * turns the outcome into marker lines and an exit status. runIfEnabled() starts the coroutine
 * run() on the main executor, and its steps share the failure count, the marker text, the journal
 * and the clipboard snapshot. Once it is running, a step that lacks a required function adds a
 * failure and the later steps still run. The capture writes the marker to the journal before it
 * touches the clipboard, and the journal is removed last, so a run that was stopped can still be
 * cleaned up.
 */
#include "app/selftest/SelfTestHarness.hpp"

#include "app/model/PopupVisibilityRoad.hpp"
#include "app/popup/ClipboardPopupViewModel.hpp"
#include "app/popup/PopupListFilters.hpp"
#include "app/popup/PopupListPane.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/Uuid.hpp"
#include "platform/pasteboard/Pasteboard.hpp"
#include "platform/pasteboard/PasteboardTypes.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ResumeOn.hpp"
#include "platform/runtime/SleepFor.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <limits>

namespace velmora {

namespace {

// The run's clip stays in the history (its journal too), for the next start to remove.
constexpr const char* testClipLeftForTheNextStart =
    "⚠️ SELFTEST: the test clip could not be removed from the history — the next start removes it";

// What a run before the first-launch terms are accepted leaves out, so that nothing is saved.
constexpr const char* skippedBeforeTheTerms = "⏭️ SELFTEST: Skipped ";
constexpr const char* beforeTheTermsReason =
    "(first run: nothing is saved until the welcome window's terms are accepted)";

std::string boolText(bool value) { return value ? "true" : "false"; }

// Appends the bytes to the file in one open-write-close; every failure is silent.
void appendToFile(const std::filesystem::path& path, const std::string& bytes) {
    // O_APPEND puts each write at the current end of the file. Mode 0600 applies when the file is
    // created here and lets just the owner read it.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0) return;
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t step = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        // A short write goes on from where it stopped and an interrupted one is repeated. Another
        // error, or no progress, gives up and may leave part of a line in the file.
        if (step < 0 && errno == EINTR) continue;
        if (step <= 0) break;
        written += static_cast<std::size_t>(step);
    }
    (void)::close(descriptor);
}

void writeToStandardOutput(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    // Output to a pipe or file is buffered in blocks. The flush gets each line out at once, so the
    // lines survive if the process is killed later.
    std::fflush(stdout);
}

bool sharesMember(const ClipboardContentTypeSet& a, const ClipboardContentTypeSet& b) { return a.intersects(b); }

} // namespace

SelfTestHarness::SelfTestHarness(Environment environment) : environment_(std::move(environment)) {
    // Gives the start time a value from the beginning; runIfEnabled() sets it again when a run
    // really starts.
    startedAt_ = wallNow();
}

SelfTestHarness::~SelfTestHarness() {
    // The content kept to be put back is the user's: it does not outlive the harness.
    for (auto& flavor : clipboardSnapshot_.flavors) std::fill(flavor.data.begin(), flavor.data.end(), 0);
}

// --- the request and the bounds ---------------------------------------------------------------

bool SelfTestHarness::isRequested(const std::map<std::string, std::string>& environment,
                                  const std::vector<std::string>& arguments) {
    // The variable has to be exactly "1". With "0" or "true" the arguments still decide.
    if (const auto variable = environment.find("VELMORA_SELFTEST");
        variable != environment.end() && variable->second == "1") {
        return true;
    }
    return std::ranges::any_of(
        arguments, [](const std::string& argument) { return argument == "--selftest" || argument == "--self-test"; });
}

// The whole text must be one number: "-5" and "+5" parse, while "", "+", " 5" and "12ms" give
// nothing.
std::optional<std::int64_t> SelfTestHarness::parseDecimalInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    // Accumulated negatively so that the smallest value parses too.
    std::int64_t value = 0;
    for (const char c : text) {
        const std::int64_t digit = c - '0';
        // Tests for overflow before the step that would cause it. Division rounds towards zero,
        // which makes the limit exact: at -922337203685477580 the digit 8 gives the limit
        // -922337203685477580 and passes, reaching the smallest value, while 9 gives
        // -922337203685477579 and is refused.
        if (value < (std::numeric_limits<std::int64_t>::min() + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative) return value;
    // 9223372036854775808 without a minus arrives here as the smallest value. It has no positive
    // counterpart, and negating it would overflow.
    if (value == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
    return -value;
}

namespace {

// Every flavour of the clipboard, as its owner sends it.
std::vector<PasteboardFlavor> selfTestClipboardFlavors(const Pasteboard& pasteboard) {
    std::vector<PasteboardFlavor> flavors;
    for (const auto& type : pasteboard.types()) {
        // A type that is announced but yields no data is left out. The others keep the order in
        // which the clipboard lists them.
        if (auto data = pasteboard.data(type)) flavors.push_back({type, std::move(*data)});
    }
    return flavors;
}

// The same read on `executor`; the awaiter goes on where it awaited.
Task<std::vector<PasteboardFlavor>> selfTestClipboardFlavorsOn(Executor& executor, const Pasteboard& pasteboard) {
    // Both parameters are references and stay so in the coroutine, so the executor and the
    // clipboard must outlive the read. The caller awaits it to the end.
    co_await resumeOn(executor);
    co_return selfTestClipboardFlavors(pasteboard);
}

// A variable that is unset or does not parse gives the fallback. Zero and negative numbers parse
// and are used as they stand.
std::int64_t boundFrom(const std::map<std::string, std::string>& environment, const char* name, std::int64_t fallback) {
    const auto variable = environment.find(name);
    if (variable == environment.end()) return fallback;
    return SelfTestHarness::parseDecimalInteger(variable->second).value_or(fallback);
}

} // namespace

std::int64_t SelfTestHarness::historyLoadMaxWaitMs(const std::map<std::string, std::string>& environment) {
    return boundFrom(environment, "VELMORA_SELFTEST_HISTORY_LOAD_WAIT_MS", defaultHistoryLoadMaxWaitMs);
}

std::int64_t SelfTestHarness::captureMaxWaitMs(const std::map<std::string, std::string>& environment) {
    return boundFrom(environment, "VELMORA_SELFTEST_MAX_WAIT_MS", defaultCaptureMaxWaitMs);
}

std::string SelfTestHarness::contentTypeList(const ClipboardContentTypeSet& types) {
    std::vector<std::string> names;
    for (const ClipboardContentType type : types.members()) names.emplace_back(rawValue(type));
    // Sorted by name, so the same set of types gives the same text in each message whatever order
    // members() has.
    std::ranges::sort(names);
    std::string list;
    for (const auto& name : names) {
        if (!list.empty()) list += ",";
        list += name;
    }
    return list;
}

// --- reporting --------------------------------------------------------------------------------

bool SelfTestHarness::assertThat(bool condition, const std::string& message) {
    if (condition) {
        logger_.info("✅ {}", {pub(message)});
        recordMarker("✅ SELFTEST: " + message);
        return true;
    }
    // This count decides the result line and the exit status. A failed assertion does not stop the
    // run; the caller gets the condition back and chooses what to skip.
    ++failureCount_;
    logger_.error("❌ {}", {pub(message)});
    recordMarker("❌ SELFTEST: " + message);
    return false;
}

void SelfTestHarness::recordMarker(const std::string& line) {
    if (environment_.standardOutput) {
        environment_.standardOutput(line);
    } else {
        writeToStandardOutput(line);
    }
    if (!environment_.logPath.empty()) appendToFile(environment_.logPath, line + "\n");
}

// Guards the call of an Environment function that may be empty. A present one leaves no trace,
// while an absent one is a failed assertion, so a run that could not do a required step does not
// end as passed.
bool SelfTestHarness::requireSeam(bool present, std::string_view what) {
    if (present) return true;
    assertThat(false, std::string(what) + " is not part of this build");
    return false;
}

bool SelfTestHarness::journalNote(const std::string& key, const std::string& value) {
    // False means that nothing was noted, either because there is no journal path or because the
    // journal refused the note. The journal object is created on first use, here or in
    // captureTestItem().
    if (environment_.journalPath.empty()) return false;
    if (!journal_) journal_ = std::make_unique<SelfTestJournal>(environment_.journalPath);
    return journal_->note(key, value);
}

Date SelfTestHarness::wallNow() const {
    return environment_.clock ? Date::fromTimePoint(environment_.clock->wallNow()) : Date::now();
}

Task<void> SelfTestHarness::sleep(std::int64_t milliseconds) {
    // Nothing cancels these sleeps; a sleep that ended early would count as a whole one.
    const std::chrono::milliseconds delay(milliseconds);
    // Dereferences the main executor without a test. runIfEnabled() ends the run before any sleep
    // when there is none.
    co_await sleepFor(*environment_.main, delay);
}

// --- the start ---------------------------------------------------------------------------------

void SelfTestHarness::runIfEnabled() {
    // The flag is set after the request check, so a call that found no request does not use up the
    // one run.
    if (hasRun_) return;
    if (!isRequested(environment_.variables, environment_.arguments)) return;
    hasRun_ = true;
    // The disk scan and the check on the copy outcome both measure from this moment, so it is
    // taken again here and not left at the time of construction.
    startedAt_ = wallNow();
    logger_.info("🧪 Starting self-test harness");
    recordMarker("🧪 SELFTEST: Starting");
    if (environment_.main == nullptr) {
        // Nothing can wait without it: the run ends here, failed.
        requireSeam(false, "The main executor");
        writeResultAndExit();
        finished_ = true;
        if (environment_.exit) environment_.exit(1);
        return;
    }
    // shared_from_this() needs the harness to be owned by a shared_ptr already.
    spawn(*environment_.main, runKeepingAlive(shared_from_this()));
}

Task<void> SelfTestHarness::runKeepingAlive(std::shared_ptr<SelfTestHarness> self) {
    // The shared pointer is a parameter held in the coroutine's frame, so the harness stays alive
    // until run() has ended, even if its owner lets go in the meantime.
    auto running = self->run();
    co_await std::move(running);
}

// --- the run -----------------------------------------------------------------------------------

Task<void> SelfTestHarness::run() {
    // The steps build on each other: the load must settle before the capture, the capture supplies
    // the clip for the copy back and the pin check, and the disk scan comes while the run's clip
    // has not yet been removed.
    auto& env = environment_;

    // 1. Monitoring. On a first run nothing is saved until the welcome window's terms are accepted:
    // the run neither starts the capture nor copies anything for it to take in.
    const bool beforeTheTerms = env.popupAwaitsFirstLaunchTerms && env.popupAwaitsFirstLaunchTerms();
    if (requireSeam(env.isMonitoring && env.startMonitoring && env.isPaused, "Clipboard monitoring")) {
        // Read before startMonitoring(), since afterwards it could no longer tell whether the
        // capture was already active.
        const bool wasActive = env.isMonitoring();
        if (beforeTheTerms) {
            recordMarker(std::string(skippedBeforeTheTerms) + "starting clipboard monitoring " + beforeTheTermsReason);
        } else {
            env.startMonitoring();
            assertThat(env.isMonitoring(), "Clipboard monitoring started");
        }
        recordMarker("🧪 SELFTEST: monitoring already active before this call = " + boolText(wasActive) +
                     ", isPaused = " + boolText(env.isPaused()));
    }

    // 2. History load.
    auto waiting = waitForHistoryLoad();
    const bool settled = co_await std::move(waiting);

    // 3. Capture.
    std::optional<VelmoraItem> captured;
    // Without a settled history the clip stays empty, and the later steps that need one are
    // skipped or say so themselves.
    if (!settled) {
        recordMarker("⏭️ SELFTEST: Skipped capture round-trip (history load never settled — a capture now could "
                     "rewrite an unread index)");
    } else {
        // What a killed run left goes first, so its clips cannot stand in for this run's.
        SelfTestLeftovers::Seams leftovers{env.journalPath, env.clipsHolding,         env.removeClipPermanently,
                                           env.sweepKeys,   env.removeOrphanPayloads, env.eraseFromRecentlyDeleted};
        if (!env.journalPath.empty()) {
            auto sweeping = SelfTestLeftovers::removeLeftovers(std::move(leftovers));
            (void)co_await std::move(sweeping);
        }
        // Four cases in order: terms pending, history full, capture possible, and no item limit
        // given. In the last one requireSeam() has already counted the failure, the second
        // condition is false, and the test of the function in the final branch keeps the capture
        // from running.
        if (beforeTheTerms) {
            recordMarker(std::string(skippedBeforeTheTerms) + "capture round-trip " + beforeTheTermsReason);
        } else if (requireSeam(static_cast<bool>(env.historyIsFull), "The history's item limit") &&
                   env.historyIsFull()) {
            recordMarker("⏭️ SELFTEST: Skipped capture round-trip (the history is full: a capture now would push "
                         "out the oldest clip)");
        } else if (env.historyIsFull) {
            auto capturing = captureTestItem();
            captured = co_await std::move(capturing);
        }
    }

    // 4. Copy back and menus.
    if (captured) {
        auto copying = copyBackAndMenus(*captured);
        co_await std::move(copying);
    }

    // 5. Encryption round trip.
    encryptionRoundTrip();

    // 6. Keychain and keys.
    if (requireSeam(static_cast<bool>(env.keyProbes), "The keychain and key probes")) env.keyProbes(*this);

    // 7. Disk-encryption posture.
    auto posture = diskEncryptionPosture();
    co_await std::move(posture);

    // 8. Popup request and the device-owner gate.
    auto popup = popupAndGate();
    const bool gateEngaged = co_await std::move(popup);
    // With the gate engaged popupAndGate() has already recorded that the pin check is skipped, so
    // nothing is added here.
    if (!gateEngaged) {
        if (!captured) {
            recordMarker("⏭️ SELFTEST: Skipped Ctrl+P pin check (no captured item)");
        } else if (requireSeam(static_cast<bool>(env.pinCheck), "The Ctrl+P pin check")) {
            // A coroutine lambda reads its captures from the lambda object, not from its own
            // frame. The local copy keeps that object alive until the await has ended; the same
            // holds for the integration checks and the disk scan.
            const auto pinCheck = env.pinCheck;
            auto pinning = pinCheck(*this, *captured);
            co_await std::move(pinning);
        }
    }

    // 9. Sort order.
    sortOrder();

    // 10. Integration checks.
    if (requireSeam(static_cast<bool>(env.integrationChecks), "The integration checks")) {
        const auto integrationChecks = env.integrationChecks;
        auto checking = integrationChecks(*this);
        co_await std::move(checking);
    }

    // 11. Disk scan.
    if (requireSeam(static_cast<bool>(env.diskScan), "The disk scan")) {
        const auto diskScan = env.diskScan;
        // The marker is empty if no capture was attempted. Once captureTestItem() has begun it is
        // set, so the scan also runs after a capture that failed.
        auto scanning = diskScan(*this, testString_, startedAt_);
        co_await std::move(scanning);
    }

    // What the run changed of the user's goes back before the result.
    auto puttingBack = putBackWhatTheRunChanged();
    // Trouble while putting things back is told in marker lines and the log, not by assertions, so
    // it does not change the failure count.
    co_await std::move(puttingBack);

    // 12 and 13. Result and exit.
    writeResultAndExit();
    // Taken after writeResultAndExit(), because that call can itself add a failure for a missing
    // quit path.
    const int status = failureCount_ == 0 ? 0 : 1;
    // Already finished means that the process is meant to stay or cannot be quit from here, so
    // finish(), which calls both quit functions untested, must not run.
    if (finished_) co_return;
    auto finishing = finish(status);
    co_await std::move(finishing);
}

Task<bool> SelfTestHarness::waitForHistoryLoad() {
    auto& env = environment_;
    const std::int64_t bound = historyLoadMaxWaitMs(env.variables);
    std::int64_t waited = 0;
    if (!requireSeam(static_cast<bool>(env.isHistoryLoaded), "The history's load state")) co_return false;
    // The time is counted in sleeps asked for, not measured. With a bound of 120 the state is
    // looked at after 0, 50 and 100 ms, and the last sleep ends at 150.
    while (!env.isHistoryLoaded() && waited < bound) {
        auto sleeping = sleep(50);
        co_await std::move(sleeping);
        waited += 50;
    }
    // Asked once more after the loop, so a load that ended during the last sleep still counts.
    const bool settled = env.isHistoryLoaded();
    assertThat(settled, "History load settled before the capture (waited " + std::to_string(waited) + "ms)");
    co_return settled;
}

Task<std::optional<VelmoraItem>> SelfTestHarness::captureTestItem() {
    auto& env = environment_;
    const std::string marker = markerPrefix + Uuid::random().uuidString();
    // Kept before the checks below, so run() can hand the marker to the disk scan even when this
    // method stops early. The random part makes it this run's own.
    testString_ = marker;
    // The tests stop at the first one that fails, so a run reports one missing part here and not
    // all of them.
    if (!requireSeam(env.pasteboard != nullptr, "The watched clipboard") ||
        !requireSeam(static_cast<bool>(env.firstClip), "The history's clip list") ||
        !requireSeam(static_cast<bool>(env.captureHasCaughtUp), "The capture's progress") ||
        !requireSeam(!env.journalPath.empty(), "The self-test journal")) {
        co_return std::nullopt;
    }
    // A desktop that gives no clipboard: nothing can be copied or captured, and the run says why.
    if (const auto reason = env.pasteboard->unavailableReason()) {
        assertThat(false, "Capture round-trip: this desktop gives no clipboard to watch (" + *reason + ")");
        co_return std::nullopt;
    }
    // The marker is in the journal before it can become a clip, so a kill from here on is undone.
    if (!journal_) journal_ = std::make_unique<SelfTestJournal>(env.journalPath);
    if (!journal_->recordMarker(marker)) {
        recordMarker("⏭️ SELFTEST: Skipped capture round-trip (the run's journal could not be written: a clip "
                     "captured now could be left behind)");
        co_return std::nullopt;
    }
    // Must come before clearContents(), after which there would be nothing left to put back.
    auto snapshot = takeClipboardSnapshot();
    co_await std::move(snapshot);
    // Kept from before the run's own copies, so that putBackLastCopyOutcome() can tell whether the
    // run replaced it.
    if (env.lastCopyOutcome) copyOutcomeBeforeCapture_ = env.lastCopyOutcome();

    Pasteboard& pasteboard = *env.pasteboard;
    const std::int64_t before = pasteboard.changeCount();
    pasteboard.clearContents();
    const Bytes bytes(marker.begin(), marker.end());
    // The same bytes go under both plain-text types, so a reader that knows just one of them still
    // finds the marker.
    pasteboard.write(
        {{std::string(PasteboardTypes::plainTextUTF8), bytes}, {std::string(PasteboardTypes::plainText), bytes}});
    const std::int64_t after = pasteboard.changeCount();
    recordMarker("🧪 SELFTEST: Wrote test string to the watched clipboard (changeCount " +
                 std::to_string(before) + " -> " + std::to_string(after) + ")");

    const std::int64_t bound = captureMaxWaitMs(env.variables);
    std::optional<VelmoraItem> found;
    std::int64_t elapsed = 0;
    // This run's marker, not the bare prefix: a clip of the user's that merely starts like one
    // must not stand in for the capture (the copy back and the pin check would then act on it).
    const auto holdsMarker = [&marker](const VelmoraItem& item) {
        return item.preview.text.find(marker) != std::string::npos || item.content.find(marker) != std::string::npos;
    };
    // Until the clip shows up, or the capture has dealt with the marker without making one (it was
    // refused: paused, rate-limited, a rule), or the bound has passed.
    bool refused = false;
    // The bound itself still gets a look: with 60 the clip is looked for at 0, 30 and 60 ms, and a
    // wait in vain is reported as 90.
    while (elapsed <= bound) {
        found = env.firstClip(holdsMarker);
        if (found) break;
        if (env.captureHasCaughtUp()) {
            // The clip may have been made between the first look and the answer that the capture
            // has caught up. Without this second look it would be reported as refused.
            found = env.firstClip(holdsMarker);
            refused = !found;
            break;
        }
        auto sleeping = sleep(30);
        co_await std::move(sleeping);
        elapsed += 30;
    }
    if (refused) recordMarker("🧪 SELFTEST: The capture dealt with the test string and made no clip of it");
    // A refusal fails here too. The marker line before it tells it apart from a wait that ran out.
    assertThat(found.has_value(), "Captured test clipboard item (waited " + std::to_string(elapsed) + "ms)");
    co_return found;
}

std::optional<std::string> SelfTestHarness::pasteboardPlainText() const {
    if (environment_.pasteboard == nullptr) return std::nullopt;
    // The UTF-8 type is asked first, and the general plain-text type is the fallback when it gives
    // nothing.
    if (auto text = environment_.pasteboard->string(PasteboardTypes::plainTextUTF8)) return text;
    return environment_.pasteboard->string(PasteboardTypes::plainText);
}

// The clip is taken by reference across suspensions. run() keeps it in its own frame until this
// coroutine has ended.
Task<void> SelfTestHarness::copyBackAndMenus(const VelmoraItem& captured) {
    auto& env = environment_;
    if (requireSeam(static_cast<bool>(env.restoreRichItem), "Copying a clip back")) {
        const auto restoreRichItem = env.restoreRichItem;
        auto restoring = restoreRichItem(captured);
        (void)co_await std::move(restoring);
    }
    const auto holdsPrefix = [this] {
        return pasteboardPlainText().value_or("").find(markerPrefix) != std::string::npos;
    };
    std::int64_t waited = 0;
    bool copied = holdsPrefix();
    while (!copied) {
        auto sleeping = sleep(25);
        co_await std::move(sleeping);
        waited += 25;
        // Looks are made from 0 to 150 ms in steps of 25, so a copy that does not show up is
        // reported as a wait of 175.
        if (waited > 150) break;
        copied = holdsPrefix();
    }
    assertThat(copied, "Restored item copied back (waited " + std::to_string(waited) + "ms)");

    const std::string types = "(contentTypes: " + contentTypeList(captured.contentTypes) + ")";
    // One shared type is enough on either side: a clip with a transformable type passes, but a
    // single non-text type beside it makes the check fail. The edit check below follows the same
    // rule with its own two sets.
    assertThat(!captured.content.empty() && sharesMember(captured.contentTypes, env.transformableContentTypes) &&
                   !sharesMember(captured.contentTypes, env.nonTextContentTypes),
               "Transform menu reachable for a real captured text item " + types);
    const bool editable = sharesMember(captured.contentTypes, env.editableContentTypes) &&
                          !sharesMember(captured.contentTypes, env.nonEditableContentTypes);
    assertThat(editable, "Edit menu reachable for a real captured text item " + types);
    assertThat(editable, "Edit on a real captured text item happens in the popup's pane " + types);
}

void SelfTestHarness::encryptionRoundTrip() {
    auto& env = environment_;
    if (!requireSeam(env.seal && env.open, "The encryption manager")) return;
    const std::string plaintext = "SELFTEST-ENC-" + Uuid::random().uuidString();
    const Bytes bytes(plaintext.begin(), plaintext.end());
    std::optional<EncryptedData> sealed;
    std::optional<Bytes> opened;
    try {
        sealed = env.seal(bytes);
        // Both optionals hold a value once the try block ends without an exception, which is why
        // they are dereferenced below without a test.
        opened = env.open(*sealed);
    } catch (const std::exception& error) {
        assertThat(false, std::string("Encryption round-trip threw: ") + error.what());
        return;
    }
    assertThat(*opened == bytes, "Encryption round-trip via real EncryptionManager");
    // The comparison above would also hold for a seal() that returned its input unchanged; this
    // one would not.
    assertThat(sealed->ciphertext != bytes, "Ciphertext differs from plaintext (data actually encrypted)");
}

Task<void> SelfTestHarness::diskEncryptionPosture() {
    auto& env = environment_;
    if (!requireSeam(env.probeDiskEncryption && env.diskEncryptionRow, "The disk-encryption probe")) co_return;
    // Copied for the same reason as the pin check in run(): the probe's object must outlive its
    // coroutine.
    const auto probe = env.probeDiskEncryption;
    FileVaultStatus status = FileVaultStatus::undetermined;
    std::optional<std::string> failure;
    try {
        auto probing = probe();
        status = co_await std::move(probing);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (failure) {
        assertThat(false, "Disk encryption probe threw: " + *failure);
        co_return;
    }
    const PostureRow row = env.diskEncryptionRow(status);
    const char* severity = row.severity == PostureSeverity::good        ? "good"
                           : row.severity == PostureSeverity::attention ? "attention"
                                                                        : "neutral";
    // An implication written as an or: with status on any severity passes, and with any other
    // status just "good" fails.
    assertThat(status == FileVaultStatus::on || row.severity != PostureSeverity::good,
               std::string("Disk encryption posture never reports non-on as good (status=") + caseName(status) +
                   ", severity=" + severity + ")");
    if (!env.privacySecuritySettingsURL) {
        recordMarker(
            "⏭️ SELFTEST: Skipped disk encryption settings link check (this desktop has no system settings "
            "page for the row to link to)");
        recordMarker("⏭️ SELFTEST: Skipped the privacy settings link check (this desktop has no system settings "
                     "link)");
        co_return;
    }
    // The equality checks both directions: a link missing when the status is not on fails, and so
    // does a link offered when it is on.
    assertThat(row.offersSettingsLink == (status != FileVaultStatus::on),
               "Disk encryption row offers the Settings link exactly when action is needed");
    const std::string& url = *env.privacySecuritySettingsURL;
    const auto colon = url.find(':');
    // The text before the first colon is the scheme. Without a colon the first half is false, and
    // substr() is not reached.
    assertThat(colon != std::string::npos && url.substr(0, colon) == "x-apple.systempreferences",
               "The privacy settings link is well-formed");
}

Task<bool> SelfTestHarness::popupAndGate() {
    auto& env = environment_;
    // When the setting cannot be asked, the gate counts as off and the panel is expected to
    // appear.
    const bool gate = env.requireBiometricUnlock ? env.requireBiometricUnlock() : false;
    if (!requireSeam(env.showClipboardHistoryPopup && env.isPopupPanelVisible, "The clipboard popup")) {
        co_return gate;
    }
    if (env.popupAwaitsFirstLaunchTerms && env.popupAwaitsFirstLaunchTerms()) {
        // A first run: until the terms are accepted the request brings the welcome window forward
        // and the history stays hidden. That is what is checked; the panel itself cannot be.
        auto checking = popupBeforeTheTerms();
        co_await std::move(checking);
        // Returns false whatever the gate is set to. A run that began before the terms has
        // captured nothing, so run() then skips the pin check for want of a clip.
        co_return false;
    }
    env.showClipboardHistoryPopup();
    recordMarker(gate ? "🧪 SELFTEST: Requested popup (biometric reveal gate ON — expecting withheld panel)"
                      : "🧪 SELFTEST: Requested popup");
    // The panel is looked at from 0 to 1000 ms in steps of 50, and a wait in vain ends at 1050.
    std::int64_t waited = 0;
    bool visible = env.isPopupPanelVisible();
    while (!visible) {
        auto sleeping = sleep(50);
        co_await std::move(sleeping);
        waited += 50;
        if (waited > 1000) break;
        visible = env.isPopupPanelVisible();
    }
    const std::string waitedText = std::to_string(waited);
    if (gate) {
        // Here the hoped-for outcome is that nothing appears, so a passing check takes the full
        // wait. A panel that shows up at any look ends the loop and fails it.
        assertThat(!visible, "Biometric reveal gate engaged: popup withheld pending device-owner auth "
                             "(requireBiometricForPopup=1, waited " +
                                 waitedText + "ms)");
        recordMarker("⚠️ SELFTEST: post-auth popup visibility is NOT covered by this gate — verify manually "
                     "(Ctrl+Alt+V → authenticate → popup must STAY up on the first press)");
        recordMarker("⏭️ SELFTEST: Skipped Ctrl+P pin check (biometric reveal gate engaged)");
    } else {
        assertThat(visible, "Clipboard popup panel became visible (waited " + waitedText + "ms)");
    }
    co_return gate;
}

Task<void> SelfTestHarness::popupBeforeTheTerms() {
    auto& env = environment_;
    env.showClipboardHistoryPopup();
    recordMarker("🧪 SELFTEST: Requested popup (first-launch terms not accepted yet — expecting the welcome "
                 "window instead)");
    // The request is handled on the main executor: the first look comes after it has run.
    std::int64_t waited = 0;
    // Both halves count: a welcome window with the history panel also open does not pass, and
    // neither does a missing function to ask about the window.
    const auto welcomeInFront = [&env] {
        const bool welcome = env.isWelcomeWindowShown && env.isWelcomeWindowShown();
        return welcome && !env.isPopupPanelVisible();
    };
    do {
        auto sleeping = sleep(50);
        co_await std::move(sleeping);
        waited += 50;
    } while (!welcomeInFront() && waited <= 1000);
    assertThat(welcomeInFront(), "A popup request before the first-launch terms are accepted shows the welcome "
                                 "window, not the history (waited " +
                                     std::to_string(waited) + "ms)");
    recordMarker("⏭️ SELFTEST: Skipped the popup panel check (first run: the popup opens once the welcome "
                 "window's terms are accepted)");
}

void SelfTestHarness::sortOrder() {
    if (!requireSeam(static_cast<bool>(environment_.makePopupViewModel), "The popup view model")) return;
    // A centre and a road of its own: the reopen below reaches this model only, not the application's popup.
    NotificationCenter privateCenter;
    PopupVisibilityRoad privateVisibility;
    // Declared after the centre and the road it is given. Locals are destroyed in reverse order,
    // so the model goes before both.
    std::unique_ptr<ClipboardPopupViewModel> model = environment_.makePopupViewModel(privateCenter, privateVisibility);
    if (!requireSeam(model != nullptr, "The popup view model")) return;
    using Order = ClipboardPopupViewModel::SortOrder;
    PopupListFilters& list = model->listPane().filters();
    assertThat(list.sortOrder.get() == Order::dateDescending,
               "A new popup view model starts at the default (.dateDescending)");
    // A value other than the default has to be set first, or the reset on reopening could not be
    // seen.
    list.setSortOrder(Order::useDescending);
    assertThat(list.sortOrder.get() == Order::useDescending, "Sort order changes within the open popup session");
    privateVisibility.popupWillShow(PopupShowing{});
    // Read straight after popupWillShow() with no wait between, so the reset has to happen within
    // that call for the check to pass.
    const Order reopened = list.sortOrder.get();
    assertThat(reopened == Order::dateDescending,
               "Sort order resets to .dateDescending on reopen (got " + std::string(rawValue(reopened)) + ")");
}

Task<void> SelfTestHarness::putBackWhatTheRunChanged() {
    auto& env = environment_;
    // The marker text alone is not enough, because it is set before the checks that can stop the
    // capture. The journal holding the same marker shows that this run got far enough to write to
    // the clipboard.
    const bool markerWritten = testString_ && journal_ && journal_->contents().marker == testString_;
    // The capture may take the marker in after its wait gave up (or copy the clip back in again): the
    // clips holding it are looked for once it has dealt with every change the run made.
    bool caughtUp = true;
    if (markerWritten) {
        Task<bool> waiting = waitForCaptureToCatchUp();
        caughtUp = co_await std::move(waiting);
    }
    // Done after the wait, so the capture has had its chance to deal with the marker, and done
    // whether or not it caught up.
    putClipboardBack();
    // If the capture is still behind, a clip could appear after the removal below, so the clips
    // then do not count as gone even when each removal succeeds.
    bool clipsGone = caughtUp;
    if (markerWritten) {
        if (!env.clipsHolding || !env.removeClipPermanently) {
            clipsGone = false;
        } else {
            const auto remove = env.removeClipPermanently;
            for (VelmoraItem clip : env.clipsHolding(*testString_)) {
                // The removal passes through Recently Deleted: a run killed half way leaves the clip
                // there, where only its id finds it.
                journalNote(std::string(SelfTestLeftovers::runClipNotePrefix) + clip.id, clip.id);
                auto removing = remove(std::move(clip));
                // One failed removal does not end the loop. The remaining clips are still removed,
                // but the journal stays.
                if (!co_await std::move(removing)) clipsGone = false;
            }
        }
    }
    if (!clipsGone) {
        recordMarker(testClipLeftForTheNextStart);
        // Leaving here keeps the journal, which the next start needs to find the clip by marker or
        // id. The copy outcome is left as it is too.
        co_return;
    }
    putBackLastCopyOutcome();
    // The removals are queued writes: they reach the store before the journal goes, or a run killed
    // in between would leave the test clip in the history with nothing left to name it.
    if (journal_ && journal_->contents().marker) {
        Task<bool> flushing = removalsReachedTheStore();
        if (!co_await std::move(flushing)) co_return;
    }
    // Reached without a flush when the journal holds no marker, since no test clip can then depend
    // on it.
    if (journal_) journal_->remove();
}

void SelfTestHarness::putBackLastCopyOutcome() {
    const auto& env = environment_;
    if (!copyOutcomeBeforeCapture_ || !env.lastCopyOutcome || !env.putBackLastCopyOutcome) return;
    const std::optional<CopyOutcomeRecord> now = env.lastCopyOutcome();
    // Puts the old record back if the present one differs and dates from the run. A record equal
    // to the old one needs nothing, and a different one from before the start is not the run's
    // doing.
    if (!now || now == *copyOutcomeBeforeCapture_ || now->at < startedAt_) return;
    env.putBackLastCopyOutcome(*copyOutcomeBeforeCapture_);
}

Task<bool> SelfTestHarness::waitForCaptureToCatchUp() {
    const auto caughtUp = environment_.captureHasCaughtUp;
    // Without the function nobody can tell when the capture is done, so the answer is no and the
    // journal stays for the next start.
    if (!caughtUp) co_return false;
    std::int64_t waited = 0;
    while (!caughtUp()) {
        // Tested after the question and before the next sleep, so the capture is asked once more
        // when the bound is reached.
        if (waited >= captureCatchUpMaxWaitMs) {
            recordMarker("⚠️ SELFTEST: the capture had not finished with the test string after " +
                         std::to_string(waited) + "ms");
            co_return false;
        }
        auto sleeping = sleep(30);
        co_await std::move(sleeping);
        waited += 30;
    }
    co_return true;
}

Task<bool> SelfTestHarness::removalsReachedTheStore() {
    const auto flush = environment_.flushPendingHistoryWrites;
    if (!flush) co_return false; // the quit path reports the missing seam; the next start sweeps
    try {
        auto flushing = flush();
        co_await std::move(flushing);
    } catch (const std::exception& error) {
        logger_.error("The history's writes could not be flushed before the journal went: {}", {pub(error.what())});
        recordMarker(testClipLeftForTheNextStart);
        // False makes the caller return before it removes the journal, so the marker still names
        // the clip if the removals did not reach the store.
        co_return false;
    }
    co_return true;
}

Task<void> SelfTestHarness::takeClipboardSnapshot() {
    // A second call must not read again: by then the clipboard may hold the run's marker, which
    // would replace the user's content in the snapshot.
    if (clipboardSnapshot_.taken || environment_.pasteboard == nullptr) co_return;
    const Pasteboard& pasteboard = *environment_.pasteboard;
    if (auto own = pasteboard.ownWrite()) {
        // Our own write is kept as written: a form still to be made (a picture whose payload is
        // being read) is not made here, on the main thread, which that read may need.
        clipboardSnapshot_.flavors = std::move(*own);
    } else if (environment_.clipboardReads != nullptr) {
        // The read runs on the other executor while this coroutine is suspended, so the main
        // executor stays free during it.
        auto reading = selfTestClipboardFlavorsOn(*environment_.clipboardReads, pasteboard);
        clipboardSnapshot_.flavors = co_await std::move(reading);
    } else {
        logger_.notice("The user's clipboard is read on the main thread: the run was given nowhere else to read it");
        clipboardSnapshot_.flavors = selfTestClipboardFlavors(pasteboard);
    }
    // Set once the content is complete. Until then putClipboardBack() does nothing and cannot
    // write back half a snapshot.
    clipboardSnapshot_.taken = true;
}

void SelfTestHarness::putClipboardBack() {
    if (!clipboardSnapshot_.taken || environment_.pasteboard == nullptr) return;
    Pasteboard& pasteboard = *environment_.pasteboard;
    std::int64_t written = 0;
    try {
        // An empty snapshot means that nothing was read from the clipboard, so it is cleared of
        // the marker. Both calls return a change count, which is passed on below as the program's
        // own.
        written = clipboardSnapshot_.flavors.empty() ? pasteboard.clearContents()
                                                     : pasteboard.write(clipboardSnapshot_.flavors);
    } catch (const std::exception& error) {
        logger_.error("The clipboard's earlier content could not be put back: {}", {pub(error.what())});
        recordMarker("⚠️ SELFTEST: the clipboard's earlier content could not be put back");
        // The snapshot is kept on this path, and the destructor overwrites its bytes.
        return;
    }
    // The program's own write: the capture does not take it in again.
    if (environment_.adoptOwnPasteboardWrite) environment_.adoptOwnPasteboardWrite(written);
    for (auto& flavor : clipboardSnapshot_.flavors) std::fill(flavor.data.begin(), flavor.data.end(), 0);
    // The bytes are overwritten before the reset, which would free them with their content. The
    // reset also clears the taken flag, so a second call has no effect.
    clipboardSnapshot_ = {};
}

void SelfTestHarness::writeResultAndExit() {
    const bool stays = [this] {
        const auto variable = environment_.variables.find("VELMORA_SELFTEST_NO_EXIT");
        return variable != environment_.variables.end() && variable->second == "1";
    }();
    if (!stays) {
        // Comes before the count is read below, so a missing quit path turns the result into a
        // failure. A run that is told to stay does not need one.
        requireSeam(environment_.flushPendingHistoryWrites && environment_.exit, "The application's quit path");
    }
    const std::int64_t failures = failureCount_;
    logger_.info("🧪 Self-test {}",
                 {pub(failures == 0 ? std::string("PASSED") : "FAILED (" + std::to_string(failures) + " failure(s))")});
    recordMarker(failures == 0 ? std::string("🧪 SELFTEST: RESULT PASS")
                               : "🧪 SELFTEST: RESULT FAIL (" + std::to_string(failures) + " failure(s))");
    // Despite the name no exit happens here. This marks the run as over when no quit will follow;
    // otherwise the flag stays unset and run() goes on to finish().
    if (stays || !environment_.flushPendingHistoryWrites || !environment_.exit) finished_ = true;
}

Task<void> SelfTestHarness::finish(int status) {
    // Called without a test for emptiness. run() gets here just when writeResultAndExit() has
    // found both the flush and the exit function.
    const auto flush = environment_.flushPendingHistoryWrites;
    auto flushing = flush();
    co_await std::move(flushing);
    // Set before exit(), which may not return, and after the flush, so a run that reads as
    // finished has had its history writes flushed.
    finished_ = true;
    environment_.exit(status);
}

} // namespace velmora
