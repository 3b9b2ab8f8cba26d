/*
 * Keeps short-lived files in private folders under one container. makeScope gives each caller a
 * folder of its own, which Scope::write fills and dispose deletes. Scopes that were not disposed
 * of are left to sweepStale, which goes by age and passes over the export staging folder.
 */
#include "app/crypto/storage/ScratchPaths.hpp"

#include "platform/foundation/FileError.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/Uuid.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <system_error>

namespace velmora {

namespace {

namespace fs = std::filesystem;

const Logger& scratchPathsLogger() {
    static const Logger instance("ScratchPaths");
    return instance;
}

// Only absolute values count. XDG_DATA_HOME=/d gives /d/Velmora; a relative one is ignored in
// favour of HOME, and a missing or relative HOME throws.
fs::path dataFolderFallback() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
        return fs::path(data) / "Velmora";
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') throw FileError(FileError::Reason::io, "find", "the data folder", ENOENT);
    return fs::path(home) / ".local" / "share" / "Velmora";
}

} // namespace

// The environment is read on each call, so changing it moves the container for later calls, while
// existing scopes keep their stored path.
fs::path ScratchPaths::container() {
    if (const char* override = std::getenv("VELMORA_DATA_DIR"); override != nullptr && *override != '\0') {
        return fs::path(override) / containerName;
    }
    if (const auto runtime = Files::usableRuntimeDirectory()) return *runtime / containerName;
    return dataFolderFallback() / containerName;
}

fs::path ScratchPaths::exportStaging() {
    // The container is checked too: a link there would carry the folder elsewhere.
    const fs::path base = container();
    Files::ensurePrivateDirectory(base);
    const fs::path folder = base / exportStagingName;
    Files::ensurePrivateDirectory(folder);
    return folder;
}

ScratchPaths::Scope ScratchPaths::makeScope(const std::string& purpose) {
    if (!Files::isPlainName(purpose)) throw FileError(FileError::Reason::invalidName, "create", purpose);
    const fs::path base = container();
    Files::ensurePrivateDirectory(base);
    // The random part keeps two scopes with the same purpose apart.
    const fs::path folder = base / (purpose + "-" + Uuid::random().uuidString());
    Files::ensurePrivateDirectory(folder);
    return Scope{folder, purpose};
}

fs::path ScratchPaths::Scope::write(std::span<const std::uint8_t> bytes, const std::string& name) const {
    // Checked before joining, because an absolute name on the right of the path operator would
    // replace the directory.
    if (!Files::isPlainName(name)) throw FileError(FileError::Reason::invalidName, "write", name);
    const fs::path file = directory / name;
    Files::atomicWrite(file, bytes, 0600);
    return file;
}

// Errors are swallowed, and a second call finds nothing to remove and does no harm.
void ScratchPaths::Scope::dispose() const {
    std::error_code ignored;
    fs::remove_all(directory, ignored);
}

std::size_t ScratchPaths::sweepStale(double ageSeconds, Date now) {
    std::error_code error;
    fs::directory_iterator entries(container(), error);
    // A container that does not exist yet ends here, with nothing swept.
    if (error) return 0;
    const double cutoff = now.timeIntervalSince1970() - ageSeconds;
    std::size_t removed = 0;
    for (const auto& entry : entries) {
        if (entry.path().filename() == exportStagingName) continue;
        struct stat st {};
        // Takes the time of a link itself, not its target's; an entry that vanished meanwhile is
        // skipped.
        if (::lstat(entry.path().c_str(), &st) != 0) continue;
        const double modified =
            static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
        // Only strictly older entries go: with now at 1000 and an age of 600 the cutoff is 400, so
        // 399.5 is removed and 400 stays.
        if (!(modified < cutoff)) continue;
        std::error_code removal;
        // remove_all never follows a link: a link entry is removed, not its target.
        if (fs::remove_all(entry.path(), removal) > 0 && !removal) ++removed;
    }
    if (removed > 0) scratchPathsLogger().debug("Swept {} stale scratch scope(s)", {pub(removed)});
    return removed;
}

} // namespace velmora
