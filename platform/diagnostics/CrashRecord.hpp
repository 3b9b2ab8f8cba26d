#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velmora {

// The record the crash handler leaves in the data folder when the program dies of a
// signal, and its reading at the next launch.
//
// Layout (little-endian as the machine writes it; the handler writes it with write(2)):
//   header      magic "VLCRASH1", layout version, signal, signal code, thread id,
//               fault address, crash time (seconds since 1970), counts and lengths
//   version     the application version, `versionLength` bytes
//   frames      `frameCount` return addresses, 8 bytes each, the crashing one first
//   objects     `objectCount` mapped objects: load address, executable range,
//               build id length and bytes (at most 32), name length and bytes
//
// Reading is bounded before anything is trusted: the whole record is at most
// `maximumRecordBytes`, every count and length has its own cap, and a record whose
// lengths do not add up to its size is refused.
struct CrashRecord {
    static constexpr char magic[8] = {'V', 'L', 'C', 'R', 'A', 'S', 'H', '1'};
    static constexpr std::uint32_t layoutVersion = 1;
    static constexpr std::size_t maximumFrames = 128;
    static constexpr std::size_t maximumObjects = 512;
    static constexpr std::size_t maximumBuildIdBytes = 32;
    static constexpr std::size_t maximumNameBytes = 255;
    static constexpr std::size_t maximumVersionBytes = 64;
    static constexpr std::size_t maximumRecordBytes = 512 * 1024;

    struct LoadedObject {
        std::uint64_t loadAddress = 0;
        std::uint64_t executableStart = 0;
        std::uint64_t executableEnd = 0;
        std::vector<std::uint8_t> buildId;
        // The object's file as the loader named it (a path; the executable's may be empty).
        std::string name;
        bool operator==(const LoadedObject&) const = default;
    };

    std::int32_t signal = 0;
    std::int32_t signalCode = 0;
    std::uint32_t threadId = 0;
    std::uint64_t faultAddress = 0;
    std::int64_t crashedAtUnixSeconds = 0;
    std::string applicationVersion;
    std::vector<std::uint64_t> frames;
    std::vector<LoadedObject> objects;

    bool operator==(const CrashRecord&) const = default;

    // The object whose executable range holds `address`, or null.
    const LoadedObject* objectContaining(std::uint64_t address) const;
};

// The fixed part at the head of a record, exactly as written.
struct CrashRecordHeader {
    char magic[8];
    std::uint32_t layoutVersion;
    std::int32_t signal;
    std::int32_t signalCode;
    std::uint32_t threadId;
    std::uint64_t faultAddress;
    std::int64_t crashedAtUnixSeconds;
    std::uint32_t versionLength;
    std::uint32_t frameCount;
    std::uint32_t objectCount;
    std::uint32_t reserved;
};

// The fixed part in front of each loaded object's build id and name.
struct CrashRecordObjectHead {
    std::uint64_t loadAddress;
    std::uint64_t executableStart;
    std::uint64_t executableEnd;
    std::uint32_t buildIdLength;
    std::uint32_t nameLength;
};

// A decoded record, or why it was refused (a short fixed phrase, safe to log).
struct CrashRecordDecoding {
    std::optional<CrashRecord> record;
    std::string refusal;
};

CrashRecordDecoding decodeCrashRecord(std::span<const std::uint8_t> bytes);

// The bytes the handler would write for `record` (tests and the handler's own
// pre-computed object table use it; counts above the caps are cut to them).
std::vector<std::uint8_t> encodeCrashRecord(const CrashRecord& record);

} // namespace velmora
