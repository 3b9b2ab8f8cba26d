#pragma once

#include "app/selftest/SelfTestReporter.hpp"

#include <string>
#include <vector>

namespace velmora::testing {

// Keeps every line a check reports, as the self-test log would hold them.
class RecordingReporter : public SelfTestReporter {
public:
    bool assertThat(bool condition, const std::string& message) override {
        lines.push_back((condition ? "✅ SELFTEST: " : "❌ SELFTEST: ") + message);
        if (!condition) ++failures;
        return condition;
    }
    void recordMarker(const std::string& line) override { lines.push_back(line); }

    std::vector<std::string> lines;
    int failures = 0;
};

} // namespace velmora::testing
