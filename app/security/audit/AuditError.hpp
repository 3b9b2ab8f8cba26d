#pragma once

#include <stdexcept>
#include <string>

namespace velmora {

// A failure of the audit log's reading and exports. what() is the
// description shown to the user.
class AuditError : public std::runtime_error {
public:
    enum class Code { exportFailed, invalidDateRange };

    // "Audit export failed: " followed by the message.
    static AuditError exportFailed(std::string message);
    // "Invalid date range for audit export".
    static AuditError invalidDateRange();

    Code code() const { return code_; }
    // The message of exportFailed; empty for invalidDateRange.
    const std::string& message() const { return message_; }

    friend bool operator==(const AuditError& lhs, const AuditError& rhs) {
        return lhs.code_ == rhs.code_ && lhs.message_ == rhs.message_;
    }

private:
    AuditError(Code code, std::string message, const std::string& description);

    Code code_;
    std::string message_;
};

} // namespace velmora
