#pragma once

#include "app/automation/AgentAccessGuard.hpp"
#include "app/automation/AgentToolService.hpp"
#include "app/automation/AutomationSocket.hpp"
#include "app/automation/PDFReader.hpp"
#include "app/automation/VelmoraIntents.hpp"
#include "platform/foundation/Logger.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

class AgentHistory;
class Executor;
class ImageCodec;
class UserDefaults;

// Automation in the running instance: the access guard, the PDF reader, the
// tool service and the intent runner, served to `velmora intent …` over the
// automation socket. Requests arrive on the socket's thread and run on the
// main executor; only their answers travel back.
class AutomationServer {
public:
    struct Environment {
        Executor& main;
        AgentHistory& history;
        UserDefaults& defaults;
        std::function<AdminPolicy()> adminPolicy{};
        std::function<void(const std::map<std::string, std::string>& details)> audit{};
        const ImageCodec* imageCodec = nullptr;
        AgentAccessGuard::RecognizeText recognizeText{};
        AgentToolService::Summarize summarize{};
        std::function<std::optional<std::string>()> unavailableReason{};
        std::function<void()> showClipboardHistory{};
        std::function<void(std::string_view event)> recordTelemetry{};
        // The query filter's workers and how many processors they may use.
        Executor* workers = nullptr;
        std::size_t activeProcessors = 1;
        // The PDF screening helper program.
        std::filesystem::path pdfHelper{};
    };

    explicit AutomationServer(Environment environment);
    ~AutomationServer();
    AutomationServer(const AutomationServer&) = delete;
    AutomationServer& operator=(const AutomationServer&) = delete;

    // Opens the socket; false (logged) when it cannot.
    bool listen(const std::filesystem::path& socketPath);

    VelmoraIntentRunner& runner() { return runner_; }
    const AgentAccessGuard& guard() const { return guard_; }

    // The helper beside the running program: "velmora-pdf-screen" in its folder.
    static std::filesystem::path helperBesideExecutable();

private:
    Executor& main_;
    AgentAccessGuard guard_;
    PDFReader pdfReader_;
    AgentToolService tools_;
    VelmoraIntentRunner runner_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Logger logger_{"AutomationServer"};
    std::unique_ptr<AutomationSocket> socket_;
};

} // namespace velmora
