#pragma once

#include "app/history/CopyOutcome.hpp"
#include "app/model/ClipboardContentTypeSet.hpp"
#include "app/model/VelmoraItem.hpp"
#include "app/model/envelope/EncryptedData.hpp"
#include "app/security/threats/DevicePostureModel.hpp"
#include "app/selftest/SelfTestJournal.hpp"
#include "app/selftest/SelfTestReporter.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/pasteboard/PasteboardFlavor.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class ClipboardPopupViewModel;
class Clock;
class Executor;
class NotificationCenter;
class Pasteboard;
class PopupVisibilityRoad;

// The application testing itself inside its own running process: asked for by
// "--selftest" / "--self-test" or VELMORA_SELFTEST=1, it runs once, last in the
// start-up, on the main executor, against the real capture, history, clipboard,
// keys and popup. Every outcome is one line of `Velmora_selftest.log` in the
// home folder (also written to standard output), assertions also reach the
// app's log (category "SelfTest"), and the process ends with status 0 when every
// assertion passed and 1 otherwise.
//
// The run leaves the user's data as it found it: the clipboard's content is
// kept in memory and put back at the end without being captured, the clips the
// run's capture made are removed for good once the disk scan has looked at
// them, and whatever outlives the process is named in the run's journal before
// it is made (SelfTestJournal), for the next start to undo after a kill.
//
// The harness reaches the application only through its Environment, so every
// wait runs on whatever executor it is given (a ManualExecutor in tests). Seams
// left empty are failed assertions naming what is missing. Main executor only.
class SelfTestHarness final : public SelfTestReporter, public std::enable_shared_from_this<SelfTestHarness> {
public:
    static constexpr const char* logFileName = "Velmora_selftest.log";
    static constexpr const char* markerPrefix = "SELFTEST-";
    static constexpr std::int64_t defaultHistoryLoadMaxWaitMs = 15000;
    // The capture's poll slows to once a second while the clipboard is idle, and a pass then seals
    // and stores the copy: the wait covers that several times over, and ends at the first look that
    // finds the clip.
    static constexpr std::int64_t defaultCaptureMaxWaitMs = 5000;
    // How long the end of a run waits for the capture to finish with the marker before it looks
    // for the clips to remove.
    static constexpr std::int64_t captureCatchUpMaxWaitMs = 5000;

    struct Environment {
        // Where the run and its sleeps happen, and where calendar time is read.
        Executor* main = nullptr;
        const Clock* clock = nullptr;
        // The process's environment variables and launch arguments.
        std::map<std::string, std::string> variables;
        std::vector<std::string> arguments;
        // The log file (the home folder's Velmora_selftest.log); empty: lines go to standard output only.
        std::filesystem::path logPath;
        // Where each line also goes; none: the process's standard output.
        std::function<void(const std::string& line)> standardOutput;
        // Where the run's journal lives (the data folder's selftest-run.json); empty: the run writes
        // no journal, and makes nothing that would need one.
        std::filesystem::path journalPath;

        // --- capture and the history ---
        std::function<bool()> isMonitoring;
        std::function<void()> startMonitoring;
        std::function<bool()> isPaused;
        std::function<bool()> isHistoryLoaded;
        // The first loaded clip, in list order, that the predicate accepts.
        std::function<std::optional<VelmoraItem>(const std::function<bool(const VelmoraItem&)>& accepts)> firstClip;
        // Every loaded clip, in list order, whose preview text or content holds the text.
        std::function<std::vector<VelmoraItem>(const std::string& text)> clipsHolding;
        // Whether one more capture would push the oldest clip out (the item limit is reached).
        std::function<bool()> historyIsFull;
        // The clipboard the capture poll watches, and the capture's own-write hook: a change
        // count handed to it is the program's own write and is not captured.
        Pasteboard* pasteboard = nullptr;
        // Where the user's clipboard is read before the run writes its test string there: its owner
        // is another program, which answers when it gets to it. None: it is read on `main`, said in
        // the log.
        Executor* clipboardReads = nullptr;
        std::function<void(std::int64_t changeCount)> adoptOwnPasteboardWrite;
        // Whether the capture has dealt with every clipboard change so far (none of them can still
        // become a clip). Without it the run writes no marker: a late clip could not be removed.
        std::function<bool()> captureHasCaughtUp;
        std::function<Task<bool>(VelmoraItem)> restoreRichItem;
        // Removes the clip with its payload files and index rows, not into Recently Deleted.
        std::function<Task<bool>(VelmoraItem)> removeClipPermanently;
        // The history's record of the last copy's outcome (the tray tells of it), and putting one
        // back: once the run's clip is gone, the last copy told of is the one before the run.
        // None: the record is left as the run leaves it.
        std::function<std::optional<CopyOutcomeRecord>()> lastCopyOutcome;
        std::function<void(const std::optional<CopyOutcomeRecord>&)> putBackLastCopyOutcome;
        // Returns once every history write queued before it has landed.
        std::function<Task<void>()> flushPendingHistoryWrites;
        std::function<void()> showClipboardHistoryPopup;
        std::function<bool()> isPopupPanelVisible;
        // Whether a popup request opens the welcome window instead, because the first-launch terms
        // are not accepted yet (a first run); and whether that window is on screen.
        std::function<bool()> popupAwaitsFirstLaunchTerms;
        std::function<bool()> isWelcomeWindowShown;
        // The "requireBiometricUnlock" setting (the device-owner check before the popup).
        std::function<bool()> requireBiometricUnlock;

        // --- encryption and posture ---
        std::function<EncryptedData(std::span<const std::uint8_t> plaintext)> seal;
        std::function<Bytes(const EncryptedData& sealed)> open;
        // The disk-encryption probe, run off the main executor; the run continues on it afterwards.
        std::function<Task<FileVaultStatus>()> probeDiskEncryption;
        std::function<PostureRow(FileVaultStatus)> diskEncryptionRow;
        // The system settings page the posture row links to; none on this desktop.
        std::optional<std::string> privacySecuritySettingsURL;

        // --- the popup's model and what the menus accept ---
        std::function<std::unique_ptr<ClipboardPopupViewModel>(NotificationCenter& privateCenter,
                                                                 PopupVisibilityRoad& privateVisibility)>
            makePopupViewModel;
        ClipboardContentTypeSet transformableContentTypes;
        ClipboardContentTypeSet nonTextContentTypes;
        ClipboardContentTypeSet editableContentTypes;
        ClipboardContentTypeSet nonEditableContentTypes;

        // Ends the process through the application's quit path with this status.
        std::function<void(int status)> exit;

        // --- the other checks ---
        std::function<void(SelfTestReporter&)> keyProbes;
        std::function<Task<void>(SelfTestReporter&, const VelmoraItem& captured)> pinCheck;
        std::function<Task<void>(SelfTestReporter&)> integrationChecks;
        std::function<Task<void>(SelfTestReporter&, const std::optional<std::string>& marker, Date startedAt)> diskScan;
        // Undoes the notes of a killed run's journal (see SelfTestLeftovers::Seams::sweepKeys).
        std::function<void(const std::map<std::string, std::string>& notes)> sweepKeys;
        // Removes a killed run's payload files that no clip holds (see
        // SelfTestLeftovers::Seams::removeOrphanPayloads).
        std::function<Task<bool>(std::filesystem::file_time_type since)> removeOrphanPayloads;
        // Erases what Recently Deleted keeps of a clip (see SelfTestLeftovers::Seams).
        std::function<Task<bool>(std::string id)> eraseFromRecentlyDeleted;
    };

    explicit SelfTestHarness(Environment environment);
    ~SelfTestHarness() override;
    SelfTestHarness(const SelfTestHarness&) = delete;
    SelfTestHarness& operator=(const SelfTestHarness&) = delete;

    // True when the environment maps VELMORA_SELFTEST to exactly "1", or an argument is exactly
    // "--selftest" or "--self-test".
    static bool isRequested(const std::map<std::string, std::string>& environment,
                            const std::vector<std::string>& arguments);
    // An optional "+" or "-" and decimal digits only; none for anything else or an overflow.
    static std::optional<std::int64_t> parseDecimalInteger(std::string_view text);
    // VELMORA_SELFTEST_HISTORY_LOAD_WAIT_MS, or 15000 when missing or unparsable.
    static std::int64_t historyLoadMaxWaitMs(const std::map<std::string, std::string>& environment);
    // VELMORA_SELFTEST_MAX_WAIT_MS, or 5000 when missing or unparsable.
    static std::int64_t captureMaxWaitMs(const std::map<std::string, std::string>& environment);
    // The order a clip's content types are listed in the menu assertions: raw values sorted, ",".
    static std::string contentTypeList(const ClipboardContentTypeSet& types);

    // Starts the run when requested, once per harness, and returns at once. The harness must be
    // owned by a shared_ptr: the run keeps it alive until it ends.
    void runIfEnabled();

    bool assertThat(bool condition, const std::string& message) override;
    void recordMarker(const std::string& line) override;

    // Adds a note to the run's journal before the caller makes what it names; false when the
    // journal could not be written (the caller should then not make it).
    bool journalNote(const std::string& key, const std::string& value);

    // The capture round trip: writes a new marker to the watched clipboard and waits for a clip
    // holding it; the clip, or none.
    Task<std::optional<VelmoraItem>> captureTestItem();

    bool hasRun() const { return hasRun_; }
    bool isFinished() const { return finished_; }
    std::int64_t failureCount() const { return failureCount_; }
    Date startedAt() const { return startedAt_; }
    const std::optional<std::string>& testString() const { return testString_; }

private:
    static Task<void> runKeepingAlive(std::shared_ptr<SelfTestHarness> self);
    Task<void> run();
    Task<void> sleep(std::int64_t milliseconds);
    // A failed assertion naming the seam when it is empty; true when present.
    bool requireSeam(bool present, std::string_view what);
    Date wallNow() const;

    Task<bool> waitForHistoryLoad();
    Task<void> copyBackAndMenus(const VelmoraItem& captured);
    void encryptionRoundTrip();
    Task<void> diskEncryptionPosture();
    Task<bool> popupAndGate();
    Task<void> popupBeforeTheTerms();
    void sortOrder();
    Task<void> putBackWhatTheRunChanged();
    // The last copy told of is the run's own (recorded since it started) and its clip is gone:
    // the record from before the capture round trip is put back.
    void putBackLastCopyOutcome();
    // Waits, within its bound, until the capture has dealt with the marker; false when it had not.
    Task<bool> waitForCaptureToCatchUp();
    // Waits for the history's queued writes; false (reported) when they could not be flushed.
    Task<bool> removalsReachedTheStore();
    void writeResultAndExit();
    Task<void> finish(int status);

    // The clipboard's content as the run found it, in memory only.
    struct ClipboardSnapshot {
        std::vector<PasteboardFlavor> flavors;
        bool taken = false;
    };
    // The user's clipboard, read on `clipboardReads` (our own write is kept as it is).
    Task<void> takeClipboardSnapshot();
    void putClipboardBack();
    std::optional<std::string> pasteboardPlainText() const;

    Environment environment_;
    const Logger logger_{"SelfTest"};
    bool hasRun_ = false;
    bool finished_ = false;
    std::int64_t failureCount_ = 0;
    Date startedAt_;
    std::optional<std::string> testString_;
    // The record of the last copy's outcome before the run wrote its test string; none: not read.
    std::optional<std::optional<CopyOutcomeRecord>> copyOutcomeBeforeCapture_;
    std::unique_ptr<SelfTestJournal> journal_;
    ClipboardSnapshot clipboardSnapshot_;
};

} // namespace velmora
