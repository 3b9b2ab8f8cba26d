/*
 * Builds the automation server and what it works with when it is started, and takes the server
 * down again on stop. The server reaches the policy, the audit log and the text recognition
 * through callbacks that ask for them at each use. It also refers to the summaries and the history
 * kept here, so these must outlast it.
 */
#include "app/shell/assembly/AutomationParts.hpp"

#include "app/automation/AgentHistory.hpp"
#include "app/automation/AutomationServer.hpp"
#include "app/shell/PopupRoad.hpp"
#include "app/intelligence/recognition/TextRecognitionManager.hpp"
#include "app/intelligence/writing/OnDeviceIntelligence.hpp"
#include "app/security/audit/SecurityAuditLogger.hpp"
#include "app/security/policy/AdminPolicyManager.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/runtime/SerialQueue.hpp"
#include "platform/runtime/ThreadPool.hpp"

namespace velmora {

std::unique_ptr<AutomationParts> AutomationParts::build(Inputs inputs) {
    return std::unique_ptr<AutomationParts>(new AutomationParts(std::move(inputs)));
}

AutomationParts::AutomationParts(Inputs inputs) : inputs_(std::move(inputs)) {}

AutomationParts::~AutomationParts() = default;

// The guard, the tools and the intents over the history, the audit log and the administrator's policy.
bool AutomationParts::start(const std::filesystem::path& socketPath) {
    if (server_) return true;
    // The order matters: the summaries refer to the queue, and the environment below refers to the
    // history, so each is made before its user.
    queue_ = std::make_unique<SerialQueue>("com.velmora.automation");
    summaries_ = std::make_unique<OnDeviceIntelligence>(*inputs_.settings, *queue_);
    agentHistory_ = inputs_.agentHistory();
    AutomationServer::Environment environment{*inputs_.main, *agentHistory_, *inputs_.settings};
    environment.adminPolicy = [this] { return inputs_.adminPolicy().effectivePolicy(); };
    // Each entry is copied into the logger's own type and recorded as an authorization event,
    // whatever its details say.
    environment.audit = [this](const std::map<std::string, std::string>& details) {
        SecurityAuditLogger::Details entry;
        for (const auto& [key, value] : details) entry.emplace(key, value);
        inputs_.auditLogger().logSecurityEvent(SecurityAuditEvent::EventType::authorization, entry);
    };
    environment.imageCodec = inputs_.imageCodec;
    environment.recognizeText = [this](Bytes image, std::string id) {
        return inputs_.textRecognition().recognizeText(std::move(image), std::move(id));
    };
    environment.summarize = [this](std::string text) { return summaries_->summarize(std::move(text)); };
    environment.unavailableReason = [this] { return summaries_->unavailableReason(); };
    environment.showClipboardHistory = [road = inputs_.popupRoad] { road->showClipboardHistory(); };
    environment.recordTelemetry = inputs_.recordTelemetry;
    environment.workers = inputs_.background;
    environment.activeProcessors = ThreadPool::usableCoreCount();
    environment.pdfHelper = AutomationServer::helperBesideExecutable();
    server_ = std::make_unique<AutomationServer>(std::move(environment));
    return server_->listen(socketPath);
}

// The server goes first, so that no request brings the summaries new work while their queue shuts
// down. Before any start both steps do nothing.
void AutomationParts::stop() {
    server_.reset();
    if (queue_) queue_->shutdown();
}

} // namespace velmora
