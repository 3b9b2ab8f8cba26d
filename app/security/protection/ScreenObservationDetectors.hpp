#pragma once

#include "app/security/protection/ScreenWindowList.hpp"

#include <set>
#include <string>
#include <vector>

namespace velmora {

// A window whose owner is a screenshot or capture tool. The owner's whole name
// must match, in any letter case.
struct CapturingWindowDetector {
    static const std::set<std::string>& capturingOwnerNames();
    static const std::set<std::string>& normalizedCapturingOwnerNames();
    static bool isCapturingWindowVisible(const std::optional<std::vector<WindowDescription>>& windowInfo);
};

// A known screen recorder running, by its exact (case-sensitive) process name.
// Process names are cut to 15 bytes by the kernel; the list holds them so.
struct RecordingApplicationDetector {
    static const std::set<std::string>& recorderIdentifiers();
    static bool isAnyRecorderRunning(const std::vector<RunningApplication>& applications);
};

// A video-call or browser window that says the screen is being shared: an
// owner holding one of a rule's owner tokens and a title holding one of its
// title tokens, both compared without regard to case.
struct VideoCallShareDetector {
    struct Rule {
        std::string name = {};
        std::vector<std::string> ownerTokens = {};
        std::vector<std::string> titleTokens = {};
    };

    static const std::vector<Rule>& defaultRules();
    static bool isSharing(const std::optional<std::vector<WindowDescription>>& windowInfo,
                          const std::vector<Rule>& rules);
};

} // namespace velmora
