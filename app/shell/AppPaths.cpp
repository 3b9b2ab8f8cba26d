/*
 * Chooses the folder the program writes under and vets folders that must stay private.
 * currentInputs gathers the process's state, decide turns it into a path without creating
 * anything, and rootDecision runs both once and keeps the result in function statics that root
 * reads. The chosen folder need not exist yet: ensureDirectory and preparePrivateFolder do the
 * creating, in separate calls.
 */
#include "app/shell/AppPaths.hpp"

#include "app/crypto/keychain/KeychainManager.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/ProcessInfo.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace velmora {

namespace {

// Unset, empty and relative values all count as absent, so the caller moves on to its next
// fallback. The empty test must precede front(), which is undefined on an empty string.
std::optional<std::filesystem::path> absoluteVariable(const std::map<std::string, std::string>& environment,
                                                      const char* name) {
    const auto found = environment.find(name);
    if (found == environment.end() || found->second.empty() || found->second.front() != '/') return std::nullopt;
    return std::filesystem::path(found->second);
}

// A per-user folder for per-process scratch roots: the runtime folder, else the cache folder.
std::optional<std::filesystem::path> scratchParent(const AppPaths::Inputs& inputs) {
    if (inputs.runtimeDirectory) return inputs.runtimeDirectory;
    if (auto cache = absoluteVariable(inputs.environment, "XDG_CACHE_HOME")) return cache;
    if (inputs.home) return *inputs.home / ".cache";
    return std::nullopt;
}

} // namespace

// The order of the branches is the precedence: override, test run, in-memory keys, data home,
// scratch. A test run that also holds its keys in memory therefore gets the VelmoraTests folder.
std::optional<AppPaths::RootDecision> AppPaths::decide(const Inputs& inputs) {
    using Kind = RootDecision::Kind;
    // The process id keeps two isolated processes apart: id 4242 under /run/user/1000 gives
    // /run/user/1000/VelmoraTests-4242.
    const auto pid = std::to_string(inputs.processID);
    if (const auto found = inputs.environment.find(overrideVariable);
        found != inputs.environment.end() && !found->second.empty()) {
        // Taken literally: a relative value resolves against the working folder, no tilde expansion.
        return RootDecision{Kind::override, std::filesystem::absolute(std::filesystem::path(found->second))};
    }
    const auto scratch = scratchParent(inputs);
    if (inputs.isRunningUnderTests) {
        if (!scratch) return std::nullopt;
        return RootDecision{Kind::testRun, *scratch / ("VelmoraTests-" + pid)};
    }
    if (inputs.keysInMemory) {
        if (!scratch) return std::nullopt;
        return RootDecision{Kind::keysInMemory, *scratch / ("Velmora-InMemoryKeys-" + pid)};
    }
    // A relative XDG_DATA_HOME is skipped, not resolved: with home /home/u the root becomes
    // /home/u/.local/share/Velmora.
    std::optional<std::filesystem::path> dataHome = absoluteVariable(inputs.environment, "XDG_DATA_HOME");
    if (!dataHome && inputs.home) dataHome = *inputs.home / ".local" / "share";
    if (dataHome) return RootDecision{Kind::container, *dataHome / "Velmora"};
    // Reached only without a home folder, so scratch is the runtime folder or XDG_CACHE_HOME. The
    // name carries no process id, so later launches compute the same path.
    if (!scratch) return std::nullopt;
    return RootDecision{Kind::noApplicationSupport, *scratch / "Velmora"};
}

AppPaths::Inputs AppPaths::currentInputs(bool keysInMemory) {
    Inputs inputs;
    inputs.environment = ProcessInfo::environment();
    inputs.isRunningUnderTests = isRunningUnderTests();
    inputs.keysInMemory = keysInMemory;
    inputs.processID = getpid();
    inputs.home = ProcessInfo::homeDirectory();
    inputs.runtimeDirectory = Files::usableRuntimeDirectory();
    return inputs;
}

const AppPaths::RootDecision& AppPaths::rootDecision() {
    static std::once_flag once;
    static std::optional<RootDecision> decision;
    // The testing mode is read on the first call alone; switching it afterwards cannot move the
    // root.
    std::call_once(once, [] {
        decision = decide(currentInputs(KeychainManager::isTestingMode()));
        const Logger logger("AppPaths");
        if (!decision) {
            logger.error("no home, runtime or cache folder — no data folder can be chosen");
            return;
        }
        switch (decision->kind) {
        case RootDecision::Kind::override:
            logger.notice("data root overridden by {}", {pub(overrideVariable)});
            break;
        case RootDecision::Kind::testRun:
            logger.notice("test process — data root isolated to a scratch directory");
            break;
        case RootDecision::Kind::keysInMemory:
            logger.notice("keys are held in memory — data root isolated to a scratch directory (CLIP-1201)");
            break;
        case RootDecision::Kind::container:
            break;
        case RootDecision::Kind::noApplicationSupport:
            logger.error("no data home folder — falling back to a scratch directory");
            break;
        }
    });
    // Thrown outside call_once on purpose: an exception leaving the callable would keep the flag
    // unset, and each later call would decide and log again. Here every call throws, but the error
    // is logged once.
    if (!decision) {
        throw DataFolderError("Velmora cannot find a folder of yours to keep its data in: neither a home folder nor "
                              "XDG_RUNTIME_DIR is available. Set VELMORA_DATA_DIR to a folder you own.");
    }
    return *decision;
}

const std::filesystem::path& AppPaths::root() { return rootDecision().folder; }

std::filesystem::path AppPaths::ensureDirectory(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    return folder;
}

// The checks run from existence to type, owner and mode, and the mode is changed only once the
// others have passed, so a refused folder is left as it was.
std::filesystem::path AppPaths::preparePrivateFolder(const std::filesystem::path& folder, const std::string& what) {
    const auto refuse = [&](const std::string& why) -> DataFolderError {
        return DataFolderError("Velmora will not use " + what + " " + folder.string() + ": " + why);
    };
    std::error_code error;
    // symlink_status looks at the link itself, so a dangling link counts as existing. It then
    // fails in stat and is refused, instead of being taken for a missing folder to create.
    if (!std::filesystem::exists(std::filesystem::symlink_status(folder, error))) {
        try {
            Files::ensurePrivateDirectory(folder);
        } catch (const std::exception& failure) {
            throw refuse(std::string("it cannot be created (") + failure.what() + ")");
        }
        return folder;
    }
    // Follow links to the real folder: that folder's owner and mode are what protect the data.
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) throw refuse(std::string("it cannot be read (") + std::strerror(errno) + ")");
    if (!S_ISDIR(info.st_mode)) throw refuse("it is not a folder");
    if (info.st_uid != ::geteuid()) throw refuse("it belongs to another user");
    // Tested before the chmod because others may already have put files in a folder they can write
    // to, and tightening it would not remove them. Mode 0755 passes and is tightened; 0775 is
    // refused.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) throw refuse("other users can write to it");
    // The 07777 mask includes the setuid, setgid and sticky bits, so 02700 is reset as well. A
    // folder already at 0700 needs no chmod.
    if ((info.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) {
        throw refuse(std::string("its permissions cannot be restricted (") + std::strerror(errno) + ")");
    }
    return folder;
}

} // namespace velmora
