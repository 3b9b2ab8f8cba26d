#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// What this build is: the version it was built as, the commit of the sources it was built
// from and the GNU build id of the running executable. About, the diagnostics, the feedback
// header, the export, the crash records and the User-Agent of our requests all read it here.
class BuildIdentity {
public:
    // How many hex digits of the commit name the build ("d7e0e578230f").
    static constexpr std::size_t buildTextDigits = 12;

    // The project version the build was made from ("0.1.0").
    static const std::string& version();
    // The lower-case hex of the running executable's NT_GNU_BUILD_ID note, read once;
    // empty when the executable carries none.
    static const std::string& executableBuildIdHex();
    // The packager's build number (a whole number that grows with every release), as the
    // build was configured with it; nullopt when it was given none.
    static std::optional<std::string> buildNumber();
    // The commit the sources were checked out at when this was built: its first 12 hex digits,
    // or "unknown" for a build from sources outside git (a tarball).
    static const std::string& sourceRevision();
    // The build as it is shown and sent (About, the diagnostics, the feedback header, the
    // export's generator): the source revision.
    static std::string buildText();

    // One object the loader has mapped into this process.
    struct LoadedObject {
        std::string name;                  // as the loader names it; empty for the executable
        std::uint64_t loadAddress = 0;     // what its own addresses are moved by
        std::uint64_t executableStart = 0; // the span of its executable segments,
        std::uint64_t executableEnd = 0;   // start >= end when it has none
        std::vector<std::uint8_t> buildId; // empty when it has no build-id note
    };
    // The objects mapped now, the executable first, at most `limit` of them. Allocates:
    // never call it from a signal handler.
    static std::vector<LoadedObject> loadedObjects(std::size_t limit = SIZE_MAX);

    // The NT_GNU_BUILD_ID in a block of ELF notes (a PT_NOTE segment in memory or an
    // SHT_NOTE section of a file); empty when there is none. Every length is checked
    // against `size` before it is followed.
    static std::vector<std::uint8_t> buildIdFromNotes(const std::uint8_t* notes, std::size_t size);
};

} // namespace velmora
