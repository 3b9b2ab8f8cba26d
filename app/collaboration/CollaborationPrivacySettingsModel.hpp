#pragma once

#include <string>
#include <vector>

namespace velmora {

// The collaboration privacy page: two visibility switches that always show as on. Nothing is
// kept behind them, so switching one off changes nothing and it returns to on.
struct CollaborationPrivacySettingsModel {
    static constexpr const char* title = "Privacy Settings";
    static constexpr const char* sectionHeader = "Visibility";

    struct Switch {
        std::string label;
        bool isOn = true;
        bool operator==(const Switch&) const = default;
    };
    // "Show Online Status", then "Show Activity Status".
    static std::vector<Switch> switches();
};

} // namespace velmora
