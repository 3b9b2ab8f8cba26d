#pragma once

#include <string>

namespace velmora {

// Where every check of the self test reports: one assertion or one line of the log at a time.
// The harness implements it; each check takes it by reference and reports only through it.
class SelfTestReporter {
public:
    virtual ~SelfTestReporter() = default;

    // Counts a failure when `condition` is false, writes "✅ SELFTEST: " or "❌ SELFTEST: " and
    // the message, and returns the condition.
    virtual bool assertThat(bool condition, const std::string& message) = 0;
    // Appends one line, composed in full by the caller ("🧪 SELFTEST: …", "⏭️ SELFTEST: Skipped …",
    // "⚠️ SELFTEST: …").
    virtual void recordMarker(const std::string& line) = 0;
};

} // namespace velmora
