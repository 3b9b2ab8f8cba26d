#pragma once

#include "app/selftest/SelfTestHarness.hpp"
#include "app/selftest/SelfTestJournal.hpp"
#include "platform/runtime/Task.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora {

class AppDependencies;
class Clock;
class Executor;

// What the shell gives a self-test run besides the container's services: the
// main executor, the launch arguments, whether the popup panel is on screen,
// and the application's quit path with a status.
struct SelfTestShellPart {
    Executor* main = nullptr;
    const Clock* clock = nullptr;
    std::vector<std::string> arguments;
    std::function<bool()> isPopupPanelVisible;
    std::function<void(int status)> exit;
    // A run the running Velmora makes at a second launch's request: it never quits the application,
    // whatever VELMORA_SELFTEST_NO_EXIT says.
    bool staysRunning = false;
};

// Builds the self test's harness over the application's real services, and
// the sweep that undoes what a killed run left. Main executor only.
namespace SelfTestAssembly {

// The home folder's Velmora_selftest.log, worked out once per process; empty without a home folder.
const std::filesystem::path& logPath();
// The data folder's selftest-run.json.
std::filesystem::path journalPath(const std::filesystem::path& dataFolder);

// Adds a note to the run's journal before a check makes what the note names; false when it could
// not be written (the check should then not make it).
using JournalNote = std::function<bool(const std::string& key, const std::string& value)>;

// The harness of a run over the container and the shell: its environment, with the journal notes
// of the checks going to the harness's journal.
std::shared_ptr<SelfTestHarness> make(AppDependencies& dependencies, SelfTestShellPart shell);
// The environment of a run over the container and the shell. The keychain and key probes, the
// pin check, the integration checks, the disk scan and the journal's key sweep are left empty
// here: they are bound where those checks are built, and are given `journalNote`.
SelfTestHarness::Environment environment(AppDependencies& dependencies, SelfTestShellPart shell,
                                         JournalNote journalNote);
// With no container (a shell without one): the run reports every missing service.
SelfTestHarness::Environment environmentWithoutServices(SelfTestShellPart shell);

// A requested run that cannot begin because Velmora itself does not start: the log says so, in
// the run's own lines, and the run counts as failed.
void reportStartRefused(const std::string& reason);

// The leftovers sweep over the container's history.
SelfTestLeftovers::Seams leftoverSeams(AppDependencies& dependencies);
Task<SelfTestLeftovers::Outcome> removeLeftovers(AppDependencies& dependencies);

} // namespace SelfTestAssembly

} // namespace velmora
