#pragma once

#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Dates.hpp"

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>

namespace velmora {

// Private working folders for files that exist on disk only briefly: the
// export staging folder, one scope folder per purpose and use, and a launch
// sweep of scopes an earlier run left behind. Everything lives in the
// container "Velmora-Scratch", which is never in a shared temporary folder:
//
//   $VELMORA_DATA_DIR/Velmora-Scratch   when VELMORA_DATA_DIR is set and not empty
//   $XDG_RUNTIME_DIR/Velmora-Scratch    when the runtime folder is ours and closed
//   <data folder>/Velmora-Scratch       otherwise ($XDG_DATA_HOME/Velmora)
//
// Folders are made 0700 and checked to be ours and not links; files 0600.
class ScratchPaths {
public:
    static constexpr const char* containerName = "Velmora-Scratch";
    static constexpr const char* exportStagingName = "export-staging";

    struct Scope {
        std::filesystem::path directory;
        std::string purpose;

        // Writes the bytes atomically as the scope's file `name` (a plain file
        // name), replacing an earlier one, with permissions 0600.
        std::filesystem::path write(std::span<const std::uint8_t> bytes, const std::string& name) const;
        // Removes the scope folder with everything in it; never fails.
        void dispose() const;
    };

    static std::filesystem::path container();
    // The export staging folder, made when absent.
    static std::filesystem::path exportStaging();
    // A new folder "<purpose>-<UUID>" in the container.
    static Scope makeScope(const std::string& purpose);
    // Removes the container's entries (not the export staging folder) last
    // modified more than `ageSeconds` before `now`; returns how many.
    static std::size_t sweepStale(double ageSeconds, Date now);
};

} // namespace velmora
