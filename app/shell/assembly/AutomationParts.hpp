#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

namespace velmora {

class AdminPolicyManager;
class AgentHistory;
class AutomationServer;
class Executor;
class ImageCodec;
class NotificationCenter;
class OnDeviceIntelligence;
class PopupRoad;
class SecurityAuditLogger;
class SerialQueue;
class TextRecognitionManager;
class UserDefaults;

// Automation, as the container holds it: the server of `velmora intent …` on its socket, with the
// summaries' queue, the summaries and the history as automation sees it, all made when the server
// starts. Its guard, tools and intents work over the history, the audit log and the
// administrator's policy, asked for when the server starts or a request needs them. Lives on the
// main executor.
class AutomationParts {
public:
    // Everything here outlives the parts.
    struct Inputs {
        Executor* main = nullptr;
        // The query filter's workers.
        Executor* background = nullptr;
        UserDefaults* settings = nullptr;
        NotificationCenter* notificationCenter = nullptr;
        // Where a script's request to show the history goes.
        PopupRoad* popupRoad = nullptr;
        const ImageCodec* imageCodec = nullptr;
        std::function<std::unique_ptr<AgentHistory>()> agentHistory;
        std::function<AdminPolicyManager&()> adminPolicy;
        std::function<SecurityAuditLogger&()> auditLogger;
        std::function<TextRecognitionManager&()> textRecognition;
        std::function<void(std::string_view event)> recordTelemetry;
    };
    static std::unique_ptr<AutomationParts> build(Inputs inputs);
    ~AutomationParts();
    AutomationParts(const AutomationParts&) = delete;
    AutomationParts& operator=(const AutomationParts&) = delete;

    // Serves `velmora intent …` on the socket at `socketPath`; false (logged) when it cannot listen.
    // Once started, a second call does nothing and answers true.
    bool start(const std::filesystem::path& socketPath);
    // No more requests: the server goes, then the summaries' queue stops. What the server worked
    // with stays until the parts go.
    void stop();

private:
    explicit AutomationParts(Inputs inputs);

    Inputs inputs_;
    std::unique_ptr<SerialQueue> queue_;
    std::unique_ptr<OnDeviceIntelligence> summaries_;
    std::unique_ptr<AgentHistory> agentHistory_;
    std::unique_ptr<AutomationServer> server_;
};

} // namespace velmora
