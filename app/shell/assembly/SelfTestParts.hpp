#pragma once

#include "app/selftest/SelfTestHarness.hpp"
#include "app/selftest/SelfTestHistory.hpp"
#include "app/selftest/SelfTestJournal.hpp"
#include "app/shell/SelfTestShellPart.hpp"
#include "platform/runtime/Task.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora {

class ClipboardCapture;
class EncryptionManager;
class HistoryParts;
class Executor;
class KeychainManager;
class Pasteboard;
class PopupRoad;
class SensitiveAppList;
class UserDefaults;

// The self test's wiring: builds a run's harness over the application's real services, and the
// sweep that undoes what a killed run left. Main executor only.
class SelfTestParts {
public:
    // Everything here outlives the parts; the services a run checks are asked for when its
    // harness is made.
    struct Inputs {
        Executor* main = nullptr;
        Executor* background = nullptr;
        UserDefaults* settings = nullptr;
        KeychainManager* keychain = nullptr;
        std::filesystem::path dataFolder;
        std::function<HistoryParts&()> history;
        // Where the run's requests to show the popup go.
        PopupRoad* popupRoad = nullptr;
        // Throws std::logic_error when there is no desktop clipboard to watch.
        std::function<ClipboardCapture&()> clipboardCapture;
        // The clipboard the capture watches; null when there is none.
        std::function<Pasteboard*()> watchedClipboard;
        std::function<EncryptionManager&()> encryptionManager;
        std::function<SensitiveAppList&()> sensitiveAppList;
        // Forgets the sync record of a test clip's deletion; none: the record stays.
        std::function<void(const std::string& id)> forgetDeletion;
    };
    static std::unique_ptr<SelfTestParts> build(Inputs inputs);
    ~SelfTestParts();
    SelfTestParts(const SelfTestParts&) = delete;
    SelfTestParts& operator=(const SelfTestParts&) = delete;

    // The data folder's selftest-run.json.
    static std::filesystem::path journalPath(const std::filesystem::path& dataFolder);

    // Adds a note to the run's journal before a check makes what the note names; false when it could
    // not be written (the check should then not make it).
    using JournalNote = std::function<bool(const std::string& key, const std::string& value)>;

    // The harness of a run over these services and the shell: its environment, with the journal
    // notes of the checks going to the harness's journal.
    std::shared_ptr<SelfTestHarness> makeHarness(SelfTestShellPart shell);
    // The environment of a run over these services and the shell. The keychain and key probes, the
    // pin check, the integration checks, the disk scan and the journal's key sweep are left empty
    // here: they are bound where those checks are built, and are given `journalNote`.
    SelfTestHarness::Environment environment(SelfTestShellPart shell, JournalNote journalNote);

    // A requested run that cannot begin because Velmora itself does not start: the log says so, in
    // the run's own lines, and the run counts as failed.
    static void reportStartRefused(const std::string& reason);

    // The leftovers sweep over the history.
    SelfTestLeftovers::Seams leftoverSeams();
    Task<SelfTestLeftovers::Outcome> removeLeftovers();

private:
    explicit SelfTestParts(Inputs inputs);
    // The history as the self test reaches it (makes the history on first read).
    SelfTestHistory::History selfTestHistory();

    Inputs inputs_;
};

} // namespace velmora
