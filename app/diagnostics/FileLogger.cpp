/*
 * Deletes a leftover debug log when the shared logger is first used, and otherwise only provides
 * that logger.
 */
#include "app/diagnostics/FileLogger.hpp"

#include "platform/foundation/ProcessInfo.hpp"

#include <system_error>

namespace velmora {

FileLogger& FileLogger::shared() {
    static FileLogger instance;
    return instance;
}

FileLogger::FileLogger() {
    if (const auto home = ProcessInfo::homeDirectory()) removeStaleDebugLog(*home);
}

bool FileLogger::removeStaleDebugLog(const std::filesystem::path& folder) {
    const auto target = folder / "Velmora_debug.log";
    std::error_code error;
    // symlink_status looks at the link itself, so a dangling link also counts as present and is
    // removed without touching its target.
    if (!std::filesystem::exists(std::filesystem::symlink_status(target, error))) return false;
    std::filesystem::remove(target, error);
    return !std::filesystem::exists(std::filesystem::symlink_status(target, error));
}

} // namespace velmora
