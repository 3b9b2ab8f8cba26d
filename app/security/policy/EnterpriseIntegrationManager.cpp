/*
 * Loads an administrator policy from a root-owned JSON file. managedAdminPolicy drives the work:
 * readManagedFile checks and reads the bytes, the text is parsed and the policy entry looked up,
 * and decodePolicy turns that entry into an AdminPolicy. A failure at any stage ends in no policy
 * with the reason logged, while an absent file, an absent key or an entry of another type passes
 * without a log line.
 */
#include "app/security/policy/EnterpriseIntegrationManager.hpp"

#include "platform/foundation/JSONReading.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace velmora {

namespace {

// Why a managed file's status makes it unfit to hold policy, or nullptr.
const char* managedFileRefusal(const struct stat& status) {
    // Can match only the lstat result: fstat describes the opened file, and O_NOFOLLOW keeps that
    // from being a link.
    if (S_ISLNK(status.st_mode)) return "it is a symbolic link";
    if (!S_ISREG(status.st_mode)) return "it is not a regular file";
    if (status.st_uid != 0) return "it is not owned by root";
    // One write bit for group or others is enough: mode 0664 is refused, 0644 passes.
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "it is writable by others than its owner";
    // The limit itself is allowed: 65536 bytes pass, 65537 do not.
    if (status.st_size < 0 ||
        static_cast<std::uint64_t>(status.st_size) > EnterpriseIntegrationManager::maximumFileSize) {
        return "it is too large";
    }
    return nullptr;
}

// Owns one descriptor and closes it on every return path of readManagedFile. Copying is deleted
// because two owners would close the same number twice. A negative value, left by a failed open,
// is not closed.
class ManagedFileDescriptor {
public:
    explicit ManagedFileDescriptor(int fd) : fd_(fd) {}
    ~ManagedFileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    ManagedFileDescriptor(const ManagedFileDescriptor&) = delete;
    ManagedFileDescriptor& operator=(const ManagedFileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

EnterpriseIntegrationManager::EnterpriseIntegrationManager(std::filesystem::path managedPolicyPath)
    : path_(std::move(managedPolicyPath)) {}

std::optional<std::string> EnterpriseIntegrationManager::readManagedFile() const {
    struct stat linkStatus {};
    if (::lstat(path_.c_str(), &linkStatus) != 0) {
        // These two codes mean that the file or a directory on its path does not exist, which is
        // simply an unmanaged device and not worth an error line.
        if (errno != ENOENT && errno != ENOTDIR) {
            logger_.error("Managed policy file unreadable: {}", {pub(std::strerror(errno))});
        }
        return std::nullopt;
    }
    if (const char* refusal = managedFileRefusal(linkStatus)) {
        logger_.error("Managed policy file refused: {}", {pub(refusal)});
        return std::nullopt;
    }
    // O_NOFOLLOW makes the call fail if the last path component has become a link. O_NONBLOCK
    // keeps it from waiting on a FIFO without a writer, O_NOCTTY from acquiring a controlling
    // terminal, and O_CLOEXEC closes the handle in programs started by exec.
    ManagedFileDescriptor file(::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.get() < 0) {
        logger_.error("Managed policy file unreadable: {}", {pub(std::strerror(errno))});
        return std::nullopt;
    }
    // The path may have been replaced between the two looks: judge what was opened.
    struct stat openStatus {};
    if (::fstat(file.get(), &openStatus) != 0) {
        logger_.error("Managed policy file unreadable: {}", {pub(std::strerror(errno))});
        return std::nullopt;
    }
    // Device and inode together identify a file, so a difference in either means the handle
    // belongs to another file than the one lstat saw.
    if (openStatus.st_dev != linkStatus.st_dev || openStatus.st_ino != linkStatus.st_ino) {
        logger_.error("Managed policy file refused: {}", {pub("it changed while it was opened")});
        return std::nullopt;
    }
    // Even the same inode can have a new owner, mode or size since lstat, so the rules run again
    // on the handle.
    if (const char* refusal = managedFileRefusal(openStatus)) {
        logger_.error("Managed policy file refused: {}", {pub(refusal)});
        return std::nullopt;
    }
    std::string contents;
    char buffer[4096];
    while (true) {
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0) {
            // A signal arrived before any data was read; the read is repeated instead of giving up
            // the policy.
            if (errno == EINTR) continue;
            logger_.error("Managed policy file unreadable: {}", {pub(std::strerror(errno))});
            return std::nullopt;
        }
        if (count == 0) break;
        contents.append(buffer, static_cast<std::size_t>(count));
        // The size checked earlier was only a snapshot. This stops a file that grows during
        // reading, so contents never holds more than the limit plus one buffer.
        if (contents.size() > maximumFileSize) {
            logger_.error("Managed policy file refused: {}", {pub("it is too large")});
            return std::nullopt;
        }
    }
    return contents;
}

std::optional<AdminPolicy> EnterpriseIntegrationManager::managedAdminPolicy(Date now) const {
    const auto contents = readManagedFile();
    if (!contents) return std::nullopt;
    const auto suite = JSONReading::parseIfValid(*contents);
    if (!suite || !suite->is_object()) {
        logger_.error("Managed policy file refused: {}", {pub("it is not a JSON object")});
        return std::nullopt;
    }
    const auto entry = suite->find(managedPolicyKey);
    if (entry == suite->end()) return std::nullopt;
    if (entry->is_object()) return decodePolicy(*entry, now);
    // The string form is JSON text inside JSON and needs a second parse. If that text is valid but
    // no object, decodePolicy still refuses it, because find on a non-object yields end().
    if (entry->is_string()) {
        const auto policy = JSONReading::parseIfValid(entry->get_ref<const std::string&>());
        if (!policy) {
            logger_.error("Failed to decode managed admin policy: {}", {pub("the policy is not valid JSON")});
            return std::nullopt;
        }
        return decodePolicy(*policy, now);
    }
    return std::nullopt;
}

std::optional<AdminPolicy> EnterpriseIntegrationManager::decodePolicy(const nlohmann::json& value, Date now) const {
    std::string failure;
    auto policy = AdminPolicy::fromJSON(value, AdminPolicy::DateCoding::iso8601, now, &failure);
    if (policy) {
        // Left out, the switch would read as "off" and silently lift an enabled local policy.
        const auto isEnabled = value.find("isEnabled");
        // An explicit null counts as missing. Setting failure here lets this refusal leave through
        // the same log call as a decoding error.
        if (isEnabled == value.end() || isEnabled->is_null()) {
            policy.reset();
            failure = "isEnabled is missing";
        }
    }
    if (!policy) {
        logger_.error("Failed to decode managed admin policy: {}", {pub(failure)});
        return std::nullopt;
    }
    logger_.info("Loaded managed admin policy override");
    return policy;
}

} // namespace velmora
