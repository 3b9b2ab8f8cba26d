#include "app/security/protection/ScreenObservationDetectors.hpp"

#include "platform/foundation/Text.hpp"

#include <algorithm>

namespace velmora {

namespace {

bool detectorsContainIgnoringCase(const std::string& loweredHaystack, const std::string& needle) {
    return loweredHaystack.find(Text::lowercased(needle)) != std::string::npos;
}

} // namespace

const std::set<std::string>& CapturingWindowDetector::capturingOwnerNames() {
    // Window classes of the capture tools of Linux desktops: GNOME's and KDE's
    // screenshot tools, Flameshot, Shutter, Ksnip, OBS Studio.
    static const std::set<std::string> names{"gnome-screenshot",
                                             "org.gnome.Screenshot",
                                             "spectacle",
                                             "org.kde.spectacle",
                                             "flameshot",
                                             "Shutter",
                                             "ksnip",
                                             "OBS Studio",
                                             "obs"};
    return names;
}

const std::set<std::string>& CapturingWindowDetector::normalizedCapturingOwnerNames() {
    static const std::set<std::string> names = [] {
        std::set<std::string> lowered;
        for (const auto& name : capturingOwnerNames()) lowered.insert(Text::lowercased(name));
        return lowered;
    }();
    return names;
}

bool CapturingWindowDetector::isCapturingWindowVisible(
    const std::optional<std::vector<WindowDescription>>& windowInfo) {
    if (!windowInfo) return false;
    const auto& names = normalizedCapturingOwnerNames();
    return std::any_of(windowInfo->begin(), windowInfo->end(), [&names](const WindowDescription& window) {
        return window.ownerName && names.contains(Text::lowercased(*window.ownerName));
    });
}

const std::set<std::string>& RecordingApplicationDetector::recorderIdentifiers() {
    static const std::set<std::string> identifiers{
        "obs",         "simplescreenrec", "kazam",           "peek", "vokoscreenNG", "vokoscreen", "kooha",
        "wf-recorder", "gpu-screen-reco", "recordmydesktop",
    };
    return identifiers;
}

bool RecordingApplicationDetector::isAnyRecorderRunning(const std::vector<RunningApplication>& applications) {
    const auto& identifiers = recorderIdentifiers();
    return std::any_of(applications.begin(), applications.end(), [&identifiers](const RunningApplication& app) {
        return app.identifier && identifiers.contains(*app.identifier);
    });
}

const std::vector<VideoCallShareDetector::Rule>& VideoCallShareDetector::defaultRules() {
    // Owners are window classes; Zoom draws its sharing frame as a window of its own.
    static const std::vector<Rule> rules{
        {"Zoom",
         {"zoom"},
         {"zoom share", "sharing frame", "sharing your screen", "you are sharing", "you are screen sharing",
          "cpt_frame"}},
        {"Microsoft Teams",
         {"Microsoft Teams", "MSTeams", "teams-for-linux"},
         {"you're sharing", "stop sharing", "sharing your screen"}},
        {"Cisco Webex",
         {"Webex", "Cisco Webex Meetings"},
         {"you're sharing", "stop sharing", "sharing your screen", "sharing content"}},
        {"Browser (Meet / WebRTC)",
         {"Google-chrome", "Chromium", "Brave-browser", "Microsoft-edge", "Vivaldi", "Opera", "firefox"},
         {"is sharing your screen", "is sharing a window", "sharing indicator"}},
    };
    return rules;
}

bool VideoCallShareDetector::isSharing(const std::optional<std::vector<WindowDescription>>& windowInfo,
                                       const std::vector<Rule>& rules) {
    if (!windowInfo) return false;
    for (const auto& window : *windowInfo) {
        if (!window.ownerName || !window.windowName || window.windowName->empty()) continue;
        const auto owner = Text::lowercased(*window.ownerName);
        const auto title = Text::lowercased(*window.windowName);
        for (const auto& rule : rules) {
            const auto ownerMatches =
                std::any_of(rule.ownerTokens.begin(), rule.ownerTokens.end(),
                            [&owner](const auto& t) { return detectorsContainIgnoringCase(owner, t); });
            if (!ownerMatches) continue;
            const auto titleMatches =
                std::any_of(rule.titleTokens.begin(), rule.titleTokens.end(),
                            [&title](const auto& t) { return detectorsContainIgnoringCase(title, t); });
            if (titleMatches) return true;
        }
    }
    return false;
}

} // namespace velmora
