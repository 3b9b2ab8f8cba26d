/*
 * Turns audit events into CSV text and stores export text under a file name not yet taken. The two
 * steps are independent: writeUnique takes finished text of whatever format and returns the path
 * it settled on.
 */
#include "app/security/audit/AuditLogExportFiles.hpp"

#include "platform/foundation/FileError.hpp"
#include "platform/foundation/Files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace velmora {

namespace {

// Quotes the whole field and doubles inner quotes, so commas and line breaks stay inside one
// column: a"b becomes "a""b".
std::string csvField(std::string_view field) {
    std::string text = "\"";
    for (const char character : field) {
        if (character == '"') text.push_back('"');
        text.push_back(character);
    }
    text.push_back('"');
    return text;
}

} // namespace

std::string AuditLogExportFiles::csvText(const std::vector<SecurityAuditEvent>& events,
                                         std::string_view detailSeparator) {
    std::string text = "Timestamp,Event Type,Severity,User ID,Session ID,Details\n";
    for (const auto& event : events) {
        std::string details;
        for (const auto& [key, value] : event.details) {
            // With "=" as separator, the details a: 1 and b: 2 become a=1; b=2 in a single column.
            if (!details.empty()) details += "; ";
            details += key;
            details += detailSeparator;
            details += value;
        }
        text += csvField(event.timestamp.iso8601String()) + "," + csvField(SecurityAuditEvent::rawValue(event.type)) +
                "," + csvField(SecurityAuditEvent::rawValue(event.severity)) + "," + csvField(event.userId) + "," +
                csvField(event.sessionId) + "," + csvField(details) + "\n";
    }
    return text;
}

std::filesystem::path AuditLogExportFiles::writeUnique(const std::filesystem::path& directory,
                                                       const std::string& stem, const std::string& extension,
                                                       std::string_view text) {
    Files::ensurePrivateDirectory(directory);
    for (int attempt = 1;; ++attempt) {
        std::string name = stem;
        // The first try uses the plain stem; the second appends _2, the third _3.
        if (attempt > 1) name.append("_").append(std::to_string(attempt));
        name.append(extension);
        const auto file = directory / name;
        // Claiming the name first keeps two exports of one second apart.
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            // Only a taken name leads to another try, and the 10000th attempt gives up; other
            // failures throw at once.
            if (errno == EEXIST && attempt < 10000) continue;
            throw FileError(FileError::Reason::io, "create", file, errno);
        }
        ::close(fd);
        try {
            Files::atomicWrite(file, text);
        } catch (...) {
            ::unlink(file.c_str());
            // The claimed file is removed first, so a failed write leaves no empty export behind.
            throw;
        }
        return file;
    }
}

} // namespace velmora
