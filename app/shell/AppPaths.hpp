#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

namespace velmora {

// The one folder under which the application keeps everything it writes for
// the user: the history database and index, the payload folder, the audit
// log, the instance lock and the rest. Every file path is built from root().
//
// The decision is taken once per process. Scratch roots (a test run, keys held
// in memory) are per process and never live in a shared temporary folder:
// they go to the user's runtime folder, else the user's cache folder.
class AppPaths {
public:
    struct RootDecision {
        enum class Kind { override, testRun, keysInMemory, container, noApplicationSupport };
        Kind kind = Kind::container;
        std::filesystem::path folder;
        bool operator==(const RootDecision&) const = default;
    };

    // Everything the decision reads, gathered before any branch is taken.
    struct Inputs {
        std::map<std::string, std::string> environment;
        bool isRunningUnderTests = false;
        bool keysInMemory = false;
        pid_t processID = 0;
        // The user's home folder, from $HOME or the password database.
        std::optional<std::filesystem::path> home;
        // A usable (owned, private) $XDG_RUNTIME_DIR.
        std::optional<std::filesystem::path> runtimeDirectory;
    };

    static constexpr const char* overrideVariable = "VELMORA_DATA_DIR";

    // The decision for these inputs; nullopt when no per-user folder exists at
    // all (no data home, no runtime folder, no cache folder): the application
    // then refuses to start rather than write into a shared folder.
    static std::optional<RootDecision> decide(const Inputs& inputs);
    static Inputs currentInputs(bool keysInMemory);

    // Launch arguments and environment never mark a test run here: tests inject
    // their folders instead, so this is always false for the application.
    static bool isRunningUnderTests() { return false; }

    // The process-wide decision and folder, taken on first use (logged once).
    // Throws DataFolderError when there is no usable folder.
    static const RootDecision& rootDecision();
    static const std::filesystem::path& root();

    // Creates `folder` (and missing parents) and returns it; an existing folder
    // is no error. Failures are thrown to the caller.
    static std::filesystem::path ensureDirectory(const std::filesystem::path& folder);

    // Makes `folder` a private folder of this user, or refuses it: a missing
    // folder is created 0700; an existing one (after following links) must be a
    // folder owned by this user and writable by nobody else, and its mode is
    // then tightened to 0700. `what` names the folder in the error.
    static std::filesystem::path preparePrivateFolder(const std::filesystem::path& folder, const std::string& what);
};

// The data or settings folder cannot be used; the message says why, for the user.
class DataFolderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace velmora
