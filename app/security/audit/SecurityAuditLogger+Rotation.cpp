#include "app/security/audit/SecurityAuditLogger.hpp"

#include "platform/foundation/Files.hpp"
#include "platform/foundation/RawDeflate.hpp"
#include "platform/runtime/SerialQueue.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <system_error>

namespace velmora {

namespace {

// A day file is rotated just above 10 MiB; reading allows ample room.
constexpr std::uint64_t maxAuditFileBytes = 64ull * 1024 * 1024;

// Where a rotated audit file stands among the others: the rotation moment its name carries and
// the number of the rotation within that second (0 for the first, which has none).
struct RotationOrder {
    std::int64_t seconds = 0;
    std::int64_t counter = 0;
    auto operator<=>(const RotationOrder&) const = default;
};

// Decimal digits only, at most 18 of them.
std::optional<std::int64_t> rotationNumber(std::string_view digits) {
    if (digits.empty() || digits.size() > 18) return std::nullopt;
    std::int64_t value = 0;
    for (const char digit : digits) {
        if (digit < '0' || digit > '9') return std::nullopt;
        value = value * 10 + (digit - '0');
    }
    return value;
}

// The order of a rotated audit file, "audit_yyyy-MM-dd_<seconds>.log" or, for a later rotation
// within the same second, "audit_yyyy-MM-dd_<seconds>_<n>.log", either optionally followed by
// ".gz"; nothing for any other name.
std::optional<RotationOrder> rotationOrder(const std::string& name) {
    std::string_view rest = name;
    if (rest.ends_with(".gz")) rest.remove_suffix(3);
    if (!rest.starts_with("audit_") || !rest.ends_with(".log")) return std::nullopt;
    rest.remove_prefix(6);
    rest.remove_suffix(4);
    // yyyy-MM-dd_<digits>[_<digits>]
    if (rest.size() < 12 || rest[4] != '-' || rest[7] != '-' || rest[10] != '_') return std::nullopt;
    for (std::size_t index : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (rest[index] < '0' || rest[index] > '9') return std::nullopt;
    }
    rest.remove_prefix(11);
    const auto bar = rest.find('_');
    const auto seconds = rotationNumber(rest.substr(0, bar));
    if (!seconds) return std::nullopt;
    if (bar == std::string_view::npos) return RotationOrder{*seconds, 0};
    const auto counter = rotationNumber(rest.substr(bar + 1));
    if (!counter || *counter == 0) return std::nullopt;
    return RotationOrder{*seconds, *counter};
}

// Rotations within one second beyond this many wait for the next second.
constexpr std::int64_t maxRotationsPerSecond = 1000;

bool rotationNameTaken(const std::filesystem::path& file) {
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(file, ignored));
}

// Moves a file to a name that must not exist yet.
void moveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
    if (errno != EINVAL && errno != ENOSYS) {
        throw std::system_error(errno, std::generic_category(), "move to " + to.filename().string());
    }
    // A file system without that rename: a second link, then the first one goes.
    if (::link(from.c_str(), to.c_str()) != 0) {
        throw std::system_error(errno, std::generic_category(), "move to " + to.filename().string());
    }
    if (::unlink(from.c_str()) != 0) {
        const int error = errno;
        ::unlink(to.c_str());
        throw std::system_error(error, std::generic_category(), "move from " + from.filename().string());
    }
}

} // namespace

void SecurityAuditLogger::checkLogRotation() {
    environment_.auditQueue.sync([this] { rotateIfNeeded(); });
}

void SecurityAuditLogger::rotateIfNeeded() {
    struct stat info {};
    if (::stat(currentLogFile().c_str(), &info) != 0) return;
    if (static_cast<std::uint64_t>(info.st_size) > maxLogFileSize) rotateLogFile();
}

void SecurityAuditLogger::rotateLogFile() {
    const Date moment = now();
    const auto seconds = static_cast<std::int64_t>(std::floor(moment.timeIntervalSince1970()));
    const std::string stem = "audit_" + dayStamp().format(moment) + "_" + std::to_string(seconds);
    const auto directory = environment_.auditLogDirectory;
    // A file rotated earlier this second, compressed or not, keeps its name: this one is numbered
    // after it.
    std::string rotatedName;
    for (std::int64_t counter = 0; counter < maxRotationsPerSecond; ++counter) {
        std::string candidate = stem;
        if (counter > 0) {
            candidate += '_';
            candidate += std::to_string(counter);
        }
        candidate += ".log";
        if (!rotationNameTaken(directory / candidate) && !rotationNameTaken(directory / (candidate + ".gz"))) {
            rotatedName = candidate;
            break;
        }
    }
    if (rotatedName.empty()) {
        logger_.error("Failed to rotate audit log: {} rotations this second already", {pub(maxRotationsPerSecond)});
        return;
    }
    const auto rotated = directory / rotatedName;
    const auto compressed = directory / (rotatedName + ".gz");
    try {
        moveWithoutReplacing(currentLogFile(), rotated);
    } catch (const std::exception& error) {
        logger_.error("Failed to rotate audit log: {}", {pub(error.what())});
        return;
    }
    compressLogFile(rotated);
    std::error_code error;
    if (std::filesystem::exists(compressed, error)) {
        registerRotatedFile(compressed);
    } else if (std::filesystem::exists(rotated, error)) {
        registerRotatedFile(rotated);
    }
    cleanOldLogs();
    logger_.info("Rotated audit log to: {}", {pub(rotatedName)});
}

void SecurityAuditLogger::compressLogFile(const std::filesystem::path& file) {
    Bytes plain;
    try {
        plain = Files::readFile(file, maxAuditFileBytes);
    } catch (const std::exception& error) {
        logger_.error("Failed to compress log file: {}", {pub(error.what())});
        return;
    }
    const auto packed = RawDeflate::compress(plain);
    if (!packed) return;
    auto target = file;
    target += ".gz";
    try {
        Files::atomicWrite(target, *packed);
    } catch (const std::exception& error) {
        logger_.error("Failed to compress log file: {}", {pub(error.what())});
        return;
    }
    std::error_code error;
    if (!std::filesystem::remove(file, error) && error) {
        logger_.error("Failed to compress log file: {}", {pub(error.message())});
    }
}

void SecurityAuditLogger::cleanOldLogs() {
    // Only rotated audit files are pruned: today's and earlier day files, the
    // last-hash file and anything else in the folder stay.
    struct Candidate {
        std::filesystem::path path;
        std::string name;
        RotationOrder rotatedAt;
    };
    std::vector<Candidate> candidates;
    try {
        for (const auto& entry : std::filesystem::directory_iterator(environment_.auditLogDirectory)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(".")) continue;
            std::error_code ignored;
            if (!entry.is_regular_file(ignored)) continue;
            if (const auto order = rotationOrder(name)) candidates.push_back({entry.path(), name, *order});
        }
    } catch (const std::exception& error) {
        logger_.error("Failed to clean old logs: {}", {pub(error.what())});
        return;
    }
    if (candidates.size() <= maxLogFiles) return;
    // Newest first: by the rotation moment and number the name carries, then by name.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& lhs, const Candidate& rhs) {
        if (lhs.rotatedAt != rhs.rotatedAt) return lhs.rotatedAt > rhs.rotatedAt;
        return lhs.name > rhs.name;
    });
    std::vector<std::string> removed;
    for (std::size_t index = maxLogFiles; index < candidates.size(); ++index) {
        std::error_code error;
        if (!std::filesystem::remove(candidates[index].path, error) && error) {
            logger_.error("Failed to clean old logs: {}", {pub(error.message())});
            break; // the files already removed still leave the inventory
        }
        removed.push_back(candidates[index].name);
        logger_.info("Removed old audit log: {}", {pub(candidates[index].name)});
    }
    unregisterRotatedFiles(removed);
}

} // namespace velmora
