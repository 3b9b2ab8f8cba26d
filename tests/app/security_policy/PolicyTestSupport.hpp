/*
 * Gives the policy tests text-to-Bytes conversion and two recorders, one for audit events and one
 * for log lines. Each recorder appends to a public vector in arrival order, which a test reads
 * after running the code under test. The log recorder swaps the global Logger sink for its own
 * lifetime, so nested instances must be destroyed in reverse order of creation.
 */
#pragma once

#include "app/model/SecurityAuditSink.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Logger.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::policytest {

inline Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }
inline std::string textOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

class RecordingAuditSink final : public SecurityAuditSink {
public:
    void logSecurityEvent(const SecurityAuditEvent& event) override { events.push_back(event); }
    std::vector<SecurityAuditEvent> events;
};

// Captures every log line (level, category, message) while it lives.
class CapturedLog {
public:
    CapturedLog() {
        previous_ = Logger::setSink(
            [this](LogLevel level, const std::string&, const std::string& category, const std::string& message) {
                lines.push_back({level, category + ": " + message});
            });
    }
    ~CapturedLog() { Logger::setSink(previous_); }
    // The installed sink captures this, so the object must stay where it was built; deleting the
    // copies also suppresses the moves.
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    bool contains(std::string_view text) const {
        for (const auto& line : lines) {
            if (line.second.find(text) != std::string::npos) return true;
        }
        return false;
    }

    std::vector<std::pair<LogLevel, std::string>> lines;

private:
    Logger::Sink previous_;
};

} // namespace velmora::policytest
